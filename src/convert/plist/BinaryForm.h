#pragma once

// Trees are built for libplist through its binary form: its dictionary insertion looks every key
// up among those before it (a small hash table of lists), so a dictionary of n keys costs n²
// comparisons, and far more for keys chosen to collide; its binary reader attaches them as they
// come. The readers here write the binary form as they read, children before their container, and
// libplist reads it back in one pass.

#include <QByteArray>
#include <QHash>

#include <plist/plist.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pellora::plist {

class BinaryWriter {
public:
    // Values. In a dictionary each value follows its key; a key given again keeps its first place
    // and takes the last value, as a property list reader does.
    void string(std::string_view utf8);
    void integer(int64_t value);
    void bigInteger(uint64_t value);  // above the signed range
    void real(double value);
    void boolean(bool value);
    void date(double secondsSince2001);
    void data(const QByteArray& bytes);
    void beginDictionary();
    void key(std::string_view utf8);
    void beginArray();
    // Ends the innermost dictionary or array.
    void end();

    // Whether exactly one value has been written, outside any container.
    bool complete() const;
    // Whether a text or key held a NUL: libplist would cut it there (and two keys could become
    // one), so such a tree is never complete.
    bool heldNul() const { return m_nul; }
    // The tree of what was written (the caller frees it); nullptr unless complete().
    plist_t tree() const;
    // Starts again with nothing written.
    void clear();

private:
    struct Open {
        bool dictionary = false;
        std::vector<uint64_t> keys, values;
        QHash<QByteArray, size_t> places;  // a dictionary's keys, to their place
        QByteArray pendingKey;
        bool hasKey = false;
    };
    uint64_t stringObject(std::string_view utf8);
    uint64_t object(char marker, const char* bytes, size_t size);
    void header(unsigned type, uint64_t count);
    void place(uint64_t object);

    QByteArray m_objects = QByteArrayLiteral("bplist00");
    std::vector<uint64_t> m_offsets;
    std::vector<Open> m_open;
    std::vector<uint64_t> m_top;
    bool m_broken = false;
    bool m_nul = false;
};

}  // namespace pellora::plist
