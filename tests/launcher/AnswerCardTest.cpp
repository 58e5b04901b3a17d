// The answer card: its footer, copying the answer and the "Copied" reset.
#include "launcher/AnswerCard.h"
#include "ui/PlainButton.h"
#include "IslandFixture.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QMimeData>
#include <QTextEdit>

#include <gtest/gtest.h>

namespace pellora {
namespace {

using AnswerCardTest = testing::IslandTest;

TEST(AnswerCardText, EarlierQuestions) {
    EXPECT_EQ(AnswerCard::earlierText(0), "");
    EXPECT_EQ(AnswerCard::earlierText(1), "1 earlier question");
    EXPECT_EQ(AnswerCard::earlierText(4), "4 earlier questions");
}

TEST_F(AnswerCardTest, ShowsTheExchangeAndOpenInWindowOnlyWithAnAction) {
    AnswerCard card;
    card.setExchange("What is <b>this</b>?", "An answer", 0);
    EXPECT_EQ(card.questionLabel()->textFormat(), Qt::PlainText);
    EXPECT_EQ(card.answerView()->toPlainText(), "An answer");
    EXPECT_TRUE(card.earlierLabel()->isHidden());
    EXPECT_TRUE(card.openButton()->isHidden());

    int opened = 0;
    card.setOpenInWindow([&] { ++opened; });
    card.setExchange("q", "a", 1);
    EXPECT_FALSE(card.earlierLabel()->isHidden());
    EXPECT_EQ(card.earlierLabel()->text(), "1 earlier question");
    EXPECT_FALSE(card.openButton()->isHidden());
    card.openButton()->click();
    EXPECT_EQ(opened, 1);
}

TEST_F(AnswerCardTest, CopyPutsOnlyTheAnswerOnTheClipboardAndEachPressResetsOnItsOwn) {
    AnswerCard card;
    card.setExchange("the question", "the answer", 2);
    auto* clipboard = QGuiApplication::clipboard();
    auto* old = new QMimeData;
    old->setText("old");
    old->setHtml("<b>old</b>");
    clipboard->setMimeData(old);

    card.copyButton()->click();
    EXPECT_EQ(clipboard->text(), "the answer");
    EXPECT_EQ(clipboard->mimeData()->formats(), QStringList{"text/plain"});
    EXPECT_TRUE(card.copied());
    EXPECT_EQ(card.copyButton()->text(), "Copied");
    EXPECT_EQ(card.copyButton()->symbol(), "checkmark");

    advance(1.0);
    card.copyButton()->click();  // a second press one second later
    advance(0.79);
    EXPECT_TRUE(card.copied());
    advance(0.02);  // 1.8 s after the first press
    EXPECT_FALSE(card.copied());
    EXPECT_EQ(card.copyButton()->text(), "Copy");
    advance(1.0);
    EXPECT_FALSE(card.copied());
}

TEST_F(AnswerCardTest, ResetAfterTheCardIsGoneDoesNothing) {
    auto card = std::make_unique<AnswerCard>();
    card->copy();
    card.reset();
    advance(2.0);  // the pending reset is dropped with its card
    SUCCEED();
}

}  // namespace
}  // namespace pellora
