#pragma once

#include "fakes/FakeAccessibility.h"
#include "fakes/FakePrivacy.h"
#include "fakes/FakeWorkspace.h"
#include "fakes/ManualScheduler.h"
#include "platform/Platform.h"
#include "setup/Permissions.h"
#include "support/ScopedEnv.h"
#include "support/TestPlatform.h"
#include "wheels/WheelStore.h"

#include <QDir>

#include <memory>

namespace pellora::testing {

[[maybe_unused]] inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

// Platform services over a temporary folder with fake accessibility, automation consent and
// workspace, a home folder of the test's own and a manual clock.
class SetupTest : public PlatformTest {
protected:
    void SetUp() override {
        PlatformTest::SetUp();
        auto services = platform::services();
        services.accessibility = ax;
        services.privacy = privacy;
        services.workspace = workspace;
        platform::install(services);
        ax->trusted = false;
        home = m_dir.filePath("home");
        QDir().mkpath(home);
        m_env.push_back(std::make_unique<ScopedEnv>("HOME", home.toUtf8()));
        m_env.push_back(std::make_unique<ScopedEnv>("XDG_CONFIG_HOME", (home + "/.config").toUtf8()));
        Permissions::resetShared();
        WheelStore::resetShared();
    }
    void TearDown() override {
        // Questions still under way end before the next test's services come.
        privacy->releaseAll();
        waitUntil([&] { return privacy->waiting() == 0; });
        Permissions::resetShared();
        WheelStore::resetShared();
        m_scheduler.reset();
        m_env.clear();
        PlatformTest::TearDown();
    }

    fakes::ManualScheduler& clock() { return **m_scheduler; }
    // Moves the clock and lets the answers of background work reach the main thread.
    void advance(double s) {
        clock().advanceSeconds(s);
        settle();
    }
    static void settle() { waitUntil([] { return false; }, 30); }
    // Moves the clock in small steps until `done`, letting background answers in between.
    bool runUntil(const std::function<bool()>& done, double limit = 30) {
        for (double t = 0; t <= limit; t += 0.25) {
            if (waitUntil(done, 20)) return true;
            clock().advanceSeconds(0.25);
        }
        return false;
    }

    // A folder of the home.
    void makeFolder(const QString& name) { QDir().mkpath(home + '/' + name); }

    QString home;
    std::shared_ptr<fakes::FakeAccessibility> ax = std::make_shared<fakes::FakeAccessibility>();
    std::shared_ptr<fakes::FakePrivacy> privacy = std::make_shared<fakes::FakePrivacy>();
    std::shared_ptr<fakes::FakeWorkspace> workspace = std::make_shared<fakes::FakeWorkspace>();
    std::unique_ptr<fakes::ScopedManualScheduler> m_scheduler = std::make_unique<fakes::ScopedManualScheduler>();

private:
    std::vector<std::unique_ptr<ScopedEnv>> m_env;
};

}  // namespace pellora::testing
