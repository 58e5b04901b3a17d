// The prompt history's store and stepping, and the Up/Down and Tab keys in a real line edit.
#include "launcher/ModeCompletionHint.h"
#include "launcher/PromptHistory.h"
#include "support/TestPlatform.h"

#include "core/Settings.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

namespace pellora {
namespace {

class PromptHistoryTest : public testing::PlatformTest {
protected:
    QStringList stored() { return platform::stringListValue(Settings::shared().d(), "promptHistory").value_or(QStringList{"<none>"}); }
};

TEST_F(PromptHistoryTest, AddsTrimmedDistinctPromptsAndKeepsTheNewestHundred) {
    auto& h = PromptHistory::shared();
    h.add("  open github \n");
    h.add("weather");
    h.add("open github");  // moves to the newest place
    h.add(" \n ");          // ignored
    EXPECT_EQ(h.items(), (QStringList{"weather", "open github"}));
    EXPECT_EQ(stored(), h.items());

    for (int i = 0; i < 100; ++i) h.add(QString("prompt %1").arg(i));
    EXPECT_EQ(h.items().size(), 100);
    EXPECT_EQ(h.items().first(), "prompt 0");
    EXPECT_EQ(stored().size(), 100);

    // Read once, when the shared instance is made.
    PromptHistory::resetShared();
    EXPECT_EQ(PromptHistory::shared().items().last(), "prompt 99");
}

TEST_F(PromptHistoryTest, UnreadableStoredValueStartsEmpty) {
    Settings::shared().d().set("promptHistory", QString("not a list"));
    EXPECT_TRUE(PromptHistory::shared().items().isEmpty());
}

TEST_F(PromptHistoryTest, StepsThroughTheHistoryAndBackToTheDraft) {
    auto& h = PromptHistory::shared();
    EXPECT_EQ(h.step(true, "x"), std::nullopt);  // empty history: the key goes on
    for (const char* p : {"one", "two", "three"}) h.add(p);

    EXPECT_EQ(h.step(true, "half"), "three");
    EXPECT_EQ(h.step(true, "three"), "two");
    EXPECT_EQ(h.step(false, "two"), "three");
    EXPECT_EQ(h.step(false, "three"), "half");
    EXPECT_EQ(h.index(), std::nullopt);
    EXPECT_EQ(h.step(false, "half"), std::nullopt);

    // At the oldest entry Up changes nothing.
    h.step(true, "");
    h.step(true, "three");
    EXPECT_EQ(h.step(true, "two"), "one");
    EXPECT_EQ(h.step(true, "one"), std::nullopt);
    EXPECT_EQ(h.index(), 0);

    // An edited recall starts over: Up saves it as the draft, Down passes the key on.
    EXPECT_EQ(h.step(false, "one!"), std::nullopt);
    EXPECT_EQ(h.step(true, "one!"), "three");
    EXPECT_EQ(h.draft(), "one!");

    // A submission ends the stepping.
    h.add("");
    EXPECT_EQ(h.index(), std::nullopt);
}

class PromptKeysTest : public PromptHistoryTest {
protected:
    void SetUp() override {
        PromptHistoryTest::SetUp();
        auto* layout = new QVBoxLayout(&m_window);
        m_field = new QLineEdit(&m_window);
        layout->addWidget(m_field);
        m_window.show();
        m_field->setFocus();
    }
    bool arrow(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QKeyEvent e(QEvent::KeyPress, key, mods);
        return PromptHistory::recallOnArrow(e, &m_window);
    }
    bool tab(Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QKeyEvent e(QEvent::KeyPress, Qt::Key_Tab, mods, "\t");
        return ModeCompletionHint::completeOnTab(e, &m_window);
    }

    QWidget m_window;
    QLineEdit* m_field = nullptr;
};

TEST_F(PromptKeysTest, ArrowsReplaceTheFieldsText) {
    EXPECT_FALSE(arrow(Qt::Key_Up));  // nothing stored yet
    PromptHistory::shared().add("first");
    PromptHistory::shared().add("second");
    m_field->setText("typed");
    QStringList seen;
    QObject::connect(m_field, &QLineEdit::textChanged, [&](const QString& t) { seen << t; });

    EXPECT_TRUE(arrow(Qt::Key_Up));
    EXPECT_EQ(m_field->text(), "second");
    EXPECT_TRUE(arrow(Qt::Key_Up));
    EXPECT_EQ(m_field->text(), "first");
    EXPECT_FALSE(arrow(Qt::Key_Up));  // the oldest: passed on
    EXPECT_TRUE(arrow(Qt::Key_Down));
    EXPECT_TRUE(arrow(Qt::Key_Down));
    EXPECT_EQ(m_field->text(), "typed");
    EXPECT_EQ(seen.last(), "typed");  // as typed input: the field's binding hears it

    for (auto mods : {Qt::ShiftModifier, Qt::ControlModifier, Qt::AltModifier, Qt::MetaModifier})
        EXPECT_FALSE(arrow(Qt::Key_Up, mods));
    EXPECT_EQ(m_field->text(), "typed");

    // Without a focused text field nothing is consumed.
    m_field->clearFocus();
    EXPECT_FALSE(arrow(Qt::Key_Up));
}

TEST_F(PromptKeysTest, TabCompletesAPartialModePrefix) {
    m_field->setText("@se");
    EXPECT_TRUE(tab());
    EXPECT_EQ(m_field->text(), "@search ");
    EXPECT_FALSE(tab());  // complete now: Tab keeps its usual meaning
    m_field->setText("hello");
    EXPECT_FALSE(tab());
    m_field->setText("@o");
    EXPECT_FALSE(tab(Qt::AltModifier));
    EXPECT_FALSE(tab(Qt::ShiftModifier));
    EXPECT_EQ(m_field->text(), "@o");
}

TEST_F(PromptKeysTest, HintShowsTheMissingTailUntilThePrefixIsComplete) {
    ModeCompletionHint hint;
    hint.setText("@ex");
    EXPECT_EQ(hint.shownCompletion(), "ecute");
    hint.setText("@execute ");
    EXPECT_EQ(hint.shownCompletion(), "");
    hint.setText("plain");
    EXPECT_EQ(hint.shownCompletion(), "");
}

}  // namespace
}  // namespace pellora
