#pragma once

#include "assistant/LauncherError.h"
#include "fakes/FakeAccessibility.h"
#include "fakes/FakeRunningApps.h"
#include "fakes/FakeScreenCapture.h"
#include "fakes/FakeSyntheticInput.h"
#include "support/TestPlatform.h"
#include "tasks/MacControl.h"

#include <gtest/gtest.h>

#include <ostream>

// Readable QStrings in failure messages.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace pellora::testing {

// Fake accessibility, input, running apps and screen installed over the platform test; pauses are
// recorded as "wait N" lines in the same log as the input events instead of being slept.
class MacControlTest : public PlatformTest {
protected:
    void SetUp() override {
        PlatformTest::SetUp();
        log = std::make_shared<QStringList>();
        ax = std::make_shared<fakes::FakeAccessibility>();
        input = std::make_shared<fakes::FakeSyntheticInput>(log);
        apps = std::make_shared<fakes::FakeRunningApps>();
        screen = std::make_shared<fakes::FakeScreenCapture>();
        auto s = platform::services();
        s.accessibility = ax;
        s.input = input;
        s.runningApps = apps;
        s.screenCapture = screen;
        platform::install(s);
        MacControl::setPause([log = log](int ms) { log->append(QStringLiteral("wait %1").arg(ms)); });
    }

    // The error text a call throws; empty when it doesn't throw.
    template <typename F>
    static QString errorOf(F&& f) {
        try {
            f();
        } catch (const LauncherError& e) {
            return e.payload();
        }
        return {};
    }

    // Adds a running application and returns its element.
    std::shared_ptr<fakes::FakeElement> addApp(qint64 pid, const QString& name, const QString& bundleID = {}) {
        apps->apps.push_back({pid, name, bundleID, {}, true});
        auto app = std::make_shared<fakes::FakeElement>();
        app->values[QStringLiteral("AXRole")] = QStringLiteral("AXApplication");
        app->writable << QStringLiteral("AXManualAccessibility");
        ax->apps[pid] = app;
        return app;
    }

    // Gives the application a focused window with the title and returns the window.
    static std::shared_ptr<fakes::FakeElement> addWindow(const std::shared_ptr<fakes::FakeElement>& app, const QString& title) {
        auto window = fakes::fakeElement(QStringLiteral("AXWindow"), title);
        app->values[QStringLiteral("AXFocusedWindow")] = platform::AXElementRef(window);
        auto& list = app->values[QStringLiteral("AXWindows")];
        if (!std::holds_alternative<std::vector<platform::AXElementRef>>(list)) list = std::vector<platform::AXElementRef>{};
        std::get<std::vector<platform::AXElementRef>>(list).push_back(window);
        return window;
    }

    std::shared_ptr<QStringList> log;
    std::shared_ptr<fakes::FakeAccessibility> ax;
    std::shared_ptr<fakes::FakeSyntheticInput> input;
    std::shared_ptr<fakes::FakeRunningApps> apps;
    std::shared_ptr<fakes::FakeScreenCapture> screen;
};

}  // namespace pellora::testing
