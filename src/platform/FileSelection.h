#pragma once

#include <QUrl>

#include <vector>

namespace pellora::platform {

// The files the user picked in the desktop's file manager, for the smart wheel: whether a file
// manager is the application in front, and which files.
class FileSelection {
public:
    FileSelection() = default;
    FileSelection(const FileSelection&) = delete;
    FileSelection& operator=(const FileSelection&) = delete;
    virtual ~FileSelection() = default;

    // Whether the application in front is a file manager. Any thread; telling may take reading
    // the desktop's applications: call it off the main thread.
    virtual bool isFileManagerFrontmost() = 0;
    // The files, in order; empty when there are none or they can't be read. May wait up to about
    // a second for another program: call it off the main thread.
    virtual std::vector<QUrl> files() = 0;
};

}  // namespace pellora::platform
