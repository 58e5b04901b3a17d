#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <mutex>

namespace pellora {

// Cuts a byte stream into lines at 0x0A. Chunks may arrive from any thread; each complete,
// non-empty line goes to onLine (without its line feed; a carriage return before it stays), in
// order, on the feeding thread and outside the lock. Bytes after the last line feed wait for the
// next chunk, or for finish().
class LineSplitter {
public:
    explicit LineSplitter(std::function<void(const QByteArray&)> onLine) : m_onLine(std::move(onLine)) {}

    void feed(const QByteArray& data);
    // The end of the stream: bytes after the last line feed are the last line, not lost (Claude
    // Code's result object may be the final bytes of its output).
    void finish();

private:
    std::mutex m_lock;
    QByteArray m_buffer;
    const std::function<void(const QByteArray&)> m_onLine;
};

// The last component of a path, trailing slashes ignored ("/" stays "/"): the file an activity
// line names, and the folder of the start line.
QString lastPathComponent(QString path);

}  // namespace pellora
