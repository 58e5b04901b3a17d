// What waits for the app to be idle runs once the process has rested a moment, never while it
// works, and at the latest a while after it was asked for; the process's processor time is a
// clock of the test's own.
#include "core/Idle.h"

#include "fakes/ManualScheduler.h"

#include <QObject>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

namespace pellora {
namespace {

using namespace std::chrono_literals;

TEST(IdleTest, RunsOnceTheProcessHasRested) {
    struct Case {
        const char* what;
        std::vector<std::chrono::milliseconds> used;  // the processor time used in each half second
        std::chrono::milliseconds ranAt;              // when the task ran
    };
    const auto busy = [](int spans, std::chrono::milliseconds each) { return std::vector(std::size_t(spans), each); };
    const Case cases[] = {
        {"quiet from the start", {}, 500ms},
        {"a trickle is quiet", busy(10, 9ms), 500ms},
        {"busy for a second and a half", busy(3, 40ms), 2000ms},
        {"busy while the machine is loaded: a little in each span", busy(4, 12ms), 2500ms},
        {"never resting", busy(100, 300ms), 10000ms},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fakes::ScopedManualScheduler scheduler;
        auto used = std::make_shared<std::chrono::microseconds>(0);
        const auto start = scheduler->now();
        std::optional<std::chrono::milliseconds> ranAt;
        QObject context;
        idle::whenIdle(&context, [&] { ranAt = std::chrono::duration_cast<std::chrono::milliseconds>(scheduler->now() - start); },
                       [used] { return *used; });
        for (std::size_t i = 0; i < 100 && !ranAt; ++i) {
            *used += i < c.used.size() ? c.used[i] : 0ms;
            scheduler->advance(500ms);
        }
        EXPECT_EQ(ranAt, c.ranAt);
        scheduler->advance(20s);  // once only
        EXPECT_EQ(scheduler->pending(&context), 0u);
    }
}

TEST(IdleTest, NothingRunsForAContextThatIsGone) {
    fakes::ScopedManualScheduler scheduler;
    bool ran = false;
    {
        QObject context;
        idle::whenIdle(&context, [&] { ran = true; }, [] { return 0us; });
        scheduler->advance(300ms);
    }
    scheduler->advance(20s);
    EXPECT_FALSE(ran);
}

}  // namespace
}  // namespace pellora
