#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QMetaObject>
#include <QString>
#include <QStringList>
#include <QThreadPool>

#include <chrono>
#include <functional>
#include <optional>

namespace pellora::platform::linux_backend {

// How a program handed a request over did in its first moments.
struct WatchedStart {
    bool started = false;  // false: it could not be started at all
    int error = 0;         // then the system's reason (an errno value)
    // Its exit status when it ended within the grace; nullopt while it still runs (it is reaped
    // later, and its standard error read to its end, so that it never writes into a closed pipe).
    std::optional<int> exitStatus;
    QByteArray standardError;  // what it wrote meanwhile (the first 16 KiB)
};

// Told, from a thread of its own, how a program still running after its grace ended at last: its
// exit status (128 + the signal when one ended it) and the last 16 KiB it wrote to standard error.
using LateEnd = std::function<void(int exitStatus, const QByteArray& standardErrorTail)>;

// Starts `program` (a path) with `arguments`, no shell between, standard input and output on the null
// device, PATH of absolute folders only (programs::childEnvironment), and waits at most `grace` for
// it to end. With `ownSession` it runs in a session of its own (a window the user keeps is no child
// of ours to take along), in `workingFolder` when that is not empty. Blocks the calling thread for
// up to `grace`; `lateEnd` hears of an end after that.
WatchedStart startWatched(const QString& program, const QStringList& arguments, std::chrono::milliseconds grace,
                          bool ownSession = false, const QString& workingFolder = {}, LateEnd lateEnd = {});

// The last non-empty line of what a program wrote, trimmed and cut at 300 characters; empty when
// there is none. Openers write one line per attempt: the last is their verdict.
QString lastLine(const QByteArray& written);

// Runs `work` on the global pool (which the application waits for when it ends) and hands its
// result to `done` on the main thread. Nothing is handed over once the application has quit.
template <typename Result>
void later(std::function<Result()> work, std::function<void(Result)> done) {
    QThreadPool::globalInstance()->start([work = std::move(work), done = std::move(done)] {
        Result result = work();
        if (!done) return;
        if (QCoreApplication* app = QCoreApplication::instance())
            QMetaObject::invokeMethod(app, [done, result] { done(result); }, Qt::QueuedConnection);
    });
}

}  // namespace pellora::platform::linux_backend
