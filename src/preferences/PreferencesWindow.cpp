/*
 * Creates the preferences window lazily and reuses it for every later show. The recorder exists
 * from construction, before any window, so others can use it early. It is also declared before the
 * window and so destroyed after it, which keeps the form's reference to it valid to the end.
 */
#include "preferences/PreferencesWindow.h"

#include "core/Settings.h"
#include "preferences/PlainWindow.h"
#include "preferences/PreferencesView.h"

#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

namespace pellora {

namespace {

constexpr int kWidth = 620;
constexpr int kMinHeight = 560;
constexpr int kHeight = 760;

}  // namespace

PreferencesWindow::PreferencesWindow() : m_recorder(std::make_unique<ShortcutRecorder>()) {}

PreferencesWindow::~PreferencesWindow() = default;

void PreferencesWindow::show() {
    if (!m_window) {
        const QScreen* screen = QGuiApplication::primaryScreen();
        // A 1080 pixel area gives 760, the upper limit; 768 gives 688; 600 would give 520 and is
        // raised to 560.
        const int height = screen ? std::clamp(screen->availableGeometry().height() - 80, kMinHeight, kHeight) : kHeight;
        m_window = plain_window::make(QStringLiteral("Pellora Preferences"), QSize(kWidth, height), true);
        m_window->setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                                 Qt::WindowMaximizeButtonHint);
        m_window->setMinimumSize(kWidth, kMinHeight);
        // Equal minimum and maximum widths leave only the height resizable.
        m_window->setMaximumWidth(kWidth);
        auto* layout = new QVBoxLayout(m_window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        m_view = new PreferencesView(*m_recorder, m_window.get());
        // The callback is looked up at each call, so an empty one is simply skipped.
        m_view->setNotchScaleChanged([this](bool preview) {
            if (onNotchScaleChanged) onNotchScaleChanged(preview);
        });
        layout->addWidget(m_view);
    }
    m_recorder->setTitle(m_recorder->inEffect().title);
    plain_window::bringToFront(*m_window);
}

}  // namespace pellora
