// The approval card over a real approvals queue, its link detection, and the app lookup over
// real desktop entries in temporary folders.
#include "fakes/FakeRunningApps.h"
#include "launcher/AppLookup.h"
#include "launcher/ApprovalView.h"
#include "support/RenderToPng.h"
#include "tasks/Approvals.h"
#include "tasks/TaskRun.h"
#include "ui/LineLimitedLabel.h"
#include "ui/PlainButton.h"
#include "IslandFixture.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace pellora {
namespace {

class ApprovalViewTest : public testing::IslandTest {
protected:
    void ask(const QString& q, const QString& detail = {}, std::optional<QString> app = {},
             std::optional<QString> recipient = {}, std::optional<QString> message = {}, const QString& allow = "Allow") {
        Approvals::shared().ask(q, detail, app, recipient, message, allow, [this, q](bool a) { answers << QString("%1=%2").arg(q).arg(a); });
    }
    QStringList answers;
};

TEST_F(ApprovalViewTest, EmptyQueueDrawsNothing) {
    ApprovalView view(Approvals::shared());
    EXPECT_TRUE(view.isEmptyCard());
    EXPECT_TRUE(view.contextLabel()->isHidden() || !view.contextLabel()->parentWidget()->isVisibleTo(&view));
}

TEST_F(ApprovalViewTest, SeveralQueuedRequestsAreAnsweredOneAfterTheOther) {
    ApprovalView view(Approvals::shared());
    view.resize(600, 300);
    ask("Run this command?", "rm -rf build", QString("Terminal"), std::nullopt, std::nullopt, "Run");
    EXPECT_TRUE(view.moreLabel()->isHidden());
    ask("Send the message?", "", QString("Nowhere App 123"), QString("Ada"), QString("Hi, see https://example.com/x."), "Send");
    ask("Allow this?");
    EXPECT_FALSE(view.moreLabel()->isHidden());
    EXPECT_EQ(view.moreLabel()->text(), "+2 more");
    EXPECT_EQ(view.contextLabel()->text(), "Task");
    EXPECT_EQ(view.questionLabel()->text(), "Run this command?");
    EXPECT_EQ(view.allowButton()->text(), "Run");
    EXPECT_FALSE(view.detailBox()->isHidden());
    EXPECT_EQ(view.detailLabel()->text(), "rm -rf build");
    EXPECT_TRUE(view.messageBox()->isHidden());
    testing::renderToPng(view, "approval-card");

    view.declineButton()->click();
    EXPECT_EQ(answers, QStringList{"Run this command?=0"});
    // The next request at once: an app that is not found shows its own text and the generic
    // icon; the recipient line and the message box with its link.
    EXPECT_EQ(view.questionLabel()->text(), "Send the message?");
    EXPECT_EQ(view.moreLabel()->text(), "+1 more");
    EXPECT_FALSE(view.appRow()->isHidden());
    EXPECT_EQ(view.appNameLabel()->text(), "Nowhere App 123");
    EXPECT_FALSE(view.appIcon()->pixmap().isNull());
    EXPECT_FALSE(view.recipientLabel()->isHidden());
    EXPECT_EQ(view.recipientLabel()->text(), "To Ada");
    EXPECT_TRUE(view.detailBox()->isHidden());
    EXPECT_FALSE(view.messageBox()->isHidden());
    EXPECT_TRUE(view.messageLabel()->text().contains("href=\"https://example.com/x\""));
    testing::renderToPng(view, "approval-card-message");

    view.allowButton()->click();
    EXPECT_EQ(view.questionLabel()->text(), "Allow this?");
    EXPECT_TRUE(view.moreLabel()->isHidden());
    EXPECT_TRUE(view.appRow()->isHidden());
    EXPECT_TRUE(view.messageBox()->isHidden());
    EXPECT_TRUE(view.detailBox()->isHidden());
    view.allowButton()->click();
    EXPECT_EQ(answers, (QStringList{"Run this command?=0", "Send the message?=1", "Allow this?=1"}));
    EXPECT_TRUE(view.isEmptyCard());
}

TEST_F(ApprovalViewTest, RecipientWithoutAppIsNotShownAndLongTextsAreCut) {
    ApprovalView view(Approvals::shared());
    view.resize(600, 400);
    QStringList lines;
    for (int i = 1; i <= 20; ++i) lines << QString("line %1").arg(i);
    ask("Question that is long enough to wrap onto a second line when the card is narrow, and then some more words",
        lines.mid(0, 10).join('\n'), std::nullopt, QString("Ada"), lines.join('\n'));
    EXPECT_TRUE(view.appRow()->isHidden());
    EXPECT_EQ(view.messageLabel()->maxLines(), 12);
    EXPECT_EQ(view.detailLabel()->maxLines(), 6);
    const int w = 500;
    const QFontMetrics fm(view.messageLabel()->font());
    EXPECT_EQ(view.messageLabel()->heightForWidth(w), 12 * fm.lineSpacing());
    const QFontMetrics dm(view.detailLabel()->font());
    EXPECT_EQ(view.detailLabel()->heightForWidth(w), 6 * dm.lineSpacing());
    EXPECT_TRUE(view.questionLabel()->wordWrap());
}

// What the card shows is what the user allows: a direction override, an isolate, a mark or an
// invisible character in any of its texts is written out, never applied (a command ending in
// "\u202Egnp.txt" would otherwise read as one ending in "txt.png").
TEST_F(ApprovalViewTest, HiddenAndDirectionCharactersAreWrittenOutInEveryText) {
    const struct {
        QString hidden;
        QString written;
    } cases[] = {
        {QString(QChar(0x202E)), "\\u202E"},  // right-to-left override
        {QString(QChar(0x2067)), "\\u2067"},  // right-to-left isolate
        {QString(QChar(0x200F)), "\\u200F"},  // right-to-left mark
        {QString(QChar(0x200B)), "\\u200B"},  // zero width space
        {QString(QChar(0x2028)), "\\u2028"},  // line separator
        {QString(QChar(0x1B)), "\\u001B"},    // escape
        {QString::fromUcs4(U"\U000E0041"), "\\U000E0041"},  // tag letter
    };
    ApprovalView view(Approvals::shared());
    view.resize(600, 400);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.written.toStdString());
        const auto in = [&](const QString& before, const QString& after) { return before + c.hidden + after; };
        const auto out = [&](const QString& before, const QString& after) { return before + c.written + after; };
        TaskRun::create(TaskPlan{in("Tidy ", "up"), {"Step"}}, "tidy up");
        ask(in("Run ", "this?"), in("rm -rf ~/", "gnp.txt"), in("Term ", "Tool"), in("A", "da"), in("Hello ", "there"), "Run");
        EXPECT_EQ(view.contextLabel()->text(), out("Tidy ", "up"));
        EXPECT_EQ(view.questionLabel()->text(), out("Run ", "this?"));
        EXPECT_EQ(view.detailLabel()->text(), out("rm -rf ~/", "gnp.txt"));
        EXPECT_EQ(view.appNameLabel()->text(), out("Term ", "Tool"));
        EXPECT_EQ(view.recipientLabel()->text(), "To " + out("A", "da"));
        EXPECT_EQ(view.messageLabel()->text(), out("Hello ", "there"));
        if (c.hidden == QString(QChar(0x202E))) testing::renderToPng(view, "approval-card-written-out");
        view.declineButton()->click();
    }
    EXPECT_TRUE(view.isEmptyCard());
}

// The card reads as its texts are written: joined emoji, a Persian word with its non-joiner, a
// soft hyphen inside a word, a flag made of tags, a variation selector on the character that takes
// it. What joins or varies nothing is written out, and so is any invisible character in a word that
// names something exactly (an address, a link, a file). The detail, often a command, shows every
// invisible character: a joiner inside a word makes another command.
TEST_F(ApprovalViewTest, OrdinaryWritingReadsAsWrittenAndOnlyWhatDisguisesIsWrittenOut) {
    const auto u = [](const char32_t* text) { return QString::fromUcs4(text); };
    const struct {
        QString text, shown, command;
    } cases[] = {
        // read as written
        {u(U"\U0001F469\u200D\U0001F4BB coder"), u(U"\U0001F469\u200D\U0001F4BB coder"), u(U"\U0001F469\\u200D\U0001F4BB coder")},
        {u(U"\U0001F9D1\U0001F3FD\u200D\U0001F680"), u(U"\U0001F9D1\U0001F3FD\u200D\U0001F680"), u(U"\U0001F9D1\U0001F3FD\\u200D\U0001F680")},
        {u(U"\u0645\u06CC\u200C\u062E\u0648\u0627\u0647\u0645"), u(U"\u0645\u06CC\u200C\u062E\u0648\u0627\u0647\u0645"), u(U"\u0645\u06CC\\u200C\u062E\u0648\u0627\u0647\u0645")},
        {u(U"\u0915\u094D\u200D\u0937"), u(U"\u0915\u094D\u200D\u0937"), u(U"\u0915\u094D\\u200D\u0937")},
        {u(U"co\u00ADoperate"), u(U"co\u00ADoperate"), u(U"co\\u00ADoperate")},
        {u(U"\U0001F3F4\U000E0067\U000E0062\U000E0065\U000E006E\U000E0067\U000E007F"),
         u(U"\U0001F3F4\U000E0067\U000E0062\U000E0065\U000E006E\U000E0067\U000E007F"),
         u(U"\U0001F3F4\\U000E0067\\U000E0062\\U000E0065\\U000E006E\\U000E0067\\U000E007F")},
        {u(U"\u263A\uFE0F 1\uFE0F\u20E3 \u845B\U000E0100"), u(U"\u263A\uFE0F 1\uFE0F\u20E3 \u845B\U000E0100"),
         u(U"\u263A\\uFE0F 1\\uFE0F\u20E3 \u845B\\U000E0100")},
        // written out
        {u(U"pay\u200D pal \u200Dx"), u(U"pay\\u200D pal \\u200Dx"), u(U"pay\\u200D pal \\u200Dx")},
        {u(U"ad\u200Dmin ad\u200Cmin"), u(U"ad\\u200Dmin ad\\u200Cmin"), u(U"ad\\u200Dmin ad\\u200Cmin")},
        {u(U"a\uFE0F \U0001F600\uFE0F\uFE0F b\uFE00"), u(U"a\\uFE0F \U0001F600\uFE0F\\uFE0F b\\uFE00"),
         u(U"a\\uFE0F \U0001F600\\uFE0F\\uFE0F b\\uFE00")},
        {u(U"x\U000E0041 \U0001F3F4\U000E0075\U000E0073\U000E0074\U000E0078\U000E007F"),
         u(U"x\\U000E0041 \U0001F3F4\\U000E0075\\U000E0073\\U000E0074\\U000E0078\\U000E007F"),
         u(U"x\\U000E0041 \U0001F3F4\\U000E0075\\U000E0073\\U000E0074\\U000E0078\\U000E007F")},
        {u(U"word\u00AD \u00ADword"), u(U"word\\u00AD \\u00ADword"), u(U"word\\u00AD \\u00ADword")},
        {u(U"ada@exam\u00ADple.com ~/Docu\u00ADments re\u00ADport.pdf"),
         u(U"ada@exam\\u00ADple.com ~/Docu\\u00ADments re\\u00ADport.pdf"),
         u(U"ada@exam\\u00ADple.com ~/Docu\\u00ADments re\\u00ADport.pdf")},
        {u(U"\u0645\u06CC\u200F\u200E \u202Egnp.txt"), u(U"\u0645\u06CC\\u200F\\u200E \\u202Egnp.txt"),
         u(U"\u0645\u06CC\\u200F\\u200E \\u202Egnp.txt")},
    };
    ApprovalView view(Approvals::shared());
    view.resize(600, 400);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command.toStdString());
        TaskRun::create(TaskPlan{c.text, {"Step"}}, "task");
        ask(c.text, c.text, "Nowhere " + c.text, c.text, "Hi " + c.text, "Send");
        EXPECT_EQ(view.contextLabel()->text(), c.shown);
        EXPECT_EQ(view.questionLabel()->text(), c.shown);
        EXPECT_EQ(view.appNameLabel()->text(), "Nowhere " + c.shown);
        EXPECT_EQ(view.recipientLabel()->text(), "To " + c.shown);
        EXPECT_EQ(view.messageLabel()->text(), ApprovalView::linked("Hi " + c.shown).html());
        EXPECT_EQ(view.detailLabel()->text(), c.command);
        view.declineButton()->click();
    }

    TaskRun::create(TaskPlan{u(U"\u0622\u0645\u0627\u062F\u0647\u200C\u0633\u0627\u0632\u06CC \U0001F469\u200D\U0001F4BB"), {"Step"}}, "task");
    ask(u(U"Send the co\u00ADoperation note?"), u(U"echo \u0645\u06CC\u200C\u062E\u0648\u0627\u0647\u0645"), QString("Nowhere Mail"),
        u(U"\u0633\u0627\u0631\u0627 \u0645\u06CC\u200C\u062F\u0627\u0646\u062F"),
        u(U"\u0645\u06CC\u200C\u062E\u0648\u0627\u0647\u0645 \U0001F3F4\U000E0067\U000E0062\U000E0065\U000E006E\U000E0067\U000E007F "
          U"\u263A\uFE0F \U0001F469\U0001F3FD\u200D\U0001F4BB\nbut pay\u200D pal and \u202Egnp.txt"),
        "Send");
    testing::renderToPng(view, "approval-card-ordinary-writing");
    view.declineButton()->click();
    EXPECT_TRUE(view.isEmptyCard());
}

TEST(ApprovalLinks, DetectsAddressesAndEscapesTheRest) {
    auto l = ApprovalView::linked("See https://example.com/a?b=1, www.test.org or mail ada@example.com. <b>x</b>");
    ASSERT_EQ(l.links.size(), 3u);
    EXPECT_EQ(l.links[0].url, QUrl("https://example.com/a?b=1"));
    EXPECT_EQ(l.links[1].url, QUrl("http://www.test.org"));
    EXPECT_EQ(l.links[2].url, QUrl("mailto:ada@example.com"));
    EXPECT_TRUE(l.html().contains("&lt;b&gt;x&lt;/b&gt;"));
    EXPECT_TRUE(ApprovalView::linked("no links here").links.empty());
    EXPECT_EQ(ApprovalView::linked("no links here").html(), "no links here");
}

class AppLookupTest : public testing::IslandTest {
protected:
    void entry(const QString& folder, const QString& file, const QString& name, const QString& type = "Application") {
        QDir().mkpath(folder);
        QFile f(folder + "/" + file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QString("[Desktop Entry]\nType=%1\nName=%2\nName[de]=Anders\nExec=true\n\n[Desktop Action x]\nName=Other\n")
                    .arg(type, name)
                    .toUtf8());
    }
    QTemporaryDir m_apps;
};

TEST_F(AppLookupTest, ExactNamesWinOverPartsAndOnlyFoundAppsAreCached) {
    const QString system = m_apps.path() + "/system", user = m_apps.path() + "/user";
    entry(system, "org.example.Notes.desktop", "Sticky Notes");
    entry(system, "link.desktop", "Notes", "Link");
    entry(user, "notes.desktop", "Notes");
    AppLookup::setFolders({system, user});

    auto exact = AppLookup::find("notes");
    ASSERT_TRUE(exact);
    EXPECT_EQ(exact->name, "Notes");  // the later folder's exact match beats the earlier partial one
    auto partial = AppLookup::find("Sticky");
    ASSERT_TRUE(partial);
    EXPECT_EQ(partial->name, "Sticky Notes");
    EXPECT_FALSE(AppLookup::find("Nothing Like It"));

    // Found names are cached by their exact text; a name found nowhere is searched again.
    entry(user, "nothing.desktop", "Nothing Like It");
    QFile::remove(user + "/notes.desktop");
    EXPECT_EQ(AppLookup::find("notes")->name, "Notes");
    EXPECT_EQ(AppLookup::find("NOTES")->name, "Sticky Notes");
    EXPECT_TRUE(AppLookup::find("Nothing Like It"));
}

TEST_F(AppLookupTest, RunningAppComesFirst) {
    AppLookup::setFolders({m_apps.path()});
    entry(m_apps.path(), "editor.desktop", "Editor");
    AppLookup::setRunningAppSource([](const QString& t) -> std::optional<AppLookup::App> {
        if (t.trimmed().compare("org.example.editor", Qt::CaseInsensitive) == 0) return AppLookup::App{"Running Editor", {}};
        return std::nullopt;
    });
    EXPECT_EQ(AppLookup::find("ORG.example.Editor")->name, "Running Editor");
    EXPECT_EQ(AppLookup::find("editor")->name, "Editor");
}

TEST_F(AppLookupTest, TheRunningAppsOfTheDesktopComeFirstWhenStartedFromAnEntry) {
    entry(m_apps.path(), "org.example.Writer.desktop", "Writer");
    AppLookup::setFolders({m_apps.path() + "/none"});
    auto apps = std::make_shared<fakes::FakeRunningApps>();
    platform::RunningApp writer;
    writer.pid = 10;
    writer.name = "Writer (running)";
    writer.bundleID = "org.example.Writer";
    writer.bundlePath = m_apps.path() + "/org.example.Writer.desktop";
    platform::RunningApp loose;
    loose.pid = 11;
    loose.name = "Loose Tool";
    apps->apps = {writer, loose};
    auto services = platform::services();
    services.runningApps = apps;
    platform::install(services);

    ASSERT_TRUE(AppLookup::find("ORG.EXAMPLE.WRITER"));
    EXPECT_EQ(AppLookup::find("ORG.EXAMPLE.WRITER")->name, "Writer (running)");
    // Running, but started from no desktop entry: not found here (nor in the folders).
    EXPECT_FALSE(AppLookup::find("Loose Tool"));
    // Found while running, it stays found after it quits.
    apps->apps = {};
    EXPECT_EQ(AppLookup::find("ORG.EXAMPLE.WRITER")->name, "Writer (running)");
}

}  // namespace
}  // namespace pellora
