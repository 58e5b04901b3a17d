#include "assistant/Memory.h"

#include "core/PrivateFiles.h"
#include "platform/Platform.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <algorithm>
#include <limits>
#include <memory>
#include <string_view>

namespace pellora {

namespace {

std::mutex sharedMutex;
std::unique_ptr<Memory>& sharedSlot() {
    static std::unique_ptr<Memory> s;
    return s;
}

// Marks and joiners continue the word they follow, so that a letter written with a combining
// accent stays one letter (the user sees one character).
bool continuesWord(char32_t cp) {
    switch (QChar::category(cp)) {
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing: return true;
    default: return cp == 0x200C || cp == 0x200D;
    }
}

QString actionSummary(const Action& a) {
    switch (a.type) {
    case Action::Kind::openURL: {
        if (!a.url) return QStringLiteral("url");
        const QUrl url(*a.url, QUrl::StrictMode);
        if (!url.isValid()) return QStringLiteral("url");
        return url.host() + url.path();
    }
    case Action::Kind::openApp: return a.app.value_or(QStringLiteral("app"));
    case Action::Kind::newWindow: return "window: " + a.app.value_or(QString());
    case Action::Kind::openFolder: return "folder: " + a.path.value_or(QString());
    case Action::Kind::runShortcut: {
        QString s = "run: " + a.shortcut.value_or(QString());
        if (a.ports && !a.ports->empty()) {
            QStringList ports;
            for (std::int64_t p : *a.ports) ports << QString::number(p);
            s += " " + ports.join(',');
        }
        return s;
    }
    case Action::Kind::runCommand: return "$ " + a.command.value_or(QString());
    }
    return {};
}

// A name beside memory.json that no file has yet.
QString asideName(const QString& url) {
    const QString base = url + ".bad-" + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString name = base;
    for (int n = 2; QFileInfo::exists(name) || QFileInfo(name).isSymLink(); ++n) name = base + "-" + QString::number(n);
    return name;
}

}  // namespace

QString MemoryEntry::summary() const {
    if (actions && !actions->empty()) {
        QStringList parts;
        for (const Action& a : *actions) parts << actionSummary(a);
        return parts.join(QStringLiteral(" + "));
    }
    return note.value_or(QString());
}

json::Json MemoryEntry::toJson() const {
    json::Json j{{"phrase", json::str(phrase)}, {"uses", uses}};
    if (note) j["note"] = json::str(*note);
    if (actions) {
        json::Json a = json::Json::array();
        for (const Action& x : *actions) a.push_back(x.toJson());
        j["actions"] = std::move(a);
    }
    return j;
}

MemoryEntry MemoryEntry::fromJson(const json::Json& j) {
    json::requireObject(j, "memory entry");
    MemoryEntry e;
    e.phrase = json::reqString(j, "phrase");
    e.note = json::optString(j, "note");
    e.actions = json::optArray<Action>(j, "actions", [](const json::Json& a) { return Action::fromJson(a); });
    const json::Json* uses = json::member(j, "uses");
    if (!uses) throw json::DecodeError("\"uses\" is missing");
    e.uses = json::asInt(*uses, "uses");
    return e;
}

Memory::Memory(const QString& folder) {
    private_files::ensureFolder(folder);
    m_url = folder + "/memory.json";
    load();
}

Memory& Memory::shared() {
    std::lock_guard lock(sharedMutex);
    auto& s = sharedSlot();
    if (!s) s = std::make_unique<Memory>(folder());
    return *s;
}

void Memory::resetShared() {
    std::lock_guard lock(sharedMutex);
    sharedSlot().reset();
}

QString Memory::folder() {
    const QString path = platform::services().folders->applicationSupport() + "/Pellora";
    private_files::ensureFolder(path);
    return path;
}

QString Memory::normalize(const QString& text) {
    // Plain ASCII needs no case tables; it is what nearly every phrase is.
    const bool ascii = std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < 0x80; });
    const QString lower = ascii ? text : text.toLower();
    QString out(lower.size(), Qt::Uninitialized);
    QChar* o = out.data();
    qsizetype used = 0;
    bool inWord = false, spaceDue = false;
    const qsizetype n = lower.size();
    for (qsizetype i = 0; i < n;) {
        const QChar c = lower[i];
        char32_t cp = c.unicode();
        qsizetype len = 1;
        bool word;
        if (cp < 0x80) {
            if (cp >= 'A' && cp <= 'Z') cp += 'a' - 'A';
            word = (cp >= 'a' && cp <= 'z') || (cp >= '0' && cp <= '9');
        } else {
            if (c.isHighSurrogate() && i + 1 < n && lower[i + 1].isLowSurrogate()) {
                cp = QChar::surrogateToUcs4(c, lower[i + 1]);
                len = 2;
            }
            word = QChar::isLetterOrNumber(cp) || (inWord && continuesWord(cp));
        }
        if (word) {
            if (spaceDue) o[used++] = u' ';
            spaceDue = false;
            if (cp < 0x80) o[used++] = QChar(cp);
            else
                for (qsizetype k = 0; k < len; ++k) o[used++] = lower[i + k];
            inWord = true;
        } else {
            if (inWord) spaceDue = true;
            inWord = false;
        }
        i += len;
    }
    out.truncate(used);
    return out;
}

void Memory::load() {
    const QFileInfo info(m_url);
    if (!info.exists() && !info.isSymLink()) {
        save();
        return;
    }
    // Anything but a readable, decodable file counts as empty; save() keeps a broken one aside.
    if (const auto bytes = private_files::readRegularFile(m_url))
        if (auto list = decode(*bytes)) m_entries = std::move(*list);
    reindex();
}

namespace {

using PairBits = std::array<std::uint64_t, 4>;

PairBits pairBits(std::u16string_view text) {
    PairBits bits{};
    for (std::size_t i = 1; i < text.size(); ++i) {
        const unsigned bit = (unsigned(text[i - 1]) * 31u + unsigned(text[i])) & 255u;
        bits[bit >> 6] |= std::uint64_t(1) << (bit & 63);
    }
    return bits;
}

bool holdsAll(const PairBits& in, const PairBits& wanted) {
    for (std::size_t i = 0; i < wanted.size(); ++i)
        if ((in[i] & wanted[i]) != wanted[i]) return false;
    return true;
}

std::u16string_view view(const QString& s) {
    return {reinterpret_cast<const char16_t*>(s.utf16()), std::size_t(s.size())};
}

}  // namespace

Memory::Indexed Memory::indexed(const MemoryEntry& e) {
    Indexed i{normalize(e.phrase), {}, {}};
    i.text = i.key + u' ';
    if (e.note) i.text += *e.note;
    i.pairs = pairBits(view(i.text));
    return i;
}

void Memory::reindex() {
    m_index.clear();
    m_index.reserve(m_entries.size());
    for (const MemoryEntry& e : m_entries) m_index.push_back(indexed(e));
}

std::optional<std::vector<MemoryEntry>> Memory::decode(const QByteArray& bytes) {
    const auto j = json::parse(bytes);
    if (!j || !j->is_array()) return std::nullopt;
    try {
        std::vector<MemoryEntry> list;
        for (const auto& e : *j) list.push_back(MemoryEntry::fromJson(e));
        return list;
    } catch (const json::DecodeError&) {
    } catch (const json::Json::exception&) {
    }
    return std::nullopt;
}

std::vector<MemoryEntry> Memory::entries() const {
    std::lock_guard lock(m_mutex);
    return m_entries;
}

void Memory::setEntries(std::vector<MemoryEntry> entries) {
    std::lock_guard lock(m_mutex);
    m_entries = std::move(entries);
    reindex();
}

std::optional<MemoryEntry> Memory::exact(const QString& phrase) const {
    const QString key = normalize(phrase);
    std::lock_guard lock(m_mutex);
    for (std::size_t i = 0; i < m_entries.size(); ++i)
        if (m_entries[i].actions && !m_entries[i].actions->empty() && m_index[i].key == key) return m_entries[i];
    return std::nullopt;
}

void Memory::upsert(const QString& phrase, const std::optional<QString>& note,
                    const std::optional<std::vector<Action>>& actions) {
    const QString key = normalize(phrase);
    if (key.isEmpty()) return;
    {
        std::lock_guard lock(m_mutex);
        const auto found = std::find_if(m_index.begin(), m_index.end(), [&key](const Indexed& i) { return i.key == key; });
        if (found != m_index.end()) {
            MemoryEntry& e = m_entries[std::size_t(found - m_index.begin())];
            if (note) e.note = note;
            if (actions && !actions->empty()) e.actions = actions;
            if (e.uses < std::numeric_limits<std::int64_t>::max()) e.uses += 1;
            *found = indexed(e);
        } else {
            m_entries.push_back(MemoryEntry{phrase, note, actions, 1});
            m_index.push_back(indexed(m_entries.back()));
        }
    }
    save();
}

void Memory::remove(const QString& phrase) {
    const QString key = normalize(phrase);
    {
        std::lock_guard lock(m_mutex);
        std::erase_if(m_entries, [&key](const MemoryEntry& e) { return normalize(e.phrase) == key; });
        reindex();
    }
    save();
}

void Memory::save() {
    std::string bytes;
    {
        std::lock_guard lock(m_mutex);
        json::Json a = json::Json::array();
        for (const MemoryEntry& e : m_entries) a.push_back(e.toJson());
        try {
            bytes = a.dump(2);  // the object keys are sorted by the map that holds them
        } catch (const json::Json::exception&) {
            return;
        }
    }
    // Hand edits that broke the file, at start or since, are not lost with it: a copy is kept
    // before it is replaced.
    if (const auto onDisk = private_files::readRegularFile(m_url); onDisk && !decode(*onDisk)) {
        if (!QFile::copy(m_url, asideName(m_url))) return;
    }
    bytes += '\n';
    private_files::write(m_url, QByteArray::fromStdString(bytes));
}

std::vector<MemoryEntry> Memory::relevant(const QString& query, qsizetype limit) const {
    const QStringList words = normalize(query).split(u' ', Qt::SkipEmptyParts);
    QStringList q;
    for (const QString& w : words)
        if (!q.contains(w)) q << w;

    // Scored under the lock: the main thread's changes wait, and only the winners are copied.
    std::lock_guard lock(m_mutex);
    std::vector<std::pair<std::int64_t, const MemoryEntry*>> scored;
    scored.reserve(m_entries.size());
    // Plain code-unit searches, the same matches as QString::contains, and only in texts that
    // hold every pair of neighbouring characters of the word.
    std::vector<std::pair<std::u16string_view, PairBits>> needles;
    for (const QString& w : q) needles.emplace_back(view(w), pairBits(view(w)));
    for (std::size_t i = 0; i < m_entries.size(); ++i) {
        const Indexed& indexed = m_index[i];
        const std::u16string_view text = view(indexed.text);
        std::int64_t score = std::min<std::int64_t>(m_entries[i].uses, 50);
        for (const auto& [word, pairs] : needles)
            if (holdsAll(indexed.pairs, pairs) && text.find(word) != std::u16string_view::npos) score += 100;
        scored.emplace_back(score, &m_entries[i]);
    }
    std::stable_sort(scored.begin(), scored.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<MemoryEntry> out;
    const auto n = std::min<std::size_t>(scored.size(), static_cast<std::size_t>(std::max<qsizetype>(limit, 0)));
    out.reserve(n);
    for (std::size_t i = 0; i < n; ++i) out.push_back(*scored[i].second);
    return out;
}

}  // namespace pellora
