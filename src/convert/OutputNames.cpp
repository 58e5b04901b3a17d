#include "convert/OutputNames.h"

#include "convert/DiskRoom.h"
#include "convert/FileConverter.h"
#include "convert/RunningTools.h"

#include "core/Text.h"
#include "platform/OwnFiles.h"
#include "platform/SystemError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pellora::FileConverter {

namespace {

QByteArray native(const QString& path) { return QFile::encodeName(path); }

bool existsAt(const QString& path) {
    struct stat st {};
    return ::lstat(native(path).constData(), &st) == 0;
}

// A full disk is called that, not by the system's words for it.
QString errnoText(int error) { return platform::own_files::errorText(error); }

// The longest file name the file systems take, in bytes.
constexpr qsizetype kNameBytes = 255;

// The longest start of `text` that takes at most `bytes` bytes on disk, never cutting a
// character in two.
QString fitted(const QString& text, qsizetype bytes) {
    if (native(text).size() <= bytes) return text;
    QString out;
    qsizetype used = 0;
    for (qsizetype i = 0; i < text.size();) {
        const qsizetype n = text[i].isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const qsizetype size = native(text.mid(i, n)).size();
        if (used + size > bytes) break;
        out += text.mid(i, n);
        used += size;
        i += n;
    }
    return out;
}

// A new random name part with no characters a tool could misread.
QString token() { return text::newUuidText().remove('-').toLower(); }

// The n-th name unique() tries: the path itself, then "<name> n.<ext>".
QString candidate(const QString& path, int n) {
    if (n == 1) return path;
    const QString name = fileName(path);
    const QString ext = pathExtension(name);
    QString next = folderOf(path) + "/" + deletingPathExtension(name) + " " + QString::number(n);
    if (!ext.isEmpty()) next += "." + ext;
    return next;
}

}  // namespace

QString fileName(const QString& path) {
    const QString clean = QDir::cleanPath(path);
    return clean.mid(clean.lastIndexOf('/') + 1);
}

QString pathExtension(const QString& path) {
    const QString name = fileName(path);
    const qsizetype dot = name.lastIndexOf('.');
    return dot <= 0 ? QString() : name.mid(dot + 1);
}

QString deletingPathExtension(const QString& name) {
    const qsizetype dot = name.lastIndexOf('.');
    return dot <= 0 ? name : name.left(dot);
}

QString folderOf(const QString& path) {
    const QString clean = QDir::cleanPath(path);
    const qsizetype slash = clean.lastIndexOf('/');
    if (slash < 0) return QStringLiteral(".");
    return slash == 0 ? QStringLiteral("/") : clean.left(slash);
}

QString stem(const QString& path) {
    QString s = deletingPathExtension(fileName(path));
    if (s.toLower().endsWith(QLatin1String(".tar"))) s.chop(4);
    return s;
}

QString unique(const QString& path) {
    for (int n = 1;; ++n) {
        const QString next = candidate(path, n);
        if (!existsAt(next)) return next;
    }
}

QString temporaryFolder() { return QDir::tempPath(); }

QString tempFile(const QString& path, const QString& ext) {
    const QString head = text::newUuidText() + "-", tail = "." + ext;
    const qsizetype room = kNameBytes - native(head).size() - native(tail).size();
    return temporaryFolder() + "/" + head + fitted(deletingPathExtension(fileName(path)), room) + tail;
}

TempFolder::TempFolder() : m_path(temporaryFolder() + "/" + text::newUuidText()) {
    if (::mkdir(native(m_path).constData(), 0700) != 0)
        throw platform::SystemError("Couldn't create " + m_path + ": " + errnoText(errno) + ".");
}

TempFolder::~TempFolder() { QDir(m_path).removeRecursively(); }

namespace {
// The jobs' outputs alive on each thread, innermost last.
thread_local std::vector<const Outputs*> t_outputs;
}  // namespace

Outputs::Outputs() { t_outputs.push_back(this); }

Outputs::~Outputs() {
    std::erase(t_outputs, this);
    for (const QString& path : m_staging) ::unlink(native(path).constData());
    for (const QString& path : m_stagingFolders) QDir(path).removeRecursively();
    if (m_kept) return;
    for (const QString& path : m_files) ::unlink(native(path).constData());
    for (const QString& path : m_folders) QDir(path).removeRecursively();
}

QString Outputs::reserve(const QString& wanted, bool folder) {
    for (int n = 1;; ++n) {
        const QString next = candidate(wanted, n);
        const QByteArray p = native(next);
        int made = -1;
        if (folder) {
            made = ::mkdir(p.constData(), 0777);
        } else {
            made = ::open(p.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (made >= 0) ::close(made);
        }
        if (made >= 0) {
            (folder ? m_folders : m_files) << next;
            // A job starts only where there is room left (what it reserved goes again if not).
            checkWriting(next, 0);
            return next;
        }
        if (errno != EEXIST) throw platform::SystemError("Couldn't create " + next + ": " + errnoText(errno) + ".");
    }
}

bool misreadable(const QString& path) {
    for (QChar c : path)
        if (c == '%' || c == '*' || c == '?' || c == '[' || c == ']') return true;
    return false;
}

ToolInput::ToolInput(const QString& source) : m_path(source) {
    if (!misreadable(source)) return;
    m_folder = std::make_unique<TempFolder>();
    const QString ext = pathExtension(source);
    m_path = m_folder->path() + "/input" + (ext.isEmpty() || misreadable(ext) ? QString() : "." + ext);
    if (::symlink(native(source).constData(), native(m_path).constData()) != 0)
        throw platform::SystemError("Couldn't create " + m_path + ": " + errnoText(errno) + ".");
}

QString Outputs::toolStaging(const QString& reserved, std::unique_ptr<TempFolder>& scratch) {
    if (!misreadable(folderOf(reserved))) return staging(reserved);
    if (!scratch) scratch = std::make_unique<TempFolder>();
    return scratch->path() + "/output." + pathExtension(reserved);
}

QString Outputs::reserveFile(const QString& wanted) { return reserve(wanted, false); }
QString Outputs::reserveFolder(const QString& wanted) { return reserve(wanted, true); }

QString Outputs::staging(const QString& reserved) {
    // Short and plain whatever the final name is: a name at the length limit still has room, and
    // tools that expand "%" or read "-" see nothing of the kind.
    QString name = "." + token();
    const QString ext = pathExtension(reserved);
    if (!ext.isEmpty() && native(name + "." + ext).size() <= kNameBytes) name += "." + ext;
    const QString path = folderOf(reserved) + "/" + name;
    m_staging << path;
    m_stagedFor << reserved;
    return path;
}

QString Outputs::stagingInFolder(const QString& reserved) {
    const QString folder = folderOf(reserved) + "/." + token();
    if (::mkdir(native(folder).constData(), 0700) != 0)
        throw platform::SystemError(writeFailure(reserved, errnoText(errno)));
    m_stagingFolders << folder;
    const QString ext = pathExtension(reserved);
    const QString path = folder + "/output" + (ext.isEmpty() || native(ext).size() > kNameBytes - 7 ? QString() : "." + ext);
    m_staging << path;
    m_stagedFor << reserved;
    return path;
}

void Outputs::place(const QString& from, const QString& reserved) {
    // Nothing takes its final name once the quit has begun: a tool it ended may still have said
    // it succeeded.
    if (stopping()) throw Failure(QStringLiteral("Pellora is quitting."));
    if (::rename(native(from).constData(), native(reserved).constData()) == 0) return;
    const int error = errno;
    // The staging name is hidden and means nothing to the user: name the file being written.
    if (error == EXDEV) {
        const QString copy = staging(reserved);
        checkWriting(reserved, QFileInfo(from).size());
        if (QFile::copy(from, copy) && ::rename(native(copy).constData(), native(reserved).constData()) == 0) return;
        throw platform::SystemError(writeFailure(reserved, QStringLiteral("the copy failed")));
    }
    throw platform::SystemError(writeFailure(reserved, errnoText(error)));
}

QStringList Outputs::foldersInUse() {
    QStringList folders;
    for (const Outputs* o : t_outputs)
        for (const QStringList* list : {&o->m_files, &o->m_folders})
            for (const QString& path : *list)
                if (!folders.contains(folderOf(path))) folders << folderOf(path);
    return folders;
}

QString Outputs::explainFailure(const QString& message) {
    const bool full = saysDiskFull(message);
    QString explained = message;
    for (const Outputs* o : t_outputs) {
        for (const QStringList* list : {&o->m_files, &o->m_folders})
            for (const QString& path : *list) {
                if (full) return "Couldn't write " + fileName(path) + ": the disk is full.";
                if (const auto noRoom = noRoomFailure(path)) return *noRoom;
            }
        for (qsizetype i = 0; i < o->m_staging.size(); ++i) explained.replace(o->m_staging[i], fileName(o->m_stagedFor[i]));
    }
    return explained;
}

QString reserveWritable(Outputs& outputs, const QString& wanted) {
    try {
        return outputs.reserveFile(wanted);
    } catch (const platform::SystemError&) {
        throw Failure("Couldn't write " + fileName(wanted));
    }
}

}  // namespace pellora::FileConverter
