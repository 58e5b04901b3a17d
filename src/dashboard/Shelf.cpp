#include "dashboard/Shelf.h"

#include "core/MainThread.h"
#include "core/PrivateFiles.h"
#include "platform/Platform.h"

#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <QMetaMethod>
#include <QMimeData>
#include <QThreadPool>
#include <QUuid>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>
#include <typeinfo>
#include <utility>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pellora {

// What the background queue shares with the shelf; it outlives the shelf when a copy is still
// running as the shelf goes.
struct Shelf::Core {
    QString folder;
    std::atomic<bool> stopping{false};
    // Bumped by every change the main thread makes to the folder, so a listing made before it
    // is not published after it.
    std::atomic<quint64> changes{0};
    Shelf* owner = nullptr;  // main thread only; null once the shelf is gone

    // Runs on the main thread: publishes a listing made on the queue, and tells what went wrong.
    void deliver(std::vector<QUrl> items, quint64 madeAt, const QString& message) {
        if (!owner) return;
        if (madeAt == changes.load()) owner->setItems(std::move(items));
        else owner->reload();
        if (!message.isEmpty()) owner->fail(message);
    }
};

namespace {

std::unique_ptr<Shelf>& sharedSlot() {
    static std::unique_ptr<Shelf> s;
    return s;
}

const QString kIncoming = QStringLiteral(".incoming-");

QByteArray native(const QString& path) { return QFile::encodeName(path); }

QString quoted(const QString& name) { return QStringLiteral("\u201c") + name + QStringLiteral("\u201d"); }

QString errorText(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// What the shelf says about a file of a kind it doesn't copy.
QString specialKind(mode_t mode) {
    if (S_ISFIFO(mode)) return QStringLiteral("a named pipe");
    if (S_ISSOCK(mode)) return QStringLiteral("a socket");
    if (S_ISCHR(mode) || S_ISBLK(mode)) return QStringLiteral("a device");
    return QStringLiteral("not a file or folder");
}

QString skippedClause(const QString& name, mode_t mode) {
    return quoted(name) + QStringLiteral(" is ") + specialKind(mode) + QStringLiteral(", which the shelf doesn't copy");
}

QString missingClause(const QString& name) { return quoted(name) + QStringLiteral(" doesn't exist"); }

// A folder that holds the shelf would be copied into itself, level after level.
QString holdsShelfClause(const QString& name) {
    return quoted(name) + QStringLiteral(" holds the shelf itself, so it can't be put on it");
}

QString failedClause(const QString& name, int error) {
    return quoted(name) + QStringLiteral(" couldn't be copied: ") + errorText(error);
}

// "Not everything" would tell the user part of the paste arrived when none of it did.
QString notEverything(const QStringList& clauses, bool anyAdded) {
    Shelf::PasteResult r;
    r.notAdded = clauses;
    return (anyAdded ? QStringLiteral("Not everything was put on the shelf: ") : QStringLiteral("Nothing was put on the shelf: ")) +
           r.problems();
}

// Whom a paste's outcome goes to once its copies have ended: the caller that asked for it (with
// what paste() itself left out), else the shelf's `failed` signal.
struct Outcome {
    Shelf::Finished finished;
    QStringList leftOut;

    // On the main thread, after the listing is published.
    void tell(Shelf::Core& core, bool anyAdded, const QStringList& problems) const {
        if (!core.owner) return;
        if (!finished) {
            if (!problems.isEmpty()) core.owner->fail(notEverything(problems, anyAdded));
            return;
        }
        Shelf::PasteResult r;
        r.added = anyAdded;
        r.notAdded = leftOut + problems;
        finished(r);
    }
};

// Deletes an entry without following links: a link goes, not what it points to; a folder's
// contents go first (made writable for that, as a read-only copy must still be removable).
void removeEntry(const QByteArray& path) {
    struct stat st {};
    if (::lstat(path.constData(), &st) != 0) return;
    if (!S_ISDIR(st.st_mode)) {
        ::unlink(path.constData());
        return;
    }
    ::chmod(path.constData(), (st.st_mode & 07777) | S_IRWXU);
    if (DIR* dir = ::opendir(path.constData())) {
        while (const dirent* e = ::readdir(dir)) {
            if (!std::strcmp(e->d_name, ".") || !std::strcmp(e->d_name, "..")) continue;
            removeEntry(path + '/' + e->d_name);
        }
        ::closedir(dir);
    }
    ::rmdir(path.constData());
}

// Copies one entry as a file manager does: a link as a link, a folder entry by entry, a regular
// file byte by byte. Anything else is skipped and said. `shown` names the entry for the user.
// False when the copy was stopped.
bool copyEntry(const QByteArray& from, const QByteArray& to, const QString& shown, const std::atomic<bool>& stopping,
               QStringList& problems) {
    if (stopping) return false;
    struct stat st {};
    if (::lstat(from.constData(), &st) != 0) {
        problems << (errno == ENOENT ? missingClause(shown) : failedClause(shown, errno));
        return true;
    }
    if (S_ISLNK(st.st_mode)) {
        QByteArray target(qMax<qint64>(st.st_size, 255) + 1, '\0');
        const ssize_t n = ::readlink(from.constData(), target.data(), size_t(target.size()));
        if (n < 0 || n >= target.size() || ::symlink(target.left(n).constData(), to.constData()) != 0)
            problems << failedClause(shown, errno);
        return true;
    }
    if (S_ISDIR(st.st_mode)) {
        if (::mkdir(to.constData(), S_IRWXU) != 0) {
            problems << failedClause(shown, errno);
            return true;
        }
        DIR* dir = ::opendir(from.constData());
        if (!dir) {
            problems << failedClause(shown, errno);
            return true;
        }
        bool going = true;
        while (going) {
            const dirent* e = ::readdir(dir);
            if (!e) break;
            if (!std::strcmp(e->d_name, ".") || !std::strcmp(e->d_name, "..")) continue;
            going = copyEntry(from + '/' + e->d_name, to + '/' + e->d_name, shown + '/' + QFile::decodeName(e->d_name),
                              stopping, problems);
        }
        ::closedir(dir);
        ::chmod(to.constData(), (st.st_mode & 0777) | S_IRWXU);
        return going;
    }
    if (!S_ISREG(st.st_mode)) {
        problems << skippedClause(shown, st.st_mode);
        return true;
    }
    // Non-blocking and checked again once open: what was a file a moment ago may be a FIFO now,
    // and opening a FIFO to read waits for a writer that may never come.
    const int in = ::open(from.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (in < 0) {
        problems << failedClause(shown, errno);
        return true;
    }
    struct stat opened {};
    if (::fstat(in, &opened) != 0 || !S_ISREG(opened.st_mode)) {
        problems << skippedClause(shown, opened.st_mode);
        ::close(in);
        return true;
    }
    const int out = ::open(to.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (out < 0) {
        problems << failedClause(shown, errno);
        ::close(in);
        return true;
    }
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    int error = 0;
    // A file that keeps growing is copied as it was when the copy began, so the copy ends. (Kernel
    // files that say size 0 are read to their end.)
    const qint64 limit = opened.st_size > 0 ? qint64(opened.st_size) : -1;
    qint64 total = 0;
    while (!stopping && (limit < 0 || total < limit)) {
        const qint64 want = limit < 0 ? buffer.size() : std::min<qint64>(buffer.size(), limit - total);
        const ssize_t n = ::read(in, buffer.data(), size_t(want));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) error = errno;
        if (n <= 0) break;
        total += n;
        for (ssize_t done = 0; done < n && !error;) {
            const ssize_t w = ::write(out, buffer.constData() + done, size_t(n - done));
            if (w < 0 && errno != EINTR) error = errno;
            if (w > 0) done += w;
        }
        if (error) break;
    }
    ::fchmod(out, st.st_mode & 0777);
    ::close(in);
    if (::close(out) != 0 && !error) error = errno;
    if (error) {
        problems << failedClause(shown, error);
        ::unlink(to.constData());
    }
    return !stopping;
}

// When the entry came into the folder: its birth time, else its status-change time (a copy or a
// move into the folder sets it), else the distant past.
QDateTime addedDate(const QFileInfo& info) {
    if (auto t = info.birthTime(); t.isValid()) return t;
    if (auto t = info.metadataChangeTime(); t.isValid()) return t;
    return QDateTime::fromMSecsSinceEpoch(0);
}

std::vector<QUrl> listFolder(const QString& folder) {
    const QDir dir(folder);
    auto entries = dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System, QDir::Name);
    std::vector<std::pair<QDateTime, QString>> dated;
    dated.reserve(std::size_t(entries.size()));
    for (const QFileInfo& e : entries) dated.emplace_back(addedDate(e), e.absoluteFilePath());
    std::stable_sort(dated.begin(), dated.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<QUrl> items;
    items.reserve(dated.size());
    for (const auto& [date, path] : dated) items.push_back(QUrl::fromLocalFile(path));
    return items;
}

QString freeDestination(const QString& folder, const QString& wanted) {
    QString name = wanted;
    name.replace('/', '-');
    const QString candidate = folder + '/' + name;
    if (!QFileInfo::exists(candidate) && !QFileInfo(candidate).isSymLink()) return candidate;
    const QFileInfo info(candidate);
    const QString base = info.completeBaseName();
    const QString ext = info.suffix();
    for (int n = 2;; ++n) {
        QString next = folder + '/' + base + ' ' + QString::number(n);
        if (!ext.isEmpty()) next += '.' + ext;
        if (!QFileInfo::exists(next) && !QFileInfo(next).isSymLink()) return next;
    }
}

// The file URLs of a text/uri-list (comment lines and other schemes left out).
QList<QUrl> fileUrls(const QByteArray& list) {
    QList<QUrl> out;
    for (const QByteArray& raw : list.split('\n')) {
        const QByteArray line = raw.trimmed();
        if (line.isEmpty() || line.startsWith('#')) continue;
        const QUrl url = QUrl::fromEncoded(line);
        if (url.isLocalFile()) out << url;
    }
    return out;
}

// The paths of file URLs, but those of the shelf's own entries (dragged out and back).
QStringList outsidePaths(const Shelf::Core& core, const QList<QUrl>& files) {
    QStringList paths;
    for (const QUrl& u : files) {
        const QString path = QDir::cleanPath(u.toLocalFile());
        if (QFileInfo(path).absolutePath() != core.folder) paths << path;
    }
    return paths;
}

// Copies each path in, under a hidden name first and then renamed to a free name, so a listing
// never shows half a copy and two copies never take the same name. The folder is listed for the
// main thread a few times a second while it runs and once at the end.
void copyAll(const std::shared_ptr<Shelf::Core>& core, const QStringList& paths, const Outcome& outcome) {
    QElapsedTimer sinceListing;
    sinceListing.start();
    QStringList problems;
    auto publish = [&core](std::function<void()> then = {}) {
        const quint64 madeAt = core->changes.load();
        main_thread::post([core, items = listFolder(core->folder), madeAt, then = std::move(then)]() mutable {
            core->deliver(std::move(items), madeAt, {});
            if (then) then();
        });
    };
    bool anyAdded = false;
    for (const QString& path : paths) {
        if (core->stopping) return;
        const QString name = QFileInfo(path).fileName();
        // A link is copied as a link, so only a real folder can hold the shelf.
        if (const QFileInfo info(path); !info.isSymLink() && info.isDir()) {
            const QString source = info.canonicalFilePath(), shelf = QFileInfo(core->folder).canonicalFilePath();
            if (!source.isEmpty() && (shelf == source || shelf.startsWith(source == u'/' ? source : source + u'/'))) {
                problems << holdsShelfClause(name.isEmpty() ? source : name);
                continue;
            }
        }
        const QString staging = core->folder + '/' + kIncoming + QUuid::createUuid().toString(QUuid::WithoutBraces);
        const bool finished = copyEntry(native(path), native(staging), name, core->stopping, problems);
        if (!finished) {
            removeEntry(native(staging));
            return;
        }
        struct stat st {};
        if (::lstat(native(staging).constData(), &st) != 0) continue;  // nothing came of it
        bool moved = false;
        for (int attempt = 0; attempt < 3 && !moved; ++attempt)
            moved = ::renameat2(AT_FDCWD, native(staging).constData(), AT_FDCWD,
                                native(freeDestination(core->folder, name)).constData(), RENAME_NOREPLACE) == 0;
        if (!moved) {
            problems << failedClause(name, errno);
            removeEntry(native(staging));
        }
        anyAdded = anyAdded || moved;
        if (sinceListing.elapsed() >= 250) {
            publish();
            sinceListing.restart();
        }
    }
    publish([core, outcome, anyAdded, problems] { outcome.tell(*core, anyAdded, problems); });
}

}  // namespace

QString Shelf::PasteResult::problems() const {
    if (notAdded.isEmpty()) return {};
    constexpr int shown = 3;
    QString out = notAdded.mid(0, shown).join(QStringLiteral("; "));
    if (notAdded.size() > shown)
        out += QStringLiteral("; and %1 more weren't added").arg(notAdded.size() - shown);
    return out + '.';
}

Shelf::Shelf() : m_core(std::make_shared<Core>()), m_io(new QThreadPool) {
    const auto& folders = platform::services().folders;
    const QString own = QDir::cleanPath((folders ? folders->caches() : QDir::tempPath()) + "/dev.corvane.pellora");
    m_folder = own + "/Shelf";
    private_files::ensureFolder(own);
    private_files::ensureFolder(m_folder);
    m_core->folder = m_folder;
    m_core->owner = this;
    m_io->setMaxThreadCount(1);  // one job at a time, in the order issued
    // Copies cut short by an earlier quit.
    // (A plain prefix test: a name filter would compile a regular expression and map its library
    // for the life of the process.)
    m_io->start([folder = native(m_folder)] {
        const QByteArray prefix = kIncoming.toUtf8();
        std::vector<QByteArray> stale;
        if (DIR* dir = ::opendir(folder.constData())) {
            while (const dirent* e = ::readdir(dir))
                if (QByteArrayView(e->d_name).startsWith(prefix)) stale.push_back(folder + '/' + e->d_name);
            ::closedir(dir);
        }
        for (const QByteArray& path : stale) removeEntry(path);
    });
    reload();
}

Shelf::~Shelf() {
    m_core->owner = nullptr;
    m_core->stopping = true;
    m_io->clear();
    // A copy stops at its next read; one stuck in the kernel (a dead network mount) is left to
    // the process's end rather than holding up the quit.
    if (m_io->waitForDone(500)) delete m_io;
}

Shelf& Shelf::shared() {
    auto& s = sharedSlot();
    if (!s) s = std::make_unique<Shelf>();
    return *s;
}

void Shelf::resetShared() { sharedSlot().reset(); }

void Shelf::setDropTargeted(bool v) {
    if (m_dropTargeted == v) return;
    m_dropTargeted = v;
    emit dropTargetedChanged();
}

Shelf::PasteResult Shelf::paste(const QMimeData& data, Report report, Finished finished) {
    PasteResult result;
    // Nothing taken: the outcome is known now.
    const auto nothing = [&finished](const PasteResult& r) {
        if (finished) finished(r);
        return r;
    };
    const QString uriList = QStringLiteral("text/uri-list");
    if (data.hasFormat(uriList)) {
        QList<QUrl> files;
        if (typeid(data) == typeid(QMimeData)) {
            // Made in this process (a drag or a copy of our own): it holds the addresses as such,
            // and writing them out as text would cost more than all the rest. Another program's
            // data (a subclass) comes as text.
            QList<QUrl> urls = data.urls();
            if (urls.size() >= kListReadInline) {
                copyUrls(std::move(urls), std::move(finished));
                result.added = true;
                return result;
            }
            for (const QUrl& u : std::as_const(urls))
                if (u.isLocalFile()) files << u;
        } else {
            QByteArray list = data.data(uriList);
            if (list.count('\n') >= kListReadInline) {
                // Too long to read here without a pause the user would see: the queue reads it
                // and reports what it couldn't take.
                copyList(std::move(list), std::move(finished));
                result.added = true;
                return result;
            }
            files = fileUrls(list);
        }
        if (!files.isEmpty()) {
            QStringList taken;
            for (const QUrl& u : files) {
                const QString path = QDir::cleanPath(u.toLocalFile());
                const QFileInfo info(path);
                if (info.absolutePath() == m_folder) continue;  // dragged out and back
                struct stat st {};
                if (::lstat(native(path).constData(), &st) != 0)
                    result.notAdded << (errno == ENOENT ? missingClause(info.fileName()) : failedClause(info.fileName(), errno));
                else if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode) && !S_ISLNK(st.st_mode))
                    result.notAdded << skippedClause(info.fileName(), st.st_mode);
                else
                    taken << path;
            }
            result.added = !taken.isEmpty();
            if (report == Report::bySignal && !result.notAdded.isEmpty() && !finished)
                fail(notEverything(result.notAdded, result.added));
            if (!result.added) return nothing(result);
            // With a caller to tell, what was left out here is told with what the copies couldn't
            // take, once they end.
            copyIn(std::move(taken), std::move(finished), result.notAdded);
            return result;
        }
    }
    if (data.hasImage()) {
        const QImage image = qvariant_cast<QImage>(data.imageData());
        QByteArray png;
        QBuffer buffer(&png);
        if (!image.isNull() && buffer.open(QIODevice::WriteOnly) && image.save(&buffer, "PNG")) {
            write(png, QStringLiteral("Pasted image ") + stamp() + QStringLiteral(".png"), std::move(finished));
            result.added = true;
            return result;
        }
    }
    const QString text = data.text();
    if (data.hasText() && !text.isEmpty()) {
        write(text.toUtf8(), QStringLiteral("Pasted text ") + stamp() + QStringLiteral(".txt"), std::move(finished));
        result.added = true;
        return result;
    }
    return nothing(result);
}

void Shelf::copyIn(QStringList paths, Finished finished, QStringList leftOut) {
    m_io->start([core = m_core, paths = std::move(paths), outcome = Outcome{std::move(finished), std::move(leftOut)}] {
        copyAll(core, paths, outcome);
    });
}

void Shelf::copyList(QByteArray uriList, Finished finished) {
    m_io->start([core = m_core, uriList = std::move(uriList), finished = std::move(finished)] {
        copyAll(core, outsidePaths(*core, fileUrls(uriList)), Outcome{finished, {}});
    });
}

void Shelf::copyUrls(QList<QUrl> urls, Finished finished) {
    m_io->start([core = m_core, urls = std::move(urls), finished = std::move(finished)] {
        QList<QUrl> files;
        for (const QUrl& u : urls)
            if (u.isLocalFile()) files << u;
        copyAll(core, outsidePaths(*core, files), Outcome{finished, {}});
    });
}

void Shelf::write(const QByteArray& data, const QString& name, Finished finished) {
    m_io->start([core = m_core, data, name, finished = std::move(finished)] {
        // Whole or not at all: the shelf never lists a half-written paste.
        const QString target = freeDestination(core->folder, name);
        const auto failure = private_files::write(target, data);
        const QString problem = failure ? quoted(QFileInfo(target).fileName()) + QStringLiteral(" couldn't be written: ") + *failure
                                        : QString();
        const QString message = failure && !finished ? QStringLiteral("Couldn't put \u201c") + QFileInfo(target).fileName() +
                                                           QStringLiteral("\u201d on the shelf: ") + *failure
                                                     : QString();
        const quint64 madeAt = core->changes.load();
        main_thread::post([core, items = listFolder(core->folder), madeAt, message, finished, problem]() mutable {
            core->deliver(std::move(items), madeAt, message);
            if (finished && core->owner) finished(PasteResult{problem.isEmpty(), problem.isEmpty() ? QStringList() : QStringList{problem}});
        });
    });
}

QString Shelf::destination(const QString& wanted) const { return freeDestination(m_folder, wanted); }

QString Shelf::stamp() { return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd 'at' HH.mm.ss")); }

void Shelf::reload() { setItems(listFolder(m_folder)); }

void Shelf::fail(const QString& message) {
    if (isSignalConnected(QMetaMethod::fromSignal(&Shelf::failed))) emit failed(message);
    else m_unheard = message;
}

void Shelf::connectNotify(const QMetaMethod& signal) {
    if (signal != QMetaMethod::fromSignal(&Shelf::failed) || !m_unheard) return;
    // Once the connection is made, not while it is being made.
    QMetaObject::invokeMethod(this, [this] {
        if (const auto message = std::exchange(m_unheard, std::nullopt)) emit failed(*message);
    }, Qt::QueuedConnection);
}

void Shelf::setItems(std::vector<QUrl> items) {
    if (items == m_items) return;
    m_items = std::move(items);
    emit itemsChanged();
}

void Shelf::clear() {
    // Counted before and after: a listing taken while the entries go is never taken for the result.
    ++m_core->changes;
    for (const QUrl& u : m_items) removeEntry(native(u.toLocalFile()));
    ++m_core->changes;
    reload();
}

void Shelf::remove(const QUrl& item) {
    // Only the shelf's own entries; never something a stale URL names elsewhere.
    const QString path = QDir::cleanPath(item.toLocalFile());
    if (QFileInfo(path).absolutePath() == m_folder) {
        ++m_core->changes;
        removeEntry(native(path));
        ++m_core->changes;
    }
    reload();
}

void Shelf::waitForPendingWork() {
    m_io->waitForDone();
    reload();
}

}  // namespace pellora
