#include "dashboard/DashboardState.h"

namespace pellora {

void DashboardState::setLibrary(bool v) {
    if (m_library == v) return;
    m_library = v;
    emit libraryChanged();
}

void DashboardState::setNotch(QSizeF v) {
    if (m_notch == v) return;
    m_notch = v;
    emit notchChanged();
}

void DashboardState::setScale(double v) {
    if (m_scale == v) return;
    m_scale = v;
    emit scaleChanged();
}

}  // namespace pellora
