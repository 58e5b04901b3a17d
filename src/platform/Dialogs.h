#pragma once

#include <QString>

namespace pellora::platform {

// Modal questions put to the user, such as whether a command may run.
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

    Dialogs() = default;
    Dialogs(const Dialogs&) = delete;
    Dialogs& operator=(const Dialogs&) = delete;
    virtual ~Dialogs() = default;

    // Brings the application to the front and asks modally; main thread only. True only when the
    // user chose the confirming button; false when no dialog can be shown on this system (so
    // nothing that waits on the answer goes ahead).
    virtual bool confirm(const Question& question) = 0;
};

}  // namespace pellora::platform
