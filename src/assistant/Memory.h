#pragma once

// The learned memory: short aliases the user taught the assistant, with the actions that replay
// them, kept in memory.json.

#include "assistant/Action.h"
#include "core/Json.h"

#include <QString>

#include <array>
#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

namespace pellora {

struct MemoryEntry {
    QString phrase;  // as first stored, not normalised
    std::optional<QString> note;
    std::optional<std::vector<Action>> actions;
    std::int64_t uses = 1;

    bool operator==(const MemoryEntry&) const = default;

    // One line for the status menu: the actions in short, else the note.
    QString summary() const;

    json::Json toJson() const;
    static MemoryEntry fromJson(const json::Json& j);  // throws json::DecodeError
};

class Memory {
public:
    // Loads `folder`/memory.json (creating the folder); writes an empty list when there is no file.
    explicit Memory(const QString& folder);
    Memory(const Memory&) = delete;
    Memory& operator=(const Memory&) = delete;

    // Made on first use in folder(); resetShared() drops it so that the next use reads the files
    // of the services installed then (tests).
    static Memory& shared();
    static void resetShared();

    // The application's own folder, "Pellora" in the application-support folder, created when
    // missing. It also holds the personal context, the notes and the error log.
    static QString folder();

    // Lower-cased words (runs of letters and numbers) joined with single spaces.
    static QString normalize(const QString& text);
    // The entries in the bytes of a memory file; nullopt when they are not a list of entries.
    static std::optional<std::vector<MemoryEntry>> decode(const QByteArray& bytes);

    const QString& url() const { return m_url; }

    // A copy of the list, in stored order.
    std::vector<MemoryEntry> entries() const;
    // Replaces the list without saving (the status menu empties it, then saves).
    void setEntries(std::vector<MemoryEntry> entries);

    // The first entry with actions whose phrase has the same normal form.
    std::optional<MemoryEntry> exact(const QString& phrase) const;
    // Counts a known phrase (taking a given note, and given non-empty actions; the count stops at
    // the largest it can hold) or adds a new one, then saves. A phrase without letters or digits changes nothing.
    void upsert(const QString& phrase, const std::optional<QString>& note,
                const std::optional<std::vector<Action>>& actions);
    // Deletes every entry with the phrase's normal form, then saves (also when none matched).
    void remove(const QString& phrase);
    // Writes the whole list, pretty-printed with sorted keys, atomically and readable by the user
    // alone; a file on disk that no longer decodes is first copied aside. Failures are ignored.
    void save();
    // At most `limit` entries, best first: 100 per query word found in the phrase and note, plus
    // the uses up to 50. Safe from any thread.
    std::vector<MemoryEntry> relevant(const QString& query, qsizetype limit) const;

private:
    void load();
    // Rebuilds m_index from m_entries; with m_mutex held.
    void reindex();

    // What lookups compare, worked out once per change rather than per request.
    struct Indexed {
        QString key;   // the phrase's normal form
        QString text;  // the key, a space and the note: what relevance searches
        // Which pairs of neighbouring characters `text` holds, hashed into 256 bits: a word whose
        // pairs are not all there cannot be in it, and is not searched for.
        std::array<std::uint64_t, 4> pairs{};
    };
    static Indexed indexed(const MemoryEntry& e);

    QString m_url;
    mutable std::mutex m_mutex;
    std::vector<MemoryEntry> m_entries;
    std::vector<Indexed> m_index;  // one per entry, in the same order
};

}  // namespace pellora
