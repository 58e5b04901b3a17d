// What the wheel does with each key while it is open: swallow it or pass it on, and what it
// reports to the trigger afterwards.
#include "fakes/ManualScheduler.h"
#include "wheels/WheelKeyTap.h"

#include <gtest/gtest.h>

namespace pellora {
namespace {

TEST(WheelKeyTapTest, DecidesEachKey) {
    struct Case {
        const char* what;
        bool typing;
        platform::CapturedKey key;
        bool swallowed;
        const char* reported;  // "" for nothing
    };
    const QString del = WheelKeyTap::kDeleteText;
    const Case cases[] = {
        {"grave", false, {50, true, false, "`"}, true, "next"},
        {"grave held", false, {50, true, true, "`"}, true, ""},
        {"grave up", false, {50, false, false, "`"}, true, ""},
        {"tab on a list", true, {48, true, false, ""}, true, "next"},
        {"escape", true, {53, true, false, ""}, true, "other"},
        {"escape held", false, {53, true, true, ""}, true, ""},
        {"escape up", false, {53, false, false, ""}, true, ""},
        {"delete on a list", true, {51, true, false, ""}, true, "type \b"},
        {"delete held on a list", true, {51, true, true, ""}, true, "type \b"},
        {"delete up on a list", true, {51, false, false, ""}, true, ""},
        {"delete on a ring", false, {51, true, false, ""}, false, "other"},
        {"delete up on a ring", false, {51, false, false, ""}, false, ""},
        {"letter on a list", true, {38, true, false, "j"}, true, "type j"},
        {"shifted letter", true, {38, true, false, "J"}, true, "type j"},
        {"letter up", true, {38, false, false, "j"}, true, ""},
        {"held letter repeats", true, {38, true, true, "j"}, true, "type j"},
        {"digit", true, {18, true, false, "1"}, true, "type 1"},
        {"space", true, {49, true, false, " "}, true, "type  "},
        {"full stop", true, {47, true, false, "."}, true, "type ."},
        {"hyphen", true, {27, true, false, "-"}, true, "type -"},
        {"accented letter", true, {0xFFFF, true, false, QStringLiteral("é")}, true, "type é"},
        {"comma", true, {43, true, false, ","}, false, "other"},
        {"slash up", true, {44, false, false, "/"}, false, ""},
        {"underscore", true, {27, true, false, "_"}, false, "other"},
        {"a key typing nothing", true, {122, true, false, ""}, false, "other"},
        {"letter on a ring", false, {38, true, false, "j"}, false, "other"},
    };
    fakes::ScopedManualScheduler clock;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WheelKeyTap tap;
        QString reported;
        tap.onNextPage = [&] { reported = "next"; };
        tap.onOther = [&] { reported = "other"; };
        tap.onType = [&](const QString& t) { reported = "type " + (t == del ? QStringLiteral("\b") : t); };
        tap.acceptsTyping = [typing = c.typing] { return typing; };
        EXPECT_EQ(tap.handle(c.key), c.swallowed);
        EXPECT_EQ(reported, "");  // only after the key has been decided
        clock->runDue();
        EXPECT_EQ(reported, QString::fromUtf8(c.reported));
    }
}

}  // namespace
}  // namespace pellora
