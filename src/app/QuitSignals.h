#pragma once

#include <QObject>

#include <functional>

class QSocketNotifier;

namespace pellora {

// SIGTERM (a logout, `systemctl --user stop`, `kill`) and SIGINT (Ctrl+C in a terminal) end the
// app through its own quit path instead of on the spot. The handler only writes a byte to a pipe;
// `quit` runs on the main thread when the event loop reads it. One instance per process.
class QuitSignals : public QObject {
public:
    explicit QuitSignals(std::function<void()> quit, QObject* parent = nullptr);
    ~QuitSignals() override;

private:
    std::function<void()> m_quit;
    QSocketNotifier* m_notifier = nullptr;
};

}  // namespace pellora
