/*
 * Makes the window when show() finds none, then brings it to the front; the owner's end deletes
 * it.
 */
#include "preferences/PermissionsWindow.h"

#include "preferences/PlainWindow.h"

namespace pellora {

PermissionsWindow::PermissionsWindow() = default;

PermissionsWindow::~PermissionsWindow() = default;

void PermissionsWindow::show() {
    if (!m_window) m_window = plain_window::make(QStringLiteral("Pellora Permissions"), QSize(520, 560), false);
    plain_window::bringToFront(*m_window);
}

}  // namespace pellora
