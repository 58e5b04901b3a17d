#include "setup/SetupWindow.h"

#include "core/Settings.h"
#include "preferences/PlainWindow.h"
#include "preferences/ShortcutRecorder.h"

#include <QPointer>
#include <QVBoxLayout>

namespace pellora {

SetupWindow::SetupWindow(ShortcutRecorder& recorder, SetupLookups lookups)
    : m_recorder(recorder), m_lookups(std::move(lookups)) {}

SetupWindow::~SetupWindow() = default;

void SetupWindow::show() {
    if (!m_window) {
        m_window = plain_window::make(QStringLiteral("Set up Pellora"),
                                      QSize(SetupWizardView::kWidth, SetupWizardView::kHeight), false);
        QPointer<QWidget> window(m_window.get());
        // Finishing only hides the window: the guide keeps its step and state for the next show.
        m_view = new SetupWizardView(
            m_recorder,
            [window] {
                if (window) window->close();
            },
            m_lookups, m_wheel);
        QObject::connect(m_view, &SetupWizardView::failureCleared, m_view, [this] {
            if (onFailureCleared) onFailureCleared();
        });
        auto* layout = new QVBoxLayout(m_window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(m_view);
    }
    m_recorder.setTitle(m_recorder.inEffect().title);
    plain_window::bringToFront(*m_window);
}

void SetupWindow::show(SetupStep step) {
    show();
    m_view->go(step);
}

}  // namespace pellora
