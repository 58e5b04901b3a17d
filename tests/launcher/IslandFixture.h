#pragma once

#include "core/Settings.h"
#include "dashboard/Track.h"
#include "fakes/FakePointer.h"
#include "fakes/ManualScheduler.h"
#include "launcher/LauncherPanel.h"
#include "platform/Platform.h"
#include "support/TestPlatform.h"

#include <memory>

namespace pellora::testing {

// Platform services over a temporary folder, a manual clock, a fake pointer and one known screen
// (1440 × 900 at the origin, no top panel: a fallback notch of 190 × 24).
class IslandTest : public PlatformTest {
protected:
    void SetUp() override {
        PlatformTest::SetUp();
        m_pointer = std::make_shared<fakes::FakePointer>();
        auto services = platform::services();
        services.pointer = m_pointer;
        platform::install(services);
        setScreens({mainScreen()});
    }
    void TearDown() override {
        m_scheduler.reset();
        PlatformTest::TearDown();
    }

    static ScreenInfo mainScreen() {
        ScreenInfo s;
        s.frame = QRectF(0, 0, 1440, 900);
        s.visibleFrame = s.frame;
        s.isMain = true;
        return s;
    }
    static void setScreens(std::vector<ScreenInfo> screens) {
        LauncherPanel::setScreenSource([screens] { return screens; });
    }
    fakes::ManualScheduler& clock() { return **m_scheduler; }
    void advance(double s) { clock().advanceSeconds(s); }

    std::unique_ptr<fakes::ScopedManualScheduler> m_scheduler = std::make_unique<fakes::ScopedManualScheduler>();
    std::shared_ptr<fakes::FakePointer> m_pointer;
};

// A song as the player would publish it.
inline Track song(bool playing) {
    Track t;
    t.title = "Song";
    t.artist = "Artist";
    t.playing = playing;
    return t;
}

}  // namespace pellora::testing
