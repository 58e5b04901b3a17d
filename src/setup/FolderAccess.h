#pragma once

#include <QString>
#include <QStringList>

#include <functional>

namespace pellora::FolderAccess {

// The folders whose files the smart wheel converts, in the order every caller walks them.
const QStringList& names();

// Where a folder is: the user's XDG folder for it when one is configured ("xdg-user-dir DESKTOP"),
// else the home folder followed by "/" and the name.
QString path(const QString& name);

// Reads the three folders in the background (reading is what a guarded folder asks consent for)
// and then calls `then` once, on the main thread. Errors are ignored.
void request(std::function<void()> then);

// Whether the folder is there at all (a folder that isn't can't be allowed; it needs making).
bool exists(const QString& name);

// Whether listing the folder succeeds now. No answer is kept: every call asks the file system.
bool allowed(const QString& name);

}  // namespace pellora::FolderAccess
