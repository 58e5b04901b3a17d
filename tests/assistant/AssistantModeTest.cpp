/*
 * Checks the keyword handling of assistant_mode as pure functions, with no window, process or
 * settings involved. The first two tests run tables of typed text through parse and completion,
 * which must agree on what counts as a keyword. The others check what follows from a mode: the
 * search address built from a query, and the instruction text that a mode adds to the prompt.
 */
#include "assistant/AssistantMode.h"

#include <QUrlQuery>

#include <gtest/gtest.h>

namespace pellora {
namespace {

using assistant_mode::completion;
using assistant_mode::parse;

struct ParseCase {
    QString text;
    AssistantMode mode;
    QString rest;
};

// A keyword counts only at the start of the trimmed text, in either case, and when white space or
// the end follows it. So "  @OPEN   Slack  " gives open and "Slack", while "@opener" falls to
// answer with its text whole, the at sign included.
TEST(AssistantModeTest, ParseSplitsKeywordAndRest) {
    const std::vector<ParseCase> cases{
        {"@open", AssistantMode::open, ""},
        {"@open    ", AssistantMode::open, ""},
        {"  @OPEN   Slack  ", AssistantMode::open, "Slack"},
        {"@open\tfoo", AssistantMode::open, "foo"},
        {"@open\nfoo", AssistantMode::open, "foo"},
        {"@Search Cats And Dogs", AssistantMode::search, "Cats And Dogs"},
        {"@execute  book a table", AssistantMode::execute, "book a table"},
        {"@opener", AssistantMode::answer, "@opener"},
        {"@openfoo", AssistantMode::answer, "@openfoo"},
        {"@exec foo", AssistantMode::answer, "@exec foo"},
        {"hello @open x", AssistantMode::answer, "hello @open x"},
        {"", AssistantMode::answer, ""},
        {" \n\t ", AssistantMode::answer, ""},
        {"  what is 2+2?  ", AssistantMode::answer, "what is 2+2?"},
    };
    for (const auto& c : cases) {
        auto [mode, rest] = parse(c.text);
        EXPECT_EQ(mode, c.mode) << c.text.toStdString();
        EXPECT_EQ(rest, c.rest) << c.text.toStdString();
    }
}

// The result is what to append to the typed text, with a space at the end so that the query can
// follow. "@SE" gets "arch ", which leaves the capitals as typed. A finished keyword still gets
// its space, and text past the keyword, even one blank, ends the offer.
TEST(AssistantModeTest, CompletionOnlyForALoneBegunKeyword) {
    const std::vector<std::pair<QString, std::optional<QString>>> cases{
        {"@", std::nullopt},          {"@o x", std::nullopt},        {"@ ", std::nullopt},
        {"x@o", std::nullopt},        {"@z", std::nullopt},          {"@executes", std::nullopt},
        {"", std::nullopt},           {"@o", QString("pen ")},       {"@SE", QString("arch ")},
        {"@e", QString("xecute ")},   {"@s", QString("earch ")},     {"@execute", QString(" ")},
        {"@open", QString(" ")},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(completion(text), expected) << text.toStdString();
}

// These queries hold characters with a meaning of their own in an address. A bare "&" would start
// a second item, "#" a fragment, and "+" could come back as a space, so they have to travel
// percent-encoded.
TEST(AssistantModeTest, SearchActionKeepsTheQueryIntact) {
    for (const QString& query : {QString("cats & dogs"), QString("c++ tutorial"), QString("a=b #1 100% off"),
                                QString(" spaced  out "), QString("café 日本")}) {
        const Action a = assistant_mode::searchAction(query);
        EXPECT_EQ(a.type, Action::Kind::openURL);
        ASSERT_TRUE(a.url);
        const QUrl url(*a.url);
        EXPECT_EQ(url.scheme(), "https");
        EXPECT_EQ(url.path(), "/search");
        EXPECT_TRUE(url.fragment().isEmpty());
        const QUrlQuery q(url);
        ASSERT_EQ(q.queryItems().size(), 1) << a.url->toStdString();
        EXPECT_EQ(q.queryItems(QUrl::FullyDecoded).front().first, "q");
        EXPECT_EQ(q.queryItemValue("q", QUrl::FullyDecoded), query);
        Action expected;
        expected.type = Action::Kind::openURL;
        expected.url = a.url;
        EXPECT_EQ(a, expected);  // every other field absent
    }
    EXPECT_EQ(*assistant_mode::searchAction("cats & dogs").url, "https://www.google.com/search?q=cats%20%26%20dogs");
}

// The wording is part of the prompt, so two modes are compared whole and two by the phrase that
// matters. A change of text in assistant_mode::instruction has to be made here too.
TEST(AssistantModeTest, InstructionsNameTheirModeAndOverrides) {
    EXPECT_TRUE(assistant_mode::instruction(AssistantMode::answer).startsWith("Mode: answer (this overrides"));
    EXPECT_EQ(assistant_mode::instruction(AssistantMode::open),
              "Mode: open. Open or do what the user asks with actions (or answer if it's only a question). Never "
              "return a task.");
    EXPECT_TRUE(assistant_mode::instruction(AssistantMode::search)
                    .contains("Google by default (https://www.google.com/search?q=\u2026)"));
    EXPECT_EQ(assistant_mode::instruction(AssistantMode::execute),
              "Mode: execute (this overrides the rules above). Plan this as a task and return only \"task\", even if "
              "it looks simple: no actions.");
}

}  // namespace
}  // namespace pellora
