// Which keys the wheel takes while it is open, and what it reports to the trigger afterwards for
// the keys it took and for the ones that went on to the application in front.
#include "fakes/ManualScheduler.h"
#include "wheels/WheelKeyTap.h"

#include <gtest/gtest.h>

namespace pellora {
namespace {

TEST(WheelKeyTapTest, TakesOnlyTheWheelsKeysAndReportsEach) {
    struct Case {
        const char* what;
        bool typing;
        platform::CapturedKey key;  // `taken` is what wants() answers for its press
        bool wanted;
        const char* reported;  // "" for nothing
    };
    const QString del = WheelKeyTap::kDeleteText;
    const Case cases[] = {
        {"key left of 1", false, {50, true, false, "`"}, true, "next"},
        {"key left of 1 on a German layout", false, {50, true, false, ""}, true, "next"},
        {"key left of 1 held", false, {50, true, true, "`"}, true, ""},
        {"key left of 1 up", false, {50, false, false, "`"}, true, ""},
        {"a grave accent elsewhere", false, {24, true, false, "`"}, false, "other"},
        {"tab is the desktop's", true, {48, true, false, ""}, false, "other"},
        {"escape", true, {53, true, false, ""}, true, "other"},
        {"escape held", false, {53, true, true, ""}, true, ""},
        {"escape up", false, {53, false, false, ""}, true, ""},
        {"delete on a list", true, {51, true, false, ""}, true, "type \b"},
        {"delete held on a list", true, {51, true, true, ""}, true, "type \b"},
        {"delete up on a list", true, {51, false, false, ""}, true, ""},
        {"delete on a ring", false, {51, true, false, ""}, false, "other"},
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
        {"underscore", true, {27, true, false, "_"}, false, "other"},
        {"a key typing nothing", true, {118, true, false, ""}, false, "other"},
        {"letter on a ring", false, {38, true, false, "j"}, false, "other"},
        {"a key gone on, held", false, {118, true, true, ""}, false, ""},
    };
    fakes::ScopedManualScheduler clock;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WheelKeyTap tap;
        QString reported;
        tap.onNextPage = [&](bool elsewhere) { reported = elsewhere ? "next, seen elsewhere" : "next"; };
        tap.onOther = [&] { reported = "other"; };
        tap.onType = [&](const QString& t) { reported = "type " + (t == del ? QStringLiteral("\b") : t); };
        tap.acceptsTyping = [typing = c.typing] { return typing; };
        EXPECT_EQ(tap.wants({c.key.macKeyCode, true, false, c.key.characters}), c.wanted);
        auto key = c.key;
        key.taken = c.wanted;
        tap.handle(key);
        EXPECT_EQ(reported, "");  // only after the key event
        clock->runDue();
        EXPECT_EQ(reported, QString::fromUtf8(c.reported));
    }
}

TEST(WheelKeyTapTest, KeysHeldByOthersOrLentToTheWheel) {
    struct Case {
        const char* what;
        bool typing;
        std::optional<std::uint16_t> own;  // the application's hot key lent to the wheel
        platform::CapturedKey key;         // its press, as the capture reports it
        bool wanted;
        const char* reported;
    };
    const Case cases[] = {
        // The desktop holds Alt+`: the press went past, yet it is the wheel's.
        {"key left of 1 held by the desktop", false, {}, {50, true, false, "`", false}, true, "next, seen elsewhere"},
        {"… and held down", false, {}, {50, true, true, "`", false}, true, ""},
        {"own hot key on a list", true, 49, {49, true, false, " "}, true, "type  "},
        {"own hot key on a ring", false, 49, {49, true, false, " "}, true, "other"},
        {"space on a ring, not lent", false, {}, {49, true, false, " ", false}, false, "other"},
    };
    fakes::ScopedManualScheduler clock;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WheelKeyTap tap;
        QString reported;
        tap.ownKey = c.own;
        tap.onNextPage = [&](bool elsewhere) { reported = elsewhere ? "next, seen elsewhere" : "next"; };
        tap.onOther = [&] { reported = "other"; };
        tap.onType = [&](const QString& t) { reported = "type " + t; };
        tap.acceptsTyping = [typing = c.typing] { return typing; };
        EXPECT_EQ(tap.wants({c.key.macKeyCode, true, false, c.key.characters}), c.wanted);
        tap.handle(c.key);
        clock->runDue();
        EXPECT_EQ(reported, QString::fromUtf8(c.reported));
    }
}

TEST(WheelKeyTapTest, AKeyTakenThoughNoLongerWantedClosesTheWheel) {
    // A letter taken while the page was a list, arriving after the page became a ring; or a key
    // that came through a held key's grab.
    fakes::ScopedManualScheduler clock;
    WheelKeyTap tap;
    QString reported;
    tap.onOther = [&] { reported = "other"; };
    tap.onType = [&](const QString& t) { reported = "type " + t; };
    tap.acceptsTyping = [] { return false; };
    tap.handle({38, true, false, "j", true});
    clock->runDue();
    EXPECT_EQ(reported, "other");
}

}  // namespace
}  // namespace pellora
