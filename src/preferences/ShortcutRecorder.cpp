#include "preferences/ShortcutRecorder.h"

#include "core/Settings.h"

namespace pellora {

ShortcutRecorder::ShortcutRecorder() : m_title(Settings::shared().hotKey().title) {}

void ShortcutRecorder::setTitle(const QString& title) {
    if (m_title == title) return;
    m_title = title;
    emit changed();
}

void ShortcutRecorder::begin() {
    m_error.reset();
    m_recording = true;
    emit changed();
    if (suspend) suspend();
}

void ShortcutRecorder::finish(const std::optional<HotKeyChoice>& choice) {
    m_recording = false;
    auto& settings = Settings::shared();
    const HotKeyChoice target = choice.value_or(settings.hotKey());
    if (apply && apply(target)) {
        settings.setHotKey(target);
        m_error.reset();
    } else {
        if (apply) apply(settings.hotKey());
        m_error = target.title + QStringLiteral(" is used by another app or macOS");
    }
    m_title = settings.hotKey().title;
    emit changed();
}

}  // namespace pellora
