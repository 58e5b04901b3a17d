#pragma once

#include <QByteArray>

#include <functional>
#include <mutex>

namespace pellora {

// Cuts a byte stream into lines at 0x0A. Chunks may arrive from any thread; each complete,
// non-empty line goes to onLine (without its line feed; a carriage return before it stays), in
// order, on the feeding thread and outside the lock. Bytes after the last line feed wait for the
// next chunk and are dropped when the stream ends.
class LineSplitter {
public:
    explicit LineSplitter(std::function<void(const QByteArray&)> onLine) : m_onLine(std::move(onLine)) {}

    void feed(const QByteArray& data);

private:
    std::mutex m_lock;
    QByteArray m_buffer;
    const std::function<void(const QByteArray&)> m_onLine;
};

}  // namespace pellora
