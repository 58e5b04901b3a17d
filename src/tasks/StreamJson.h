#pragma once

#include "tasks/LineBuffer.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <mutex>
#include <optional>

namespace pellora {

// Cuts a byte stream into lines at 0x0A. Chunks may arrive from any thread; each complete,
// non-empty line goes to onLine (without its line feed; a carriage return before it stays), in
// order, on the feeding thread and outside the lock. Bytes after the last line feed wait for the
// next chunk, or for finish(). A line longer than LineBuffer::kMaxLine (the tool socket's cap) is
// dropped.
class LineSplitter {
public:
    explicit LineSplitter(std::function<void(const QByteArray&)> onLine) : m_onLine(std::move(onLine)) {}

    void feed(const QByteArray& data);
    // The end of the stream: bytes after the last line feed are the last line, not lost (Claude
    // Code's result object may be the final bytes of its output).
    void finish();

private:
    std::mutex m_lock;
    LineBuffer m_buffer;
    const std::function<void(const QByteArray&)> m_onLine;
};

// What one line of Claude Code's stream-json output says.
struct StreamLine {
    QStringList activity;            // lines for the activity log, in order
    std::optional<bool> succeeded;   // from a result object
    std::optional<QString> summary;  // from a result object, when it replaces the summary
};

// Reads one line. nullopt when it is not a JSON object, or is nested too deep to read (see
// peer_json): such a line changes nothing at all.
std::optional<StreamLine> readStreamLine(const QByteArray& line);

// The last component of a path, trailing slashes ignored ("/" stays "/"): the file an activity
// line names, and the folder of the start line.
QString lastPathComponent(QString path);

}  // namespace pellora
