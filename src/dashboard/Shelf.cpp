#include "dashboard/Shelf.h"

#include "core/PrivateFiles.h"
#include "platform/Platform.h"

#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMimeData>

#include <algorithm>
#include <memory>

namespace pellora {

namespace {

std::unique_ptr<Shelf>& sharedSlot() {
    static std::unique_ptr<Shelf> s;
    return s;
}

bool copyRecursively(const QString& from, const QString& to) {
    const QFileInfo info(from);
    if (!info.isDir()) return QFile::copy(from, to);
    if (!QDir().mkpath(to)) return false;
    bool ok = true;
    const QDir dir(from);
    for (const QFileInfo& e : dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
        ok = copyRecursively(e.absoluteFilePath(), to + '/' + e.fileName()) && ok;
    return ok;
}

// When the entry came into the folder: its birth time, else its status-change time (a copy or a
// move into the folder sets it), else the distant past.
QDateTime addedDate(const QFileInfo& info) {
    if (auto t = info.birthTime(); t.isValid()) return t;
    if (auto t = info.metadataChangeTime(); t.isValid()) return t;
    return QDateTime::fromMSecsSinceEpoch(0);
}

}  // namespace

Shelf::Shelf() {
    const auto& folders = platform::services().folders;
    const QString own = QDir::cleanPath((folders ? folders->caches() : QDir::tempPath()) + "/dev.corvane.pellora");
    m_folder = own + "/Shelf";
    private_files::ensureFolder(own);
    private_files::ensureFolder(m_folder);
    m_io.setMaxThreadCount(1);  // one job at a time, in the order issued
    reload();
}

Shelf::~Shelf() { m_io.waitForDone(); }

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

bool Shelf::paste(const QMimeData& data) {
    QList<QUrl> files;
    for (const QUrl& u : data.urls())
        if (u.isLocalFile()) files << u;
    if (!files.isEmpty()) {
        bool kept = false;
        for (const QUrl& u : files) {
            const QString path = QDir::cleanPath(u.toLocalFile());
            if (QFileInfo(path).absolutePath() == m_folder) continue;  // dragged out and back
            kept = true;
            copyIn(path);
        }
        return kept;
    }
    if (data.hasImage()) {
        const QImage image = qvariant_cast<QImage>(data.imageData());
        QByteArray png;
        QBuffer buffer(&png);
        if (!image.isNull() && buffer.open(QIODevice::WriteOnly) && image.save(&buffer, "PNG")) {
            write(png, QStringLiteral("Pasted image ") + stamp() + QStringLiteral(".png"));
            return true;
        }
    }
    const QString text = data.text();
    if (data.hasText() && !text.isEmpty()) {
        write(text.toUtf8(), QStringLiteral("Pasted text ") + stamp() + QStringLiteral(".txt"));
        return true;
    }
    return false;
}

void Shelf::copyIn(const QString& path) {
    m_io.start([this, path] {
        // Naming and copying run inside the one queue, so two items never get the same name.
        copyRecursively(path, destination(QFileInfo(path).fileName()));
        QMetaObject::invokeMethod(this, &Shelf::reload, Qt::QueuedConnection);
    });
}

void Shelf::write(const QByteArray& data, const QString& name) {
    m_io.start([this, data, name] {
        // Whole or not at all: the shelf never lists a half-written paste.
        const QString target = destination(name);
        const auto failure = private_files::write(target, data);
        QMetaObject::invokeMethod(this, [this, failure, shown = QFileInfo(target).fileName()] {
            reload();
            if (failure)
                emit failed(QStringLiteral("Couldn't put \u201c") + shown + QStringLiteral("\u201d on the shelf: ") + *failure);
        }, Qt::QueuedConnection);
    });
}

QString Shelf::destination(const QString& wanted) const {
    QString name = wanted;
    name.replace('/', '-');
    const QString candidate = m_folder + '/' + name;
    if (!QFileInfo::exists(candidate)) return candidate;
    const QFileInfo info(candidate);
    const QString base = info.completeBaseName();
    const QString ext = info.suffix();
    for (int n = 2;; ++n) {
        QString next = m_folder + '/' + base + ' ' + QString::number(n);
        if (!ext.isEmpty()) next += '.' + ext;
        if (!QFileInfo::exists(next)) return next;
    }
}

QString Shelf::stamp() { return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd 'at' HH.mm.ss")); }

void Shelf::reload() {
    const QDir dir(m_folder);
    auto entries = dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System, QDir::Name);
    std::stable_sort(entries.begin(), entries.end(),
                     [](const QFileInfo& a, const QFileInfo& b) { return addedDate(a) > addedDate(b); });
    std::vector<QUrl> items;
    for (const QFileInfo& e : entries) items.push_back(QUrl::fromLocalFile(e.absoluteFilePath()));
    if (items == m_items) return;
    m_items = std::move(items);
    emit itemsChanged();
}

void Shelf::clear() {
    for (const QUrl& u : m_items) {
        const QString p = u.toLocalFile();
        if (QFileInfo(p).isDir()) QDir(p).removeRecursively();
        else QFile::remove(p);
    }
    reload();
}

void Shelf::remove(const QUrl& item) {
    const QString p = item.toLocalFile();
    if (QFileInfo(p).isDir()) QDir(p).removeRecursively();
    else QFile::remove(p);
    reload();
}

void Shelf::waitForPendingWork() {
    m_io.waitForDone();
    reload();
}

}  // namespace pellora
