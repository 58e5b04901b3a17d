#include "assistant/MemoryNotes.h"

#include "assistant/Memory.h"
#include "core/Text.h"

#include <QCollator>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QSaveFile>
#include <QStringDecoder>

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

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

qsizetype sharedWords(const QSet<QString>& a, const QSet<QString>& query) {
    qsizetype n = 0;
    for (const QString& w : a) n += query.contains(w);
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
    QFile f(path);
    if (!QFileInfo(path).isFile() || !f.open(QIODevice::ReadOnly)) return std::nullopt;
    const QByteArray bytes = f.readAll();
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString s = decoder(bytes);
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
    QDir().mkpath(path);
    return path;
}

const QSet<QString>& MemoryNotes::fileTypes() {
    static const QSet<QString> types{"md", "txt", "markdown", "text"};
    return types;
}

QList<MemoryNote> MemoryNotes::load() {
    QList<MemoryNote> notes;
    QDirIterator it(folder(), QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        it.next();
        const QString name = it.fileName();
        if (!fileTypes().contains(extensionOf(name).toLower())) continue;
        if (auto text = readUtf8(it.filePath())) notes.push_back(MemoryNote{it.filePath(), withoutExtension(name), *text});
    }
    // The Finder's order: letter case ignored, runs of digits compared as numbers.
    QLocale locale;
    // The C locale compares code points only; any real collation gives the numeric order.
    if (locale.language() == QLocale::C) locale = QLocale(QLocale::English, QLocale::UnitedStates);
    QCollator collator(locale);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    collator.setNumericMode(true);
    std::stable_sort(notes.begin(), notes.end(),
                     [&collator](const MemoryNote& a, const MemoryNote& b) { return collator.compare(a.title, b.title) < 0; });
    return notes;
}

QList<MemoryNote> MemoryNotes::relevant(const QString& request) {
    QList<MemoryNote> kept;
    qsizetype total = 0;
    for (const MemoryNote& n : load()) {
        if (text::trimmed(n.text).isEmpty()) continue;
        kept.push_back(n);
        total += text::characterCount(n.text);
    }
    if (kept.isEmpty() || total <= budget) return kept;

    const QSet<QString> query = words(request);
    std::vector<std::pair<qsizetype, const MemoryNote*>> scored;
    for (const MemoryNote& n : kept) {
        const qsizetype score = 10 * sharedWords(words(n.title), query) + sharedWords(words(n.text), query);
        if (score > 0) scored.emplace_back(score, &n);
    }
    std::stable_sort(scored.begin(), scored.end(), [](const auto& a, const auto& b) { return a.first > b.first; });

    QList<MemoryNote> taken;
    qsizetype used = 0;
    for (const auto& [score, note] : scored) {
        if (used >= budget) break;
        // A note is taken while any budget is left, even when it is longer: the block cuts it.
        taken.push_back(*note);
        used += std::min(text::characterCount(note->text), budget - used);
    }
    return taken;
}

QString MemoryNotes::promptBlock(const QString& request, bool withPaths) {
    const QList<MemoryNote> notes = load();
    if (notes.isEmpty()) return {};
    const QList<MemoryNote> shown = relevant(request);

    QString block = QStringLiteral(
        "\nThe user's notes (their own guidance and samples, e.g. how they write messages or PR descriptions). When "
        "you write text for the user, follow the matching note's style, format and tone; samples show the shape, not "
        "the content to copy.\n");
    for (const MemoryNote& n : notes) {
        if (shown.contains(n)) continue;
        block += "- " + n.title + (withPaths ? " (not shown; read " + n.url + " if it applies)" : QStringLiteral(" (not shown)")) + "\n";
    }
    qsizetype left = budget;
    for (const MemoryNote& n : shown) {
        const qsizetype count = text::characterCount(n.text);
        QString body = n.text;
        if (count > left) body = text::firstCharacters(n.text, left) + QStringLiteral("\n[\u2026cut]");
        left -= std::min(left, count);
        block += "\n### " + n.title + (withPaths ? " (" + n.url + ")" : QString()) + "\n" + text::trimmed(body) + "\n";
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

    QSaveFile f(target);
    if (!f.open(QIODevice::WriteOnly)) return SaveResult::failed;
    const QByteArray bytes = text.toUtf8();
    if (f.write(bytes) != bytes.size() || !f.commit()) return SaveResult::failed;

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
        for (int n = 2; clashes(candidate); ++n) candidate = base + " " + QString::number(n);
        save(candidate, *text, std::nullopt);
    }
    return notText;
}

}  // namespace pellora
