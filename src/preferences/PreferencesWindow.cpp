#include "preferences/PreferencesWindow.h"

#include "core/Settings.h"
#include "preferences/PlainWindow.h"

namespace pellora {

PreferencesWindow::PreferencesWindow() : m_recorder(std::make_unique<ShortcutRecorder>()) {}

PreferencesWindow::~PreferencesWindow() = default;

void PreferencesWindow::show() {
    if (!m_window) m_window = plain_window::make(QStringLiteral("Pellora Preferences"), QSize(520, 620), true);
    m_recorder->setTitle(Settings::shared().hotKey().title);
    plain_window::bringToFront(*m_window);
}

}  // namespace pellora
