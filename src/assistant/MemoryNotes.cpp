#include "assistant/MemoryNotes.h"

#include "assistant/Memory.h"
#include "core/PrivateFiles.h"
#include "core/Quitting.h"
#include "core/Text.h"

#include <QCollator>
#include <QHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QStringDecoder>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include <dirent.h>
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


// A file name's extension: what follows its last dot, unless that dot begins the name.
QString extensionOf(const QString& fileName) {
    const qsizetype dot = fileName.lastIndexOf(u'.');
    return dot > 0 ? fileName.mid(dot + 1) : QString();
}

QString withoutExtension(const QString& fileName) {
    const qsizetype dot = fileName.lastIndexOf(u'.');
    return dot > 0 ? fileName.left(dot) : fileName;
}

struct NoteText {
    QString text;
    bool cut = false;
};

// The note's text as UTF-8, at most its first MemoryNotes::readBytes bytes (a cut never splits a
// character).
std::optional<NoteText> readNote(const QString& path) {
    auto prefix = private_files::readRegularPrefix(path, MemoryNotes::readBytes);
    if (!prefix) return std::nullopt;
    QByteArray& bytes = prefix->bytes;
    if (prefix->cut) {
        // Back to the start of the last character; dropped when its bytes don't all fit.
        qsizetype start = bytes.size() - 1;
        while (start > 0 && bytes.size() - start < 4 && (uchar(bytes[start]) & 0xC0) == 0x80) --start;
        const uchar lead = uchar(bytes[start]);
        const qsizetype length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
        if (bytes.size() - start < length) bytes.truncate(start);
    }
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    NoteText note{decoder(bytes), prefix->cut};
    if (decoder.hasError()) return std::nullopt;
    return note;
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

// Why a chosen file could not be read at all.
QString unreadableReason(const QString& path) {
    const QFileInfo info(path);
    if (!info.exists()) return QStringLiteral("not found");
    if (info.isDir()) return QStringLiteral("a folder");
    if (!info.isFile()) return QStringLiteral("not a regular file");
    return QStringLiteral("can't be read");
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

// A note's distinct words by a hash of each, sorted, so that a request's few words are looked up
// without hashing them again for every note.
class WordSet {
public:
    WordSet() = default;
    explicit WordSet(const QSet<QString>& words) {
        for (const QString& w : words) m_words.emplace_back(qHash(w), w);
        std::sort(m_words.begin(), m_words.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    }
    bool contains(std::size_t hash, const QString& word) const {
        auto it = std::lower_bound(m_words.begin(), m_words.end(), hash, [](const auto& e, std::size_t h) { return e.first < h; });
        for (; it != m_words.end() && it->first == hash; ++it)
            if (it->second == word) return true;
        return false;
    }

private:
    std::vector<std::pair<std::size_t, QString>> m_words;
};

// What a prompt needs of one note file, worked out once per version of the file.
struct NoteFacts {
    MemoryNote note;
    qsizetype characters = 0;
    bool blank = false;  // nothing but white space
    WordSet titleWords, textWords;
    QCollatorSortKey order;
};

struct CachedNote {
    private_files::Stamp stamp;
    std::shared_ptr<const NoteFacts> facts;  // null: not UTF-8 text
    std::uint64_t listing = 0;  // the last listing that found the file
};

// Every prompt reads the notes folder: the files' texts, words and sort keys are kept by path and
// read again only when a file's modification time, size or inode changes.
struct NoteCache {
    std::mutex mutex;
    QHash<QString, CachedNote> byPath;
    QString localeName;
    std::uint64_t listings = 0;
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

using LoadedNote = std::shared_ptr<const NoteFacts>;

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
    DIR* dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir) return notes;
    const std::uint64_t listing = ++cache.listings;
    qsizetype listed = 0;
    while (const dirent* e = ::readdir(dir)) {
        // A prompt being built when the quit begins is given up: the quit need not wait for it.
        if (quitting::begun()) break;
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
        const QString name = QFile::decodeName(e->d_name);
        if (!MemoryNotes::fileTypes().contains(extensionOf(name).toLower())) continue;
        // Looked up beside the folder, not through the whole path again; links are followed.
        struct stat st {};
        if (::fstatat(::dirfd(dir), e->d_name, &st, 0) != 0 || !S_ISREG(st.st_mode)) continue;
        const private_files::Stamp stamp{qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec,
                                         qint64(st.st_size), quint64(st.st_ino)};
        const QString path = folder + u'/' + name;
        ++listed;
        auto cached = cache.byPath.find(path);
        if (cached == cache.byPath.end() || !(cached->stamp == stamp)) {
            std::shared_ptr<const NoteFacts> facts;
            if (auto read = readNote(path)) {
                const QString title = withoutExtension(name);
                const QString& text = read->text;
                facts = std::make_shared<const NoteFacts>(NoteFacts{MemoryNote{path, title, text, read->cut},
                                                                    text::characterCount(text),
                                                                    text::trimmed(text).isEmpty(), WordSet(words(title)),
                                                                    WordSet(words(text)), collator.sortKey(title)});
            }
            // Stamped before the read: a change made meanwhile shows up next time.
            cached = cache.byPath.insert(path, CachedNote{stamp, std::move(facts), listing});
        }
        cached->listing = listing;
        if (cached->facts) notes.push_back(cached->facts);
    }
    ::closedir(dir);
    // Files that went away (or another folder's) leave the cache with the first listing that
    // misses them.
    if (cache.byPath.size() > listed) {
        for (auto i = cache.byPath.begin(); i != cache.byPath.end();) {
            if (i->listing != listing) i = cache.byPath.erase(i);
            else ++i;
        }
    }
    std::stable_sort(notes.begin(), notes.end(),
                     [](const LoadedNote& a, const LoadedNote& b) { return a->order.compare(b->order) < 0; });
    return notes;
}

// The notes to show in full for a request, best first, out of `notes`.
std::vector<const NoteFacts*> relevantOf(const std::vector<LoadedNote>& notes, const QString& request) {
    std::vector<const NoteFacts*> kept;
    qsizetype total = 0;
    for (const LoadedNote& n : notes) {
        if (n->blank) continue;
        kept.push_back(n.get());
        total += n->characters;
    }
    if (kept.empty() || total <= MemoryNotes::budget) return kept;

    std::vector<std::pair<std::size_t, QString>> query;
    for (const QString& w : words(request)) query.emplace_back(qHash(w), w);
    const auto shared = [&query](const WordSet& set) {
        qsizetype n = 0;
        for (const auto& [hash, word] : query) n += set.contains(hash, word);
        return n;
    };
    std::vector<std::pair<qsizetype, const NoteFacts*>> scored;
    for (const NoteFacts* n : kept) {
        const qsizetype score = 10 * shared(n->titleWords) + shared(n->textWords);
        if (score > 0) scored.emplace_back(score, n);
    }
    std::stable_sort(scored.begin(), scored.end(), [](const auto& a, const auto& b) { return a.first > b.first; });

    std::vector<const NoteFacts*> taken;
    qsizetype used = 0;
    for (const auto& [score, note] : scored) {
        if (used >= MemoryNotes::budget) break;
        // A note is taken while any budget is left, even when it is longer: the block cuts it.
        taken.push_back(note);
        used += std::min(note->characters, MemoryNotes::budget - used);
    }
    return taken;
}

}  // namespace

QList<MemoryNote> MemoryNotes::load() {
    QList<MemoryNote> notes;
    for (const LoadedNote& n : loadNotes()) notes.push_back(n->note);
    return notes;
}

QList<MemoryNote> MemoryNotes::relevant(const QString& request) {
    const std::vector<LoadedNote> notes = loadNotes();
    QList<MemoryNote> out;
    for (const NoteFacts* n : relevantOf(notes, request)) out.push_back(n->note);
    return out;
}

QString MemoryNotes::promptBlock(const QString& request, bool withPaths) {
    const std::vector<LoadedNote> notes = loadNotes();
    if (notes.empty()) return {};
    const std::vector<const NoteFacts*> shown = relevantOf(notes, request);
    const QSet<const NoteFacts*> inFull(shown.begin(), shown.end());

    QString block = QStringLiteral(
        "\nThe user's notes (their own guidance and samples, e.g. how they write messages or PR descriptions). When "
        "you write text for the user, follow the matching note's style, format and tone; samples show the shape, not "
        "the content to copy.\n");
    for (const LoadedNote& n : notes) {
        if (inFull.contains(n.get())) continue;
        block += "- " + n->note.title +
                 (withPaths ? " (not shown; read " + n->note.url + " if it applies)" : QStringLiteral(" (not shown)")) + "\n";
    }
    qsizetype left = budget;
    for (const NoteFacts* n : shown) {
        const qsizetype count = n->characters;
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
                                               const std::optional<MemoryNote>& replacing, QString* why) {
    const QString extension = replacing ? extensionOf(QFileInfo(replacing->url).fileName()) : QStringLiteral("md");
    const QString target = folder() + "/" + fileNameFor(title) + "." + extension;
    const bool ownFile = replacing && replacing->url == target;
    if (!ownFile && existsAt(target)) return SaveResult::titleTaken;
    // Only the note's beginning was read: writing it back would lose the rest.
    if (replacing && replacing->cut) {
        if (why) *why = QStringLiteral("the note is too long to edit here");
        return SaveResult::failed;
    }

    if (const auto failure = private_files::write(target, text.toUtf8())) {
        if (why) *why = *failure;
        return SaveResult::failed;
    }

    if (replacing && !ownFile) QFile::remove(replacing->url);
    reload();
    return SaveResult::saved;
}

void MemoryNotes::remove(const MemoryNote& note) {
    QFile::moveToTrash(note.url);
    reload();
}

QList<MemoryNotes::ImportFailure> MemoryNotes::importFiles(const QStringList& paths) {
    QList<ImportFailure> failures;
    for (const QString& path : paths) {
        const QString fileName = QFileInfo(path).fileName();
        const auto bytes = private_files::readRegularFile(path);
        if (!bytes) {
            failures.push_back({fileName, unreadableReason(path)});
            continue;
        }
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString text = decoder(*bytes);
        if (decoder.hasError()) {
            failures.push_back({fileName, std::nullopt});
            continue;
        }
        const QString base = withoutExtension(fileName);
        QString candidate = base;
        const QString notes = folder();
        // Files that are no readable note (not UTF-8, a folder of that name) clash too: saving
        // over them would be refused.
        const auto clashes = [this, &notes](const QString& c) {
            const QString name = fileNameFor(c);
            const QString lower = name.toLower();
            return existsAt(notes + u'/' + name + QStringLiteral(".md")) ||
                   std::any_of(m_notes.begin(), m_notes.end(),
                               [&lower](const MemoryNote& n) { return n.title.toLower() == lower; });
        };
        // The name is cut to the title length before it is numbered, or the number would be cut
        // off again and the same name clash for ever.
        for (int n = 2; clashes(candidate); ++n) {
            const QString number = " " + QString::number(n);
            candidate = text::firstCharacters(fileNameFor(base), kTitleLength - number.size()) + number;
        }
        QString why;
        switch (saveNote(candidate, text, std::nullopt, &why)) {
        case SaveResult::saved: break;
        case SaveResult::titleTaken: failures.push_back({fileName, QStringLiteral("a note took its title meanwhile")}); break;
        case SaveResult::failed: failures.push_back({fileName, why}); break;
        }
    }
    return failures;
}

}  // namespace pellora
