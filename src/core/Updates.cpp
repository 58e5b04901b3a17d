#include "core/Updates.h"

#include "core/BuildInfo.h"
#include "core/Json.h"
#include "core/Settings.h"
#include "core/network/WebClient.h"
#include "platform/ChildProcesses.h"

#include <QDir>
#include <QPointer>
#include <QProcess>
#include <QTimer>

#include <memory>

namespace pellora {

namespace {

constexpr int kStallMs = 15000;
// A fetch still running after this long (an answer that trickles) ends itself; one that doesn't
// is killed a little later.
constexpr int kFetchMs = 60000;
constexpr int kKillMs = kFetchMs + 5000;

std::unique_ptr<Updates>& slot() {
    static std::unique_ptr<Updates> s;
    return s;
}

QString& fetcher() {
    static QString program;
    return program;
}

// An optional sign and decimal digits within 64 bits; anything else is 0.
qint64 versionPiece(const QString& piece) {
    QString digits = piece;
    if (digits.startsWith('+') || digits.startsWith('-')) digits = digits.mid(1);
    if (digits.isEmpty()) return 0;
    for (QChar c : digits)
        if (c < u'0' || c > u'9') return 0;
    bool ok = false;
    qint64 n = piece.startsWith('+') ? digits.toLongLong(&ok) : piece.toLongLong(&ok);
    return ok ? n : 0;
}

std::optional<QString> versionIn(const QByteArray& data) {
    auto j = json::parse(data);
    if (!j || !j->is_object()) return std::nullopt;
    auto it = j->find("version");
    if (it == j->end() || !it->is_string()) return std::nullopt;
    return json::qs(it->get<std::string>());
}

}  // namespace

Updates::Updates() = default;

// A fetch still running ends now, unheard.
Updates::~Updates() {
    if (m_fetch) {
        m_fetch->disconnect();
        m_fetch->kill();
        m_fetch->waitForFinished(1000);
        delete m_fetch.data();
    }
}

Updates& Updates::shared() {
    auto& s = slot();
    if (!s) s.reset(new Updates());
    return *s;
}

void Updates::resetShared() { slot().reset(); }

void Updates::check() {
    if (m_checking) return;
    m_checking = true;
    emit changed();

    QPointer<Updates> self(this);
    // The status code does not matter: only a feed with a version counts, and one comes only whole.
    const auto finished = [self](const QByteArray& feed) {
        const auto version = versionIn(feed);
        if (!self) return;
        self->m_checking = false;
        self->m_checkedOnce = true;
        self->m_lastCheckFailed = !version;
        if (version) self->m_latest = version;
        emit self->changed();
    };
    if (!fetcher().isEmpty()) {
        fetchApart(finished);
        return;
    }
    if (!m_web) {
        if (auto* library = web::library()) m_web = library->client();
    }
    if (!m_web) {
        // No network library: the check ends as one without an answer does (on the next turn).
        QMetaObject::invokeMethod(this, [finished] { finished({}); }, Qt::QueuedConnection);
        return;
    }
    web::Request request;
    request.url = feedURL();
    request.fresh = true;
    request.stallMs = kStallMs;
    request.maxBodyBytes = kFeedBytes;
    request.needsAnnouncedEnd = true;
    m_web->start(request, [finished](const web::Response& response) { finished(response.body); });
}

void Updates::setFetcher(const QString& program) { fetcher() = program; }

void Updates::fetchApart(std::function<void(const QByteArray&)> finished) {
    // Owned by this object: a quit ends the fetch with it.
    auto* process = new QProcess(this);
    m_fetch = process;
    process->setProgram(fetcher());
    process->setArguments({QStringLiteral("--update-feed"), feedURL().toString(QUrl::FullyEncoded),
                           QString::number(kFeedBytes), QString::number(kStallMs), QString::number(kFetchMs)});
    // Not even a kill -9 of this process leaves it fetching.
    platform::child_processes::endWithUs(*process);
    // Never in the folder we were started in: nothing there is ours to load.
    process->setWorkingDirectory(QDir::rootPath());
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    // What the fetch writes, read to one byte past the bound: more is no feed.
    auto body = std::make_shared<QByteArray>();
    const auto take = [process, body] {
        body->append(process->read(kFeedBytes + 1 - body->size()));
        if (body->size() > kFeedBytes) process->kill();
    };
    connect(process, &QProcess::readyReadStandardOutput, process, take);
    auto done = std::make_shared<bool>(false);
    const auto end = [process, body, done, finished = std::move(finished)](bool answered) {
        if (*done) return;
        *done = true;
        process->deleteLater();
        finished(answered && body->size() <= kFeedBytes ? *body : QByteArray());
    };
    connect(process, &QProcess::finished, process, [take, end](int code, QProcess::ExitStatus status) {
        const bool answered = status == QProcess::NormalExit && code == 0;
        if (answered) take();
        end(answered);
    });
    connect(process, &QProcess::errorOccurred, process, [end](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart) end(false);
    });
    QTimer::singleShot(kKillMs, process, [process] { process->kill(); });
    process->start();
}

QString Updates::installed() {
    const QString v = QString::fromUtf8(build::version);
    return v.isEmpty() ? QStringLiteral("0") : v;
}

bool Updates::isNewer(const QString& version, const QString& than) {
    const QStringList a = version.split('.', Qt::SkipEmptyParts);
    const QStringList b = than.split('.', Qt::SkipEmptyParts);
    const qsizetype n = std::max(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        const qint64 x = i < a.size() ? versionPiece(a[i]) : 0;
        const qint64 y = i < b.size() ? versionPiece(b[i]) : 0;
        if (x != y) return x > y;
    }
    return false;
}

QUrl Updates::siteURL() {
    QString site = platform::stringValue(Settings::shared().d(), "updateSiteURL").value_or(QString());
    if (site.isEmpty()) site = QString::fromUtf8(build::siteURL);
    if (!site.endsWith('/')) site += '/';
    return QUrl(site);
}

QUrl Updates::feedURL() { return siteURL().resolved(QUrl("releases/latest.json")); }

// The releases page: there is no one file to fetch for every Linux system.
QUrl Updates::downloadURL() { return siteURL().resolved(QUrl("releases/")); }

}  // namespace pellora
