#pragma once

#include "platform/LoginItem.h"

#include <QString>

namespace pellora::platform::linux_backend {

// Starting at login through an XDG autostart entry, "dev.corvane.pellora.desktop" in the user's
// autostart folder, naming this executable.
class XdgAutostart final : public LoginItem {
public:
    // `executable` empty: the running program's path, read when the entry is written.
    explicit XdgAutostart(QString autostartFolder, QString executable = {});

    bool isEnabled() const override;
    bool setEnabled(bool enabled) override;

    QString entryPath() const;

    // The program path as one argument of an entry's Exec key (quoted and escaped as the desktop
    // entry rules ask); empty for a path no entry can hold.
    static QString execArgument(const QString& path);

private:
    QString m_folder;
    QString m_executable;
};

}  // namespace pellora::platform::linux_backend
