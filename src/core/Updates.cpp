#include "core/Updates.h"

#include "core/BuildInfo.h"
#include "core/Json.h"
#include "core/Settings.h"
#include "core/network/WebClient.h"

#include <QPointer>

#include <memory>

namespace pellora {

namespace {

std::unique_ptr<Updates>& slot() {
    static std::unique_ptr<Updates> s;
    return s;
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

Updates::~Updates() = default;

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
    // The status code and transport error do not matter: only a feed with a version counts.
    const auto finished = [self](const QByteArray& feed) {
        const auto version = versionIn(feed);
        if (!self) return;
        self->m_checking = false;
        self->m_checkedOnce = true;
        self->m_lastCheckFailed = !version;
        if (version) self->m_latest = version;
        emit self->changed();
    };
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
    request.stallMs = 15000;
    m_web->start(request, [finished](const web::Response& response) { finished(response.body); });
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
