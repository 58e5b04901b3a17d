#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

namespace pellora {

class AppDelegate;

// Diagnostics for tests driving the real program: with PELLORA_STATE_FILE set, the island's state,
// the task panel's, the wheel's, the toast's and the status item's tooltip are written to that
// file (JSON, replaced atomically) whenever they change. Off unless the variable is set.
class StateReport : public QObject {
    Q_OBJECT
public:
    // nullptr when the variable is not set.
    static StateReport* startIfAsked(AppDelegate& app);

    QByteArray snapshot() const;

private:
    StateReport(AppDelegate& app, QString path);
    void write();

    AppDelegate& m_app;
    QString m_path;
    QByteArray m_last;
    QTimer m_poll;
};

}  // namespace pellora
