#pragma once

#include "assistant/Action.h"
#include "dashboard/DashboardState.h"
#include "launcher/NotchMode.h"

#include <QObject>
#include <QSizeF>
#include <QString>

#include <functional>
#include <vector>

namespace pellora {

// The observable state of the notch panel: everything the island shows. One per panel, for the
// life of the process; main thread only. Every setter notifies only on a real change. The part
// the dashboard reads (library, notch, scale, onSearch, onOpenSettings) is its DashboardState.
class LauncherModel : public DashboardState {
    Q_OBJECT

public:
    // Reads Settings::notchScale once.
    explicit LauncherModel(QObject* parent = nullptr);

    NotchMode mode() const { return m_mode; }
    const QString& text() const { return m_text; }
    const QString& status() const { return m_status; }
    bool isError() const { return m_isError; }
    const std::vector<Exchange>& thread() const { return m_thread; }
    bool busy() const { return m_busy; }
    bool expanded() const { return m_expanded; }
    bool peek() const { return m_peek; }

    void setMode(NotchMode v);
    void setText(const QString& v);
    void setStatus(const QString& v);
    void setIsError(bool v);
    void setThread(std::vector<Exchange> v);
    void appendExchange(Exchange e);
    void setBusy(bool v);
    void setExpanded(bool v);
    void setPeek(bool v);

    // Set once by the application's start-up; callers do nothing when one is not set.
    std::function<void(const QString&)> onSubmit;
    std::function<void()> onDismiss;
    std::function<void()> onOpenChat;
    // The "Help" of the error that says the assistant isn't set up.
    std::function<void()> onHelp;

    // The height of the island's open content in design points (before `scale`), written by the
    // island view whenever it measures its content.
    double contentHeight = 0;
    // The panel was last opened fresh by the hover trigger, a drag or an approval request.
    bool openedByHover = false;

signals:
    void modeChanged();
    void textChanged();
    void statusChanged();
    void isErrorChanged();
    void threadChanged();
    void busyChanged();
    void expandedChanged();
    void peekChanged();

private:
    NotchMode m_mode = NotchMode::launcher;
    QString m_text;
    QString m_status;
    bool m_isError = false;
    std::vector<Exchange> m_thread;
    bool m_busy = false;
    bool m_expanded = false;
    bool m_peek = false;
};

}  // namespace pellora
