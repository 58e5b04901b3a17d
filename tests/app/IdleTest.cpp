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
        std::vector<std::chrono::microseconds> used;  // the processor time used in each 100 ms
        std::chrono::milliseconds ranAt;               // when the task ran
    };
    const auto busy = [](int checks, std::chrono::microseconds each) { return std::vector(std::size_t(checks), each); };
    const auto then = [](std::vector<std::chrono::microseconds> a, const std::vector<std::chrono::microseconds>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    const Case cases[] = {
        {"quiet from the first check", {}, 400ms},
        {"a trickle is quiet", busy(10, 1500us), 400ms},
        {"busy for a second", busy(10, 30ms), 1400ms},
        {"one busy check starts the quiet time over", then(busy(3, 0us), busy(1, 5ms)), 800ms},
        {"never resting", busy(200, 50ms), 10000ms},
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
        for (std::size_t i = 0; i < 200 && !ranAt; ++i) {
            *used += i < c.used.size() ? c.used[i] : 0us;
            scheduler->advance(100ms);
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
        scheduler->advance(200ms);
    }
    scheduler->advance(20s);
    EXPECT_FALSE(ran);
}

}  // namespace
}  // namespace pellora
