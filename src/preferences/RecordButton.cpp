/*
 * Mirrors the recorder's state in a button: clicks only call begin or finish, and the recorder's
 * changed signal then drives refresh, which sets text and pressed look.
 */
#include "preferences/RecordButton.h"

#include "preferences/ShortcutRecorder.h"

namespace pellora {

RecordButton::RecordButton(ShortcutRecorder& recorder, QWidget* parent) : QPushButton(parent), m_recorder(recorder) {
    setMinimumWidth(120);
    setAutoDefault(false);
    setCheckable(true);  // shown pressed while recording
    setAccessibleDescription(QStringLiteral("The shortcut that opens the launcher"));
    // Listens to clicked, not toggled, because refresh calls setChecked, which emits toggled and
    // would start or end a recording again.
    connect(this, &QPushButton::clicked, this, [this] {
        if (m_recorder.recording()) m_recorder.finish(std::nullopt);
        else m_recorder.begin();
    });
    connect(&m_recorder, &ShortcutRecorder::changed, this, &RecordButton::refresh);
    refresh();
}

QString RecordButton::prompt() { return QStringLiteral("Press a shortcut\u2026 (Esc cancels)"); }

void RecordButton::refresh() {
    setText(m_recorder.recording() ? prompt() : HotKeyChoice::shownTitle(m_recorder.title()));
    setChecked(m_recorder.recording());
}

}  // namespace pellora
