#pragma once

#include "platform/FileSelection.h"
#include "platform/RunningApps.h"

#include <QByteArray>

#include <memory>

namespace pellora::platform::linux_backend {

// The files picked in an XDG desktop's file manager. Linux file managers show their selection to
// no other program, so the files the user last copied stand in for it: the clipboard's file list
// ("x-special/gnome-copied-files", else "text/uri-list"), read on an X connection of its own. A
// file manager is an application whose desktop entry lists the "FileManager" category.
class XdgFileSelection final : public FileSelection {
public:
    explicit XdgFileSelection(std::shared_ptr<RunningApps> runningApps);

    bool isFileManagerFrontmost() override;
    std::vector<QUrl> files() override;

    // The local files of a clipboard list in either form; comments, blank lines, the leading
    // "copy" or "cut" line and addresses of other schemes are left out.
    static std::vector<QUrl> parseFileList(const QByteArray& data);

private:
    std::shared_ptr<RunningApps> m_runningApps;
};

}  // namespace pellora::platform::linux_backend
