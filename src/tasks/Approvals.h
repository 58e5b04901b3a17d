#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QUuid>

#include <deque>
#include <functional>
#include <optional>

namespace pellora {

// The one application-wide queue of questions put to the user while a task runs. The notch shows
// the head request as a card; the answer resumes whoever asked. All state belongs to the main
// thread; askAndWait may be called from any other thread.
class Approvals : public QObject {
    Q_OBJECT
public:
    struct Request {
        QUuid id;
        QString context;   // the current run's title, or "Task"
        QString question;  // as the asker gave it
        QString detail;    // trimmed, may be empty
        std::optional<QString> app;        // trimmed, never empty when present
        std::optional<QString> recipient;  // trimmed, never empty when present
        std::optional<QString> message;    // trimmed, never empty when present
        QString allow;                     // the allowing button's label
        std::function<void(bool)> reply;   // called exactly once, by answer()
    };

    // Made on first use; lives on the main thread.
    static Approvals& shared();
    // Declines whatever is still queued, then drops the instance (tests).
    static void resetShared();

    // Queues a request; `reply` gets the answer later, on the main thread. The first request in an
    // empty queue plays "Glass" and calls onShow. Main thread only.
    void ask(const QString& question, const QString& detail, const std::optional<QString>& app,
             const std::optional<QString>& recipient, const std::optional<QString>& message, const QString& allow,
             std::function<void(bool)> reply);

    // ask() on Approvals::shared() from a worker thread, blocking until the user (or declineAll)
    // answers; true when allowed. There is no time-out. On the main thread it waits in a local
    // event loop.
    static bool askAndWait(const QString& question, const QString& detail, const std::optional<QString>& app,
                           const std::optional<QString>& recipient, const std::optional<QString>& message,
                           const QString& allow);

    // Answers the head request; nothing on an empty queue. Main thread only.
    void answer(bool allowed);
    // Declines every queued request, head first; onEmpty once at the end. Main thread only.
    void declineAll();
    // At quit: declines every queued request and, from now on, every new one as it comes, so that
    // no tool call is left waiting for an answer nobody can give. Main thread only.
    void close();

    const std::deque<Request>& queue() const { return m_queue; }
    const Request* current() const { return m_queue.empty() ? nullptr : &m_queue.front(); }
    // The moment of the latest allowing answer of any request; the distant past at start.
    const QDateTime& lastAllowed() const { return m_lastAllowed; }

    // Set by the application shell at start-up.
    std::function<void()> onShow;
    std::function<void()> onEmpty;

    static QDateTime distantPast();

signals:
    // After every change of the queue.
    void queueChanged();

private:
    Approvals();
    ~Approvals() override;

    std::deque<Request> m_queue;
    QDateTime m_lastAllowed;
    bool m_closed = false;
};

}  // namespace pellora
