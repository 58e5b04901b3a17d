#pragma once

#include <QSize>
#include <QString>
#include <QStringList>

#include <optional>

namespace pellora::platform {

// Modal questions put to the user, such as whether a command may run. As one closes, the window
// of the application that had the keyboard when it was asked gets it back, if it still shows.
class Dialogs {
public:
    enum class Style { informational, warning };

    // A question with a confirming button (the default) and a cancelling one. The detail is shown
    // as plain text, exactly as given.
    struct Question {
        Style style = Style::informational;
        QString message;
        QString detail;
        QString confirmTitle;
        QString cancelTitle;
    };

    // A notice with one "OK" button.
    struct Notice {
        Style style = Style::informational;
        QString message;
        QString detail;
    };

    // A question with a one-line text field under the detail.
    struct TextQuestion {
        QString message;
        QString detail;
        QString text;            // the field's text at first
        bool secret = false;     // the field hides what is typed
        QSize fieldSize{240, 24};
        QString confirmTitle;
        QString cancelTitle;
    };

    Dialogs() = default;
    Dialogs(const Dialogs&) = delete;
    Dialogs& operator=(const Dialogs&) = delete;
    virtual ~Dialogs() = default;

    // Brings the application to the front and asks modally; main thread only. True only when the
    // user chose the confirming button; false when no dialog can be shown on this system (so
    // nothing that waits on the answer goes ahead).
    virtual bool confirm(const Question& question) = 0;
    // Brings the application to the front and shows the notice modally; main thread only. Nothing
    // happens where no dialog can be shown.
    virtual void inform(const Notice& notice) = 0;
    // Brings the application to the front and asks modally; main thread only. The field's text
    // when the user chose the confirming button; nullopt when cancelled or when no dialog can be
    // shown.
    virtual std::optional<QString> askText(const TextQuestion& question) = 0;
    // Lists the installed applications by name and icon and lets the user pick some; main thread
    // only. The chosen applications' desktop entries (file paths) in the list's order; empty when
    // cancelled or where no dialog can be shown.
    virtual QStringList chooseApplications() = 0;
};

}  // namespace pellora::platform
