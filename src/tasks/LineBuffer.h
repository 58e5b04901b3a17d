#pragma once

#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

namespace pellora {

// Cuts a byte stream into lines at 0x0A, looking at every byte once however the stream is cut
// into chunks. An unfinished line may grow to the cap; one that goes past it is dropped, with the
// rest of it up to its line feed.
class LineBuffer {
public:
    // 8 MiB: far beyond any message of the tool socket or line of Claude Code's output.
    static constexpr std::size_t kMaxLine = 8u << 20;

    explicit LineBuffer(std::size_t maxLine = kMaxLine) : m_max(maxLine) {}

    // Hands each complete line (without its line feed; empty ones too) to onLine, in order. False
    // when a line went past the cap with these bytes.
    template <typename OnLine>
    bool append(const char* data, std::size_t size, OnLine&& onLine) {
        bool fits = true;
        const char* const end = data + size;
        for (const char* nl; data < end && (nl = static_cast<const char*>(std::memchr(data, '\n', std::size_t(end - data))));
             data = nl + 1) {
            const std::size_t length = std::size_t(nl - data);
            if (m_dropping) {
                m_dropping = false;
            } else if (m_pending.size() + length > m_max) {
                release();
                fits = false;
            } else if (m_pending.empty()) {
                onLine(std::string_view(data, length));
            } else {
                m_pending.append(data, length);
                onLine(std::string_view(m_pending));
                m_pending.clear();
            }
        }
        if (m_dropping || data == end) return fits;
        if (m_pending.size() + std::size_t(end - data) > m_max) {
            release();
            m_dropping = true;
            return false;
        }
        m_pending.append(data, std::size_t(end - data));
        return fits;
    }

    // The bytes after the last line feed, taken out (nothing while a line is being dropped).
    std::string takeRest() {
        std::string rest;
        rest.swap(m_pending);
        m_dropping = false;
        return rest;
    }

private:
    void release() { std::string().swap(m_pending); }

    const std::size_t m_max;
    std::string m_pending;
    bool m_dropping = false;
};

}  // namespace pellora
