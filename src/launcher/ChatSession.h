#pragma once

#include "assistant/Action.h"
#include "launcher/AssistantServices.h"

#include <QObject>
#include <QString>

#include <optional>
#include <vector>

namespace pellora {

// The chat window's conversation: each message takes the launcher's road through the assistant,
// but every outcome becomes an answer in this thread; phrases are never replayed or learned and
// nothing is logged. Main thread only.
class ChatSession : public QObject {
    Q_OBJECT
public:
    explicit ChatSession(AssistantServices services = AssistantServices::system(), QObject* parent = nullptr);

    const std::vector<Exchange>& thread() const { return m_thread; }
    const QString& input() const { return m_input; }
    bool busy() const { return m_busy; }
    const std::optional<QString>& error() const { return m_error; }

    void setThread(std::vector<Exchange> thread);
    void setInput(const QString& input);
    void setError(std::optional<QString> error);

    // Sends `input`: nothing when the text after a mode prefix is empty or a message is in flight.
    // The outcome arrives later on the main thread (at once when the services answer at once).
    void send();

    void setServices(AssistantServices services) { m_services = std::move(services); }

signals:
    void threadChanged();
    void inputChanged();
    void busyChanged();
    void errorChanged();

private:
    void setBusy(bool busy);
    void answered(const QString& question, const QString& answer);
    void failed(const QString& question, const std::exception_ptr& error);
    void runSearch(const QString& question, const QString& rest, const std::vector<Exchange>& history);
    void handleReply(const QString& question, const QString& rest, AssistantMode mode, const ModelReply& reply);

    AssistantServices m_services;
    std::vector<Exchange> m_thread;
    QString m_input;
    bool m_busy = false;
    std::optional<QString> m_error;
};

}  // namespace pellora
