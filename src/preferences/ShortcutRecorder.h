#pragma once

#include "core/HotKeyChoice.h"

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace pellora {

// Records a new launcher hot key for the preferences and the setup guide; the one instance is
// made by the application, which supplies `apply` and `suspend`. Main thread only.
class ShortcutRecorder : public QObject {
    Q_OBJECT
public:
    // `title` starts as the stored hot key's title.
    ShortcutRecorder();

    bool recording() const { return m_recording; }
    const QString& title() const { return m_title; }
    void setTitle(const QString& title);
    const std::optional<QString>& error() const { return m_error; }

    // Registers the given combination in place of the current one; true on success.
    std::function<bool(const HotKeyChoice&)> apply;
    // Unregisters the current hot key, so that its combination reaches the recorder.
    std::function<void()> suspend;

    // Starts recording: the launcher's hot key is suspended meanwhile.
    void begin();
    // Ends recording with the given choice, or the stored hot key again; a choice that cannot be
    // registered leaves the stored one in place and says so in `error`.
    void finish(const std::optional<HotKeyChoice>& choice);

signals:
    void changed();

private:
    bool m_recording = false;
    QString m_title;
    std::optional<QString> m_error;
};

}  // namespace pellora
