#include "preferences/ShortcutRecorder.h"

#include "core/Settings.h"
#include "platform/Platform.h"
#include "preferences/HotKeyChoiceEvent.h"

#include <QGuiApplication>
#include <QKeyEvent>

namespace pellora {

namespace {

constexpr int kEscape = 53;

// Why a combination could not be registered: the desktop's own reason when it has no global hot
// keys at all, else that something else holds it.
QString takenMessage(const HotKeyChoice& choice) {
    const auto& keys = platform::services().hotKey;
    const QString reason = keys ? keys->unavailableReason() : QString();
    if (!reason.isEmpty()) return reason;
    return choice.shown() + QStringLiteral(" is used by another app or the desktop");
}

// The stored hot key doesn't work: both hosts show this under their record control.
QString storedTakenMessage(const HotKeyChoice& choice) {
    const auto& keys = platform::services().hotKey;
    const QString reason = keys ? keys->unavailableReason() : QString();
    if (!reason.isEmpty()) return reason;
    return choice.shown() + QStringLiteral(" is taken by another app or the desktop, so it doesn't open the launcher. "
                                           "Click it and press another shortcut.");
}

}  // namespace

ShortcutRecorder::ShortcutRecorder() : m_title(Settings::shared().hotKey().title) {}

ShortcutRecorder::~ShortcutRecorder() { stopMonitor(); }

QString ShortcutRecorder::needsModifierMessage() { return QStringLiteral("Include Super, Alt or Ctrl"); }

void ShortcutRecorder::setTitle(const QString& title) {
    if (m_title == title) return;
    m_title = title;
    emit changed();
}

void ShortcutRecorder::setRegistered(bool registered) {
    if (registered == m_registered) return;
    m_registered = registered;
    if (registered) m_error.reset();
    else m_error = storedTakenMessage(inEffect());
    emit changed();
}

HotKeyChoice ShortcutRecorder::inEffect() const { return m_standIn.value_or(Settings::shared().hotKey()); }

void ShortcutRecorder::standIn(const HotKeyChoice& key) {
    m_standIn = key;
    m_note = QStringLiteral("%1 is held by the desktop, so %2 opens the launcher. Click it and press another shortcut "
                            "to change it.")
                 .arg(HotKeyChoice::all().front().shown(), key.shown());
    m_title = key.title;
    m_registered = true;
    m_error.reset();
    emit changed();
}

void ShortcutRecorder::begin() {
    m_error.reset();
    m_recording = true;
    emit changed();
    if (suspend) suspend();
    if (!m_recording) return;  // a callback may have ended it already
    stopMonitor();
    qApp->installEventFilter(this);
    m_monitoring = true;
    m_window = QGuiApplication::focusWindow();
    m_focusWatch = connect(qApp, &QGuiApplication::focusWindowChanged, this, [this](QWindow* now) {
        if (m_recording && now != m_window) finish(std::nullopt);
    });
    if (m_window)
        m_visibleWatch = connect(m_window, &QWindow::visibleChanged, this, [this](bool visible) {
            if (m_recording && !visible) finish(std::nullopt);
        });
}

void ShortcutRecorder::stopMonitor() {
    if (m_monitoring) qApp->removeEventFilter(this);
    m_monitoring = false;
    disconnect(m_focusWatch);
    disconnect(m_visibleWatch);
    m_window.clear();
}

void ShortcutRecorder::end() {
    stopMonitor();
    m_recording = false;
}

void ShortcutRecorder::keep(const HotKeyChoice& choice) {
    Settings::shared().setHotKey(choice);
    m_standIn.reset();
    m_note.reset();
    m_error.reset();
    m_registered = true;
}

void ShortcutRecorder::refuse(const HotKeyChoice& target, const HotKeyChoice& previous) {
    if (apply) m_registered = apply(previous);
    m_error = takenMessage(target);
}

void ShortcutRecorder::finish(const std::optional<HotKeyChoice>& choice) {
    end();
    // No choice puts back what was in effect, a stand-in included; only a choice is stored.
    const HotKeyChoice previous = inEffect();
    const HotKeyChoice target = choice.value_or(previous);
    if (apply && apply(target)) {
        if (choice) keep(target);
        m_error.reset();
        m_registered = true;
    } else {
        refuse(target, previous);
    }
    m_title = inEffect().title;
    emit changed();
}

void ShortcutRecorder::reset() {
    end();
    const HotKeyChoice& preset = HotKeyChoice::all().front();
    const HotKeyChoice previous = inEffect();
    if (apply && apply(preset)) {
        keep(preset);
    } else if (const auto key = standInForDefault ? standInForDefault() : std::nullopt) {
        // The user's own key gives way to the default, which a stand-in serves here.
        Settings::shared().setHotKey(preset);
        return standIn(*key);
    } else {
        refuse(preset, previous);
    }
    m_title = inEffect().title;
    emit changed();
}

bool ShortcutRecorder::canReset() const { return Settings::shared().hotKey() != HotKeyChoice::all().front(); }

bool ShortcutRecorder::eventFilter(QObject* watched, QEvent* event) {
    if (!m_recording) return QObject::eventFilter(watched, event);
    if (event->type() == QEvent::ShortcutOverride) {
        // No shortcut of any view fires while a combination is being recorded.
        event->accept();
        return true;
    }
    if (event->type() != QEvent::KeyPress) return QObject::eventFilter(watched, event);
    const auto& press = static_cast<const QKeyEvent&>(*event);
    if (isModifierKey(press)) return true;  // a modifier on its own is not a key press yet
    const RecordedKey key = recordedKey(press);
    if (key.keyCode == std::uint32_t(kEscape)) {
        finish(std::nullopt);
    } else if (const auto choice = hotKeyChoice(key)) {
        finish(choice);
    } else {
        m_error = needsModifierMessage();
        emit changed();
    }
    return true;
}

}  // namespace pellora
