#include "platform/linux/QtDialogs.h"

#include <gtest/gtest.h>

namespace pellora {
namespace {

// The test programs run a QCoreApplication: no alert can be shown, so nothing may count as
// confirmed.
TEST(QtDialogsTest, WithoutAWidgetApplicationEveryQuestionIsDeclined) {
    platform::linux_backend::QtDialogs dialogs;
    EXPECT_FALSE(dialogs.confirm({platform::Dialogs::Style::warning, "Run this command?", "rm -rf /", "Run", "Cancel"}));
    platform::Dialogs::TextQuestion key;
    key.message = "Gemini API key";
    key.confirmTitle = "Save";
    key.cancelTitle = "Cancel";
    key.text = "typed";
    EXPECT_EQ(dialogs.askText(key), std::nullopt);
    dialogs.inform({platform::Dialogs::Style::warning, "Taken", ""});  // returns at once
}

}  // namespace
}  // namespace pellora
