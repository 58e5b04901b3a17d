#include "assistant/Action.h"
#include "assistant/LauncherError.h"

#include <gtest/gtest.h>

namespace pellora {
namespace {

std::optional<ModelReply> decode(const char* json) {
    try {
        return ModelReply::decode(QByteArray(json));
    } catch (const json::DecodeError&) {
        return std::nullopt;
    }
}

TEST(ReplyModelTest, DocumentsThatFailAsAWhole) {
    const char* failing[] = {
        R"([])",
        R"("text")",
        R"({"actions":[{"type":"open_url","url":"https://a"},{"type":"open_tab"}]})",
        R"({"actions":[{"type":"OPEN_URL"}]})",
        R"({"actions":[{"url":"https://a"}]})",
        R"({"actions":[{"type":null}]})",
        R"({"actions":[{"type":"run_command","risky":"true"}]})",
        R"({"actions":[{"type":"run_shortcut","ports":[8080,"22"]}]})",
        R"({"actions":[{"type":"run_shortcut","ports":[8080.5]}]})",
        R"({"actions":[{"type":"run_shortcut","ports":8080}]})",
        // Past the largest signed 64-bit integer: a type mismatch, not a wrapped negative port.
        R"({"actions":[{"type":"run_shortcut","ports":[9223372036854775808]}]})",
        R"({"actions":[{"type":"run_shortcut","ports":[18446744073709551615]}]})",
        R"({"actions":["open_url"]})",
        R"({"actions":{"type":"open_url"}})",
        R"({"remember":[{"note":"only a note"}]})",
        R"({"remember":[{"phrase":3}]})",
        R"({"task":{"title":"t"}})",
        R"({"task":{"title":"t","steps":["a",2]}})",
        R"({"task":"plan"})",
        R"({"answer":1})",
        R"({"answer":"true"})",
        R"({"say":5})",
        R"({"actions":[{"type":"open_url","url":7}]})",
    };
    for (const char* j : failing) EXPECT_FALSE(decode(j)) << j;
}

TEST(ReplyModelTest, EmptyObjectHasEveryFieldAbsent) {
    auto r = decode("{}");
    ASSERT_TRUE(r);
    EXPECT_EQ(*r, ModelReply{});
    auto nulls = decode(R"({"actions":null,"remember":null,"say":null,"answer":null,"task":null})");
    ASSERT_TRUE(nulls);
    EXPECT_EQ(*nulls, ModelReply{});
}

TEST(ReplyModelTest, PresentEmptiesDifferFromAbsent) {
    auto r = decode(R"({"actions":[],"task":{"title":"t","steps":[]}})");
    ASSERT_TRUE(r);
    ASSERT_TRUE(r->actions);
    EXPECT_TRUE(r->actions->empty());
    ASSERT_TRUE(r->task);
    EXPECT_TRUE(r->task->steps.empty());

    auto a = decode(R"({"actions":[{"type":"run_command","command":"ls","risky":false},
                                   {"type":"run_shortcut","shortcut":"db","ports":[]}]})");
    ASSERT_TRUE(a);
    EXPECT_EQ((*a->actions)[0].risky, false);
    EXPECT_EQ((*a->actions)[1].ports, std::vector<std::int64_t>{});
    Action withoutPorts;
    withoutPorts.type = Action::Kind::runShortcut;
    withoutPorts.shortcut = "db";
    EXPECT_NE((*a->actions)[1], withoutPorts);
}

TEST(ReplyModelTest, FullReplyDecodesInOrderAndIgnoresUnknownKeys) {
    auto r = decode(R"({
        "confidence": 0.9,
        "say": "Opening", "answer": true,
        "actions": [
            {"type":"open_url","url":"https://a","app":"Safari","profile":"Work","extra":{}},
            {"type":"open_app","app":"Slack"},
            {"type":"new_window","app":"Terminal","url":null},
            {"type":"open_folder","path":"pellora","app":"Code"},
            {"type":"run_shortcut","shortcut":"db","ports":[5432, 8080.0],"remote":"uptime"},
            {"type":"run_command","command":"ls","risky":true},
            {"type":"open_app","app":"Slack"}
        ],
        "remember": [{"phrase":"db","note":"the staging database"},{"phrase":"x"}],
        "task": {"title":"Plan","steps":["one","two"],"eta":3}
    })");
    ASSERT_TRUE(r);
    ASSERT_EQ(r->actions->size(), 7u);
    const auto& acts = *r->actions;
    EXPECT_EQ(acts[0].type, Action::Kind::openURL);
    EXPECT_EQ(acts[0].profile, "Work");
    EXPECT_EQ(acts[2].type, Action::Kind::newWindow);
    EXPECT_FALSE(acts[2].url);
    EXPECT_EQ(acts[3].type, Action::Kind::openFolder);
    EXPECT_EQ(acts[4].ports, (std::vector<std::int64_t>{5432, 8080}));
    EXPECT_EQ(acts[4].remote, "uptime");
    EXPECT_EQ(acts[5].risky, true);
    EXPECT_EQ(acts[1], acts[6]);  // duplicates stay
    EXPECT_EQ(r->remember->size(), 2u);
    EXPECT_EQ((*r->remember)[0].note, "the staging database");
    EXPECT_FALSE((*r->remember)[1].note);
    EXPECT_EQ(r->task, (TaskPlan{"Plan", {"one", "two"}}));
    EXPECT_EQ(r->say, "Opening");
    EXPECT_EQ(r->answer, true);
}

TEST(ReplyModelTest, EncodingWritesOnlyPresentKeys) {
    Action bare;
    bare.type = Action::Kind::runCommand;
    EXPECT_EQ(bare.toJson().dump(), R"({"type":"run_command"})");

    Action full{Action::Kind::runShortcut, QString("u"), QString("a"), QString("p"), QString("pr"), QString("s"),
                std::vector<std::int64_t>{}, QString("r"), QString("c"), false};
    const auto j = full.toJson();
    EXPECT_EQ(j.size(), 10u);
    EXPECT_TRUE(j["ports"].is_array());
    EXPECT_EQ(j["risky"], false);
    EXPECT_EQ(Action::fromJson(j), full);

    ModelReply r;
    r.remember = std::vector<ModelReply::Remembered>{{"db", std::nullopt}};
    EXPECT_EQ(r.toJson().dump(), R"({"remember":[{"phrase":"db"}]})");
    EXPECT_EQ(ModelReply::fromJson(r.toJson()), r);
}

TEST(LauncherErrorTest, DescriptionsPerKind) {
    const auto bad = LauncherError::bad("No such shortcut.");
    EXPECT_EQ(bad.errorDescription(), "No such shortcut.");
    EXPECT_EQ(bad.logDescription(), "No such shortcut.");
    const auto provider = LauncherError::provider("Bad reply format: x");
    EXPECT_EQ(provider.logDescription(), "Bad reply format: x");
    const auto setup = LauncherError::setup("claude failed: x");
    EXPECT_EQ(setup.errorDescription(), "Error Processing Response : Help");
    EXPECT_EQ(setup.logDescription(), QString::fromUtf8("Error Processing Response : Help \xE2\x80\x94 claude failed: x"));
    EXPECT_STREQ(setup.what(), "Error Processing Response : Help");
}

}  // namespace
}  // namespace pellora
