#pragma once

#include "core/HotKeyChoice.h"

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWindow>

#include <functional>
#include <optional>

namespace pellora {

// Records a new launcher hot key for the preferences and the setup guide; the one instance is
// made by the application, which supplies `apply` and `suspend`. Main thread only.
//
// While recording, every key press of the application is taken before any view sees it. Recording
// also ends when the window it began in loses the keyboard or goes away, so that a key pressed
// later somewhere else never becomes the hot key by accident.
class ShortcutRecorder : public QObject {
    Q_OBJECT
public:
    // `title` starts as the stored hot key's title.
    ShortcutRecorder();
    ~ShortcutRecorder() override;

    bool recording() const { return m_recording; }
    // The stored form, with the Mac glyphs ("⌥ Space"); shown to the user through
    // HotKeyChoice::shownTitle.
    const QString& title() const { return m_title; }
    void setTitle(const QString& title);
    // The message the hosts show under the record control.
    const std::optional<QString>& error() const { return m_error; }
    // Whether the stored hot key holds its combination. The application says when its
    // registration failed; until another is recorded, `error` then says it's taken and what to do.
    bool registered() const { return m_registered; }
    void setRegistered(bool registered);

    // The combination that opens the launcher now: the stored one, or the stand-in registered in
    // its place while the desktop holds the stored default. Not stored: the user's choice stays
    // theirs, and the default is tried again at the next start.
    HotKeyChoice inEffect() const;
    // The application registered `key` in place of the stored default, which the desktop holds; the
    // note says so under the record control until another combination is recorded.
    void standIn(const HotKeyChoice& key);
    const std::optional<QString>& note() const { return m_note; }

    // Registers the given combination in place of the current one; true on success.
    std::function<bool(const HotKeyChoice&)> apply;
    // Unregisters the current hot key, so that its combination reaches the recorder.
    std::function<void()> suspend;
    // Where the desktop holds the default: registers the first free key that stands in for it and
    // answers it; nullopt when none could be.
    std::function<std::optional<HotKeyChoice>()> standInForDefault;

    // Starts recording: the launcher's hot key is suspended meanwhile.
    void begin();
    // Ends recording with the given choice, or the stored hot key again; a choice that cannot be
    // registered leaves the stored one in place and says so in `error`.
    void finish(const std::optional<HotKeyChoice>& choice);
    // "Reset": ends recording with the default, or, where the desktop holds it, with what stands
    // in for it, as at start. Only where neither can be registered, the key in effect stays and
    // `error` says the default is taken.
    void reset();
    // Whether "Reset" has anything to do: a key of the user's own is stored (a stand-in isn't).
    bool canReset() const;

    static QString needsModifierMessage();

signals:
    void changed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void stopMonitor();
    void end();
    // `choice` is registered: it is stored and any stand-in ends.
    void keep(const HotKeyChoice& choice);
    // `target` was refused: `previous` is registered again, and the refusal said.
    void refuse(const HotKeyChoice& target, const HotKeyChoice& previous);

    bool m_recording = false;
    bool m_registered = true;
    QString m_title;
    std::optional<QString> m_error;
    std::optional<HotKeyChoice> m_standIn;
    std::optional<QString> m_note;
    // The key monitor and what ends recording besides a key.
    bool m_monitoring = false;
    QPointer<QWindow> m_window;
    QMetaObject::Connection m_focusWatch;
    QMetaObject::Connection m_visibleWatch;
};

}  // namespace pellora
