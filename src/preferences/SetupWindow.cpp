/*
 * Creates a fixed-size setup window on first use, keeps it for later shows, and works with a
 * recorder owned elsewhere that must outlive this object.
 */
#include "preferences/SetupWindow.h"

#include "core/Settings.h"
#include "preferences/PlainWindow.h"
#include "preferences/ShortcutRecorder.h"

namespace pellora {

SetupWindow::SetupWindow(ShortcutRecorder& recorder) : m_recorder(recorder) {}

SetupWindow::~SetupWindow() = default;

void SetupWindow::show() {
    if (!m_window) m_window = plain_window::make(QStringLiteral("Set up Pellora"), QSize(640, 520), false);
    m_recorder.setTitle(Settings::shared().hotKey().title);
    plain_window::bringToFront(*m_window);
}

}  // namespace pellora
