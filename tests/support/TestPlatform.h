#pragma once

#include "fakes/FakeFolders.h"
#include "fakes/FakeSecretStore.h"
#include "platform/Platform.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace pellora::testing {

// A fixture that installs fresh platform services over a temporary folder for each test: the real
// defaults file backend, a fake keyring and fake folders. Shared instances are reset around it.
class PlatformTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Replaces the defaults with a new store over the same file (as a restart would).
    void reopenDefaults();
    QString defaultsFile() const;

    QTemporaryDir m_dir;
    std::shared_ptr<fakes::FakeSecretStore> m_secrets;
    std::shared_ptr<fakes::FakeFolders> m_folders;
    std::shared_ptr<platform::UserDefaults> m_defaults;
};

// Drops every shared instance, so that the next use picks up the installed services.
void resetSharedInstances();

// Runs the Qt event loop until `done` is true or `timeoutMs` passes; returns `done`.
bool waitUntil(const std::function<bool()>& done, int timeoutMs = 5000);

}  // namespace pellora::testing
