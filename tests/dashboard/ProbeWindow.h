#pragma once

#include <QString>
#include <QStringList>

namespace pellora::testing {

// A top-level window on the test X server that claims to belong to a process (_NET_WM_PID), as a
// browser's window does; the window manager manages it before the constructor returns.
class ProbeWindow {
public:
    // `windowClass`: its WM_CLASS instance and class; none when empty.
    ProbeWindow(qint64 pid, const QString& title, const QStringList& windowClass = {});
    ~ProbeWindow();
    ProbeWindow(const ProbeWindow&) = delete;
    ProbeWindow& operator=(const ProbeWindow&) = delete;

    void setTitle(const QString& title);

private:
    bool managed();

    void* m_display = nullptr;  // Display*
    unsigned long m_window = 0;
};

}  // namespace pellora::testing
