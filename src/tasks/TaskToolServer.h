#pragma once

#include <QString>
#include <QtGlobal>

#include <memory>
#include <thread>

namespace pellora {

// Serves the task tools on a Unix-domain stream socket in the user's private runtime folder, for
// the relay that Claude Code starts. One accept thread; every client gets a thread of its own
// and speaks the protocol of MCPConnection, and every tool call a worker; both are bounded. Only
// clients running as this user are served.
class TaskToolServer {
public:
    // Made on first use, with the path in the platform's private folder. The application stops it
    // when it quits (resetShared()), and tests do.
    static TaskToolServer& shared();
    static void resetShared();

    // A server for the socket at `path` (tests and benchmarks choose their own).
    explicit TaskToolServer(QString path);
    // Stops accepting, disconnects every client, waits for every one of its threads to end, the
    // tool calls still running included (on the main thread it keeps the events flowing
    // meanwhile, as calls may wait for them), and removes the socket it made.
    ~TaskToolServer();
    TaskToolServer(const TaskToolServer&) = delete;
    TaskToolServer& operator=(const TaskToolServer&) = delete;

    // Listens unless it already does. Throws LauncherError with "Couldn't open the task tools
    // socket", "Task tools socket path is too long" or "Couldn't start the task tools socket".
    // Main thread only.
    void start();

    const QString& path() const { return m_path; }
    // The listening descriptor; -1 until a start has succeeded.
    int listener() const { return m_listener; }

    // "pellora-<pid>.sock" in the private runtime folder; empty when there is no such folder.
    static QString defaultPath();

    static constexpr int kMaxPathBytes = 103;
    static constexpr int kBacklog = 4;
    // Clients served at once; one more is disconnected as soon as it is accepted.
    static constexpr int kMaxConnections = 16;
    // Tool calls running at once; one more is answered with an error result.
    static constexpr int kMaxCalls = 16;

    struct State;  // shared with the server's threads

private:
    const QString m_path;
    int m_listener = -1;
    // The socket made by start(), so that only that one is removed.
    quint64 m_socketDevice = 0, m_socketInode = 0;
    std::unique_ptr<State> m_state;
    std::thread m_acceptThread;
};

}  // namespace pellora
