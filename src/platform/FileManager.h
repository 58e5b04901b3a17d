#pragma once

#include <QStringList>

#include <functional>

namespace pellora::platform {

// Showing files and folders to the user in the desktop's file manager. Main thread only; both
// calls return at once and report later, on the main thread, whether anything showed the items.
class FileManager {
public:
    using Done = std::function<void(bool shown)>;

    FileManager() = default;
    FileManager(const FileManager&) = delete;
    FileManager& operator=(const FileManager&) = delete;
    virtual ~FileManager() = default;

    // A window on the folder that holds the items, with the items selected (absolute paths).
    virtual void reveal(const QStringList& paths, Done done = {}) = 0;
    // A window showing the folder's contents (an absolute path).
    virtual void showFolder(const QString& path, Done done = {}) = 0;
};

}  // namespace pellora::platform
