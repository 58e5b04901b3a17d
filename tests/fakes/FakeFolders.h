#pragma once

#include "platform/Folders.h"

#include <QDir>

namespace pellora::fakes {

// Every folder below one root (normally a test's temporary folder); created on construction.
class FakeFolders final : public platform::Folders {
public:
    explicit FakeFolders(const QString& root)
        : m_root(root) {
        for (const char* sub : {"data", "cache", "config", "run"}) QDir(root).mkpath(sub);
        QFile::setPermissions(root + "/run", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    QString applicationSupport() const override { return m_root + "/data"; }
    QString caches() const override { return m_root + "/cache"; }
    QString config() const override { return m_root + "/config"; }
    QString temporary() const override { return m_root + "/run"; }

private:
    QString m_root;
};

}  // namespace pellora::fakes
