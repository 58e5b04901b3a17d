#pragma once

#include <QWidget>

#include <memory>

namespace pellora {

// The permissions window's owner: the window is made on the first show and kept when closed.
class PermissionsWindow {
public:
    PermissionsWindow();
    ~PermissionsWindow();

    QWidget* window() const { return m_window.get(); }

    // Builds the window once and brings it to the front.
    void show();

private:
    std::unique_ptr<QWidget> m_window;
};

}  // namespace pellora
