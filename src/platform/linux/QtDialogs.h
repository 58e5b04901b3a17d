#pragma once

#include "platform/Dialogs.h"

namespace pellora::platform::linux_backend {

// Questions as QMessageBox alerts on top of every other window. Without a QApplication (or off
// the main thread) nothing can be shown and every question is answered with no.
class QtDialogs final : public Dialogs {
public:
    bool confirm(const Question& question) override;
    void inform(const Notice& notice) override;
    std::optional<QString> askText(const TextQuestion& question) override;
    QStringList chooseApplications() override;
};

}  // namespace pellora::platform::linux_backend
