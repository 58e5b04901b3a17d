#include "assistant/MemoryNotes.h"

#include "assistant/Memory.h"
#include "core/PrivateFiles.h"
#include "core/Text.h"

#include <QCollator>
#include <QHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QStringDecoder>

#include <algorithm>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include <sys/stat.h>

namespace pellora {

namespace {

constexpr qsizetype kTitleLength = 80;

std::unique_ptr<MemoryNotes>& sharedSlot() {
    static std::unique_ptr<MemoryNotes> s;
    return s;
}

const QSet<QString>& stopWords() {
    static const QSet<QString> words{"a",    "an",   "the", "and",  "or",   "for",  "to",  "of",  "in",   "on",
                                     "my",   "me",   "i",   "it",   "is",   "be",   "this", "that", "with", "at",
                                     "by",   "from", "how", "what", "do",   "can",  "you", "your", "please", "then"};
    return words;
}

// The words of a text, each once, without the stop words.
QSet<QString> words(const QString& text) {
    const QStringList list = Memory::normalize(text).split(u' ', Qt::SkipEmptyParts);
    QSet<QString> set(list.begin(), list.end());
    for (const QString& w : stopWords()) set.remove(w);
    return set;
}

// How many words the two sets share.
qsizetype sharedWords(const QSet<QString>& a, const QSet<QString>& b) {
    const QSet<QString>& small = a.size() <= b.size() ? a : b;
    const QSet<QString>& large = a.size() <= b.size() ? b : a;
    qsizetype n = 0;
    for (const QString& w : small) n += large.contains(w);
    return n;
}

// A file name's extension: what follows its last dot, unless that dot begins the name.
QString extensionOf(const QString& fileName) {
    const qsizetype dot = fileName.lastIndexOf(u'.');
    return dot > 0 ? fileName.mid(dot + 1) : QString();
}

QString withoutExtension(const QString& fileName) {
    const qsizetype dot = fileName.lastIndexOf(u'.');
    return dot > 0 ? fileName.left(dot) : fileName;
}

std::optional<QString> readUtf8(const QString& path) {
    const auto bytes = private_files::readRegularFile(path);
    if (!bytes) return std::nullopt;
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString s = decoder(*bytes);
    if (decoder.hasError()) return std::nullopt;
    return s;
}

bool isSeparatorOrDot(QChar c) { return c.isSpace() || c == u'.'; }

// The file name (without extension) a title is saved under.
QString fileNameFor(const QString& title) {
    QString name = title;
    name.replace(u'/', u'-').replace(u':', u'-');
    qsizetype start = 0, end = name.size();
    while (start < end && isSeparatorOrDot(name[start])) ++start;
    while (end > start && isSeparatorOrDot(name[end - 1])) --end;
    name = name.mid(start, end - start);
    if (name.isEmpty()) return QStringLiteral("Untitled");
    return text::firstCharacters(name, kTitleLength);
}

bool existsAt(const QString& path) {
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

}  // namespace

MemoryNotes::MemoryNotes() : m_notes(load()) {}

MemoryNotes& MemoryNotes::shared() {
    auto& s = sharedSlot();
    if (!s) s.reset(new MemoryNotes());
    return *s;
}

void MemoryNotes::resetShared() { sharedSlot().reset(); }

QString MemoryNotes::folder() {
    const QString path = Memory::folder() + QStringLiteral("/Notes");
    private_files::ensureFolder(path);
    return path;
}

const QSet<QString>& MemoryNotes::fileTypes() {
    static const QSet<QString> types{"md", "txt", "markdown", "text"};
    return types;
}

namespace {

// What a prompt needs of one note file, worked out once per version of the file.
struct NoteFacts {
    QString text;
    qsizetype characters = 0;
    bool blank = false;  // nothing but white space
    QSet<QString> titleWords, textWords;
    QCollatorSortKey order;
};

// A file counts as unchanged while these stay the same.
struct FileStamp {
    qint64 modifiedNs = 0;
    qint64 size = 0;
    quint64 inode = 0;
    bool operator==(const FileStamp&) const = default;
};

struct CachedNote {
    FileStamp stamp;
    std::shared_ptr<const NoteFacts> facts;  // null: not UTF-8 text
};

// Every prompt reads the notes folder: the files' texts, words and sort keys are kept by path and
// read again only when a file's modification time, size or inode changes.
struct NoteCache {
    std::mutex mutex;
    QHash<QString, CachedNote> byPath;
    QString localeName;
};

NoteCache& noteCache() {
    static NoteCache cache;
    return cache;
}

// The Finder's order: letter case ignored, runs of digits compared as numbers.
QCollator titleCollator() {
    QLocale locale;
    // The C locale compares code points only; any real collation gives the numeric order.
    if (locale.language() == QLocale::C) locale = QLocale(QLocale::English, QLocale::UnitedStates);
    QCollator collator(locale);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    collator.setNumericMode(true);
    return collator;
}

std::optional<FileStamp> stampOf(const QString& path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    return FileStamp{qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec, qint64(st.st_size),
                     quint64(st.st_ino)};
}

struct LoadedNote {
    MemoryNote note;
    std::shared_ptr<const NoteFacts> facts;
};

// The folder's readable notes in title order, with what the prompt needs of each.
std::vector<LoadedNote> loadNotes() {
    const QString folder = MemoryNotes::folder();
    std::vector<LoadedNote> notes;
    const QCollator collator = titleCollator();
    NoteCache& cache = noteCache();
    std::lock_guard lock(cache.mutex);
    if (cache.localeName != collator.locale().name()) {
        cache.byPath.clear();
        cache.localeName = collator.locale().name();
    }
    QSet<QString> seen;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        it.next();
        const QString name = it.fileName();
        if (!MemoryNotes::fileTypes().contains(extensionOf(name).toLower())) continue;
        const QString path = it.filePath();
        const auto stamp = stampOf(path);
        if (!stamp) continue;
        seen.insert(path);
        auto cached = cache.byPath.find(path);
        if (cached == cache.byPath.end() || !(cached->stamp == *stamp)) {
            std::shared_ptr<const NoteFacts> facts;
            if (auto text = readUtf8(path)) {
                const QString title = withoutExtension(name);
                facts = std::make_shared<const NoteFacts>(NoteFacts{*text, text::characterCount(*text),
                                                                    text::trimmed(*text).isEmpty(), words(title),
                                                                    words(*text), collator.sortKey(title)});
            }
            // Stamped before the read: a change made meanwhile shows up next time.
            cached = cache.byPath.insert(path, CachedNote{*stamp, std::move(facts)});
        }
        if (cached->facts) notes.push_back(LoadedNote{MemoryNote{path, withoutExtension(name), cached->facts->text}, cached->facts});
    }
    for (auto i = cache.byPath.begin(); i != cache.byPath.end();) {
        if (!seen.contains(i.key()) && i.key().startsWith(folder)) i = cache.byPath.erase(i);
        else ++i;
    }
    std::stable_sort(notes.begin(), notes.end(), [](const LoadedNote& a, const LoadedNote& b) {
        return a.facts->order.compare(b.facts->order) < 0;
    });
    return notes;
}

// The notes to show in full for a request, best first, out of `notes`.
std::vector<const LoadedNote*> relevantOf(const std::vector<LoadedNote>& notes, const QString& request) {
    std::vector<const LoadedNote*> kept;
    qsizetype total = 0;
    for (const LoadedNote& n : notes) {
        if (n.facts->blank) continue;
        kept.push_back(&n);
        total += n.facts->characters;
    }
    if (kept.empty() || total <= MemoryNotes::budget) return kept;

    const QSet<QString> query = words(request);
    std::vector<std::pair<qsizetype, const LoadedNote*>> scored;
    for (const LoadedNote* n : kept) {
        const qsizetype score = 10 * sharedWords(n->facts->titleWords, query) + sharedWords(n->facts->textWords, query);
        if (score > 0) scored.emplace_back(score, n);
    }
    std::stable_sort(scored.begin(), scored.end(), [](const auto& a, const auto& b) { return a.first > b.first; });

    std::vector<const LoadedNote*> taken;
    qsizetype used = 0;
    for (const auto& [score, note] : scored) {
        if (used >= MemoryNotes::budget) break;
        // A note is taken while any budget is left, even when it is longer: the block cuts it.
        taken.push_back(note);
        used += std::min(note->facts->characters, MemoryNotes::budget - used);
    }
    return taken;
}

}  // namespace

QList<MemoryNote> MemoryNotes::load() {
    QList<MemoryNote> notes;
    for (LoadedNote& n : loadNotes()) notes.push_back(std::move(n.note));
    return notes;
}

QList<MemoryNote> MemoryNotes::relevant(const QString& request) {
    const std::vector<LoadedNote> notes = loadNotes();
    QList<MemoryNote> out;
    for (const LoadedNote* n : relevantOf(notes, request)) out.push_back(n->note);
    return out;
}

QString MemoryNotes::promptBlock(const QString& request, bool withPaths) {
    const std::vector<LoadedNote> notes = loadNotes();
    if (notes.empty()) return {};
    const std::vector<const LoadedNote*> shown = relevantOf(notes, request);
    const QSet<const LoadedNote*> inFull(shown.begin(), shown.end());

    QString block = QStringLiteral(
        "\nThe user's notes (their own guidance and samples, e.g. how they write messages or PR descriptions). When "
        "you write text for the user, follow the matching note's style, format and tone; samples show the shape, not "
        "the content to copy.\n");
    for (const LoadedNote& n : notes) {
        if (inFull.contains(&n)) continue;
        block += "- " + n.note.title +
                 (withPaths ? " (not shown; read " + n.note.url + " if it applies)" : QStringLiteral(" (not shown)")) + "\n";
    }
    qsizetype left = budget;
    for (const LoadedNote* n : shown) {
        const qsizetype count = n->facts->characters;
        QString body = n->note.text;
        if (count > left) body = text::firstCharacters(n->note.text, left) + QStringLiteral("\n[\u2026cut]");
        left -= std::min(left, count);
        block += "\n### " + n->note.title + (withPaths ? " (" + n->note.url + ")" : QString()) + "\n" + text::trimmed(body) + "\n";
    }
    return block;
}

void MemoryNotes::reload() {
    m_notes = load();
    emit notesChanged();
}

MemoryNotes::SaveResult MemoryNotes::saveNote(const QString& title, const QString& text,
                                               const std::optional<MemoryNote>& replacing) {
    const QString extension = replacing ? extensionOf(QFileInfo(replacing->url).fileName()) : QStringLiteral("md");
    const QString target = folder() + "/" + fileNameFor(title) + "." + extension;
    const bool ownFile = replacing && replacing->url == target;
    if (!ownFile && existsAt(target)) return SaveResult::titleTaken;

    if (private_files::write(target, text.toUtf8())) return SaveResult::failed;

    if (replacing && !ownFile) QFile::remove(replacing->url);
    reload();
    return SaveResult::saved;
}

void MemoryNotes::remove(const MemoryNote& note) {
    QFile::moveToTrash(note.url);
    reload();
}

QStringList MemoryNotes::importFiles(const QStringList& paths) {
    QStringList notText;
    for (const QString& path : paths) {
        const auto text = readUtf8(path);
        if (!text) {
            notText << QFileInfo(path).fileName();
            continue;
        }
        const QString base = withoutExtension(QFileInfo(path).fileName());
        QString candidate = base;
        const auto clashes = [this](const QString& c) {
            const QString name = fileNameFor(c).toLower();
            return std::any_of(m_notes.begin(), m_notes.end(),
                               [&name](const MemoryNote& n) { return n.title.toLower() == name; });
        };
        // The name is cut to the title length before it is numbered, or the number would be cut
        // off again and the same name clash for ever.
        for (int n = 2; clashes(candidate); ++n) {
            const QString number = " " + QString::number(n);
            candidate = text::firstCharacters(fileNameFor(base), kTitleLength - number.size()) + number;
        }
        save(candidate, *text, std::nullopt);
    }
    return notText;
}

}  // namespace pellora
