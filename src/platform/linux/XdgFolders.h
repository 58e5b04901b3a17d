#pragma once

#include "platform/Folders.h"

namespace pellora::platform::linux_backend {

// The XDG base folders of the current user, read from the environment at construction.
class XdgFolders final : public Folders {
public:
    XdgFolders();

    QString applicationSupport() const override { return m_data; }
    QString caches() const override { return m_cache; }
    QString config() const override { return m_config; }
    QString temporary() const override { return m_temp; }

private:
    QString m_data, m_cache, m_config, m_temp;
};

// $XDG_DATA_HOME when it is an absolute path, else ~/.local/share.
QString dataHome();

// A folder only this user can enter: $XDG_RUNTIME_DIR when it is ours and private, else
// "<tmp>/pellora-<uid>" created 0700 (refused when it exists with another owner or wider mode).
// Empty when neither can be had.
QString privateRuntimeFolder();

}  // namespace pellora::platform::linux_backend
