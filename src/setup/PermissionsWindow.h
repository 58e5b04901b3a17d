#pragma once

#include <QWidget>

#include <memory>

namespace pellora {

class PermissionsView;

// The permissions window: made on the first show and kept when closed ("Later", "Done" or the
// close button); a pass keeps running while it is closed, and the next show shows its progress.
class PermissionsWindow {
public:
    PermissionsWindow();
    ~PermissionsWindow();

    QWidget* window() const { return m_window.get(); }
    PermissionsView* view() const { return m_view; }

    // Builds the window once and brings it to the front.
    void show();

private:
    std::unique_ptr<QWidget> m_window;
    PermissionsView* m_view = nullptr;  // owned by the window
};

}  // namespace pellora
