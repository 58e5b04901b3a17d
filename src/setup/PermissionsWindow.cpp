#include "setup/PermissionsWindow.h"

#include "preferences/PlainWindow.h"
#include "setup/Permissions.h"
#include "setup/PermissionsView.h"

#include <QVBoxLayout>

namespace pellora {

PermissionsWindow::PermissionsWindow() = default;

PermissionsWindow::~PermissionsWindow() = default;

void PermissionsWindow::show() {
    if (!m_window) {
        // The view lives inside the window, which this owns: the callback can't outlive it.
        m_view = new PermissionsView(Permissions::shared(), [this] {
            if (m_window) m_window->close();
        });
        m_window = plain_window::make(QStringLiteral("Pellora Permissions"), m_view->sizeHint(), false);
        auto* layout = new QVBoxLayout(m_window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        // The window takes the view's size, which follows the installed apps.
        layout->setSizeConstraint(QLayout::SetFixedSize);
        layout->addWidget(m_view);
    }
    plain_window::bringToFront(*m_window);
}

}  // namespace pellora
