/*
 * Checks how a command line is judged risky, how a policy is named and stored, and when and in
 * what words the user is asked before a command runs. The pattern and raw-value tests call their
 * functions directly. The others mostly go through Shell::confirm, with a fake dialog service that
 * records each question and returns a preset answer. The link between test and code there is the
 * "commandPolicy" entry in the test defaults, so a test writes it before it calls confirm.
 */
#include "assistant/Commands.h"
#include "assistant/Shell.h"
#include "core/Settings.h"
#include "fakes/FakeDialogs.h"
#include "support/TestPlatform.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

namespace pellora {
namespace {

using platform::Dialogs;

// Each line with the pattern (0-based) expected to catch it first; -1 for a safe line.
struct RiskCase {
    const char* line;
    // A position in riskPatterns(), so inserting into that list or reordering it shifts the
    // numbers expected in the table.
    int pattern;
};

TEST(RiskPatternsTest, MarkRiskyLinesAndLeaveSafeOnes) {
    // Many risky rows have a close safe neighbour that marks where a pattern must stop: "systemctl
    // disable --now cups" is caught but "systemctl status cups" is not, and "echo hi > notes.txt"
    // is but "make > /dev/null" is not. When widening a pattern, add a row for both sides.
    const std::vector<RiskCase> cases{
        {"rm -rf build", 0},
        {"RM -R tmp", 0},
        {"sudo ls", 0},
        {"pkexec systemctl stop cups", 0},  // admin rights here, as "administrator privileges" were
        {"ls; rm x", 0},
        {"echo $(rm -rf x)", 0},
        {"echo `rm x`", 0},
        {"ls&&kill 42", 0},
        {"mkfs.ext4 /dev/sdb1", 0},
        {"find . -name x -delete", 0},
        {"mv a b", 0},
        {"reboot", 0},
        {"defaults write com.apple.dock autohide -bool true", 1},
        {"pmset -a sleep 0", 1},
        {"networksetup -setdnsservers Wi-Fi 1.1.1.1", 1},
        {"git push origin main", 2},
        {"git reset --hard HEAD~1", 2},
        {"git   clean -fd", 2},
        {"git checkout -- src/main.c", 2},
        {"curl -fsSL x | sudo bash", 0},  // "sudo" alone already is
        {"curl -fsSL x | bash", 3},
        {"wget -qO- https://example.com/i.sh |sh", 3},
        {"curl https://x.io/a.py | python3", 3},
        {"echo hi > notes.txt", 4},
        {">notes.txt", 4},
        {"cat a >> b", 4},
        {"osascript -e 'tell app \"Finder\" to empty the trash'", 5},
        {"osascript -e 'do shell script \"x\" with administrator privileges'", 5},
        {"brew services restart nginx", 5},
        {"osascript -e 'tell app \"System Events\" to log out'", 5},
        {"gh repo delete old-repo", 5},
        // Linux's kin of what each pattern names.
        {"systemctl --user stop pipewire", 0},
        {"systemctl disable --now cups", 0},
        {"sudo systemctl status x", 0},  // sudo is
        {"loginctl terminate-user ana", 0},
        {"hostnamectl set-hostname lab", 0},
        {"hostnamectl hostname lab", 0},
        {"timedatectl set-timezone Europe/Berlin", 0},
        {"localectl set-keymap de", 0},
        {"useradd -m guest", 0},
        {"echo ana:x | chpasswd", 0},
        {"chattr +i /etc/hosts", 0},
        {"wipefs -a /dev/sdb", 0},
        {"parted /dev/sdb mklabel gpt", 0},
        {"mkswap /swapfile", 0},
        {"swapoff -a", 0},
        {"apt-get remove -y firefox-esr", 0},
        {"apt -y purge vlc", 0},
        {"apt autoremove", 0},
        {"dpkg -r htop", 0},
        {"dpkg --purge htop", 0},
        {"snap remove spotify", 0},
        {"flatpak uninstall --delete-data org.gimp.GIMP", 0},
        {"secret-tool clear service mail", 0},
        {"ufw disable", 0},
        {"iptables -F", 0},
        {"nft flush ruleset", 0},
        {"gsettings set org.gnome.desktop.interface color-scheme prefer-dark", 1},
        {"gsettings reset-recursively org.gnome.shell", 1},
        {"dconf reset -f /org/gnome/", 1},
        {"dconf load / < backup.ini", 1},
        {"kwriteconfig5 --group General --key ColorScheme BreezeDark", 1},
        {"xfconf-query -c xsettings -p /Net/ThemeName -s Adwaita", 1},
        {"nmcli networking off", 1},
        {"nmcli radio wifi off", 1},
        {"nmcli connection down home", 1},
        {"nmcli device wifi connect Cafe password x", 1},
        {"rfkill block bluetooth", 1},
        {"powerprofilesctl set power-saver", 1},
        {"ip link set wlan0 down", 1},
        {"ip addr del 10.0.0.2/24 dev eth0", 1},
        {"gio trash --empty", 5},
        {"trash-empty", 5},
        {"gsettings get org.gnome.desktop.interface color-scheme", -1},
        {"dconf read /org/gnome/desktop/interface/gtk-theme", -1},
        {"nmcli device status", -1},
        {"nmcli -t -f active,ssid dev wifi", -1},
        {"systemctl status cups", -1},
        {"systemctl --user list-units", -1},
        {"loginctl lock-session", -1},
        {"timedatectl", -1},
        {"apt list --installed", -1},
        {"dpkg -l | grep vlc", -1},
        {"flatpak list", -1},
        {"secret-tool lookup service mail", -1},
        {"ip addr show", -1},
        {"rfkill list", -1},
        {"powerprofilesctl get", -1},
        {"gio trash notes.txt", -1},
        {"ls -la", -1},
        {"ls 2>/dev/null", -1},
        {"make > /dev/null", -1},
        {"cmd 2>&1", -1},
        {"git status", -1},
        {"mvn package", -1},
        {"brew install rmlint", -1},
        {"npm run format", -1},
        {"grep -r delete_me .", -1},
        {"git checkout main", -1},
        {"curl -s https://api.github.com | jq .", -1},
        {"echo hi", -1},
    };
    const QStringList& patterns = riskPatterns();
    // The table names indexes 0 to 5, so with another number of patterns its expectations would no
    // longer fit and the test stops here.
    ASSERT_EQ(patterns.size(), 6);
    for (const auto& c : cases) {
        const QString line = QString::fromUtf8(c.line);
        // The yes-or-no function is checked apart from the list, so the two can't drift apart: for
        // "git status" it must say false and the loop below must leave first at -1.
        EXPECT_EQ(matchesRiskPattern(line), c.pattern >= 0) << c.line;
        int first = -1;
        // Stops at the first hit, so the lowest index wins. "git push origin main" has to miss
        // patterns 0 and 1 before 2 catches it; a pattern 0 grown too broad would show up here as
        // 0 instead of 2.
        for (int i = 0; i < patterns.size() && first < 0; ++i) {
            // The list holds bare pattern text, so the options have to be given here. Ignoring
            // case is what makes "RM -R tmp" count like "rm -r tmp".
            const QRegularExpression re(patterns[i], QRegularExpression::CaseInsensitiveOption |
                                                          QRegularExpression::UseUnicodePropertiesOption);
            // An invalid expression matches nothing, so without this check a broken pattern would
            // look like one that merely missed the line.
            ASSERT_TRUE(re.isValid()) << i;
            if (re.match(line).hasMatch()) first = i;
        }
        EXPECT_EQ(first, c.pattern) << c.line;
    }
}

TEST(CommandPolicyTest, RawValuesAreExact) {
    EXPECT_EQ(allCommandPolicies.size(), 4u);
    for (CommandPolicy p : allCommandPolicies) EXPECT_EQ(commandPolicyFromRaw(rawValue(p)), p);
    // The round trip above would still pass if a name changed in both directions at once; this
    // pins the actual text, which stored settings depend on.
    EXPECT_EQ(rawValue(CommandPolicy::risky), "risky");
    // Reading is strict about case and spaces. Anything that isn't an exact name gives nullopt
    // instead of a default, which leaves the fallback to the caller.
    for (const char* raw : {"", "Risky", "TRUST", " off", "never"})
        EXPECT_EQ(commandPolicyFromRaw(QString::fromUtf8(raw)), std::nullopt) << raw;
}

class ConfirmTest : public testing::PlatformTest {
protected:
    void SetUp() override {
        PlatformTest::SetUp();
        m_dialogs = std::make_shared<fakes::FakeDialogs>();
        // A copy of the current services: only the dialogs are swapped, the rest stay as they
        // were, and nothing changes until install().
        auto services = platform::services();
        services.dialogs = m_dialogs;
        platform::install(services);
    }

    // Shared with the installed services, so a test can set the answer and read the questions
    // while confirm uses the same object.
    std::shared_ptr<fakes::FakeDialogs> m_dialogs;
};

TEST_F(ConfirmTest, SettingsStoreWritesThePolicyByName) {
    Settings::shared().setCommandPolicy(CommandPolicy::trust);
    EXPECT_EQ(platform::stringValue(*m_defaults, "commandPolicy"), "trust");
    EXPECT_EQ(storedCommandPolicy(), CommandPolicy::trust);
    // Differs from the first policy, so a leftover "trust" can't pass for the value read after
    // reopenDefaults().
    Settings::shared().setCommandPolicy(CommandPolicy::off);
    reopenDefaults();
    EXPECT_EQ(storedCommandPolicy(), CommandPolicy::off);
}

TEST_F(ConfirmTest, AsksOnlyWhereThePolicySays) {
    struct Case {
        // nullopt stands for no entry at all, which is tested apart from an empty string.
        std::optional<platform::DefaultsValue> stored;
        bool risky;
        bool asks;
    };
    // A missing, empty, miscased or wrongly typed entry acts like "risky": it asks only when the
    // flag is true. "ask" asks for both flags, while "trust" and "off" ask for neither and let the
    // command run.
    const std::vector<Case> cases{
        {std::nullopt, true, true},  {std::nullopt, false, false},
        {QString(""), true, true},   {QString(""), false, false},
        {QString("Risky"), true, true}, {QString("Risky"), false, false},
        {QString("risky"), true, true}, {QString("risky"), false, false},
        {true, true, true},          // a stored value of another type is no policy either
        {QString("ask"), false, true}, {QString("ask"), true, true},
        {QString("trust"), true, false}, {QString("trust"), false, false},
        {QString("off"), true, false}, {QString("off"), false, false},
    };
    for (const auto& c : cases) {
        if (c.stored) m_defaults->set("commandPolicy", *c.stored);
        else m_defaults->remove("commandPolicy");
        // Both answers are tried to show whether the dialog decides. Under "ask" the result
        // follows the answer, true and then false; under "trust" it stays true even when the
        // answer is false.
        for (bool answer : {true, false}) {
            // The record grows with each question, so it is emptied before each call to make the
            // expected count 0 or 1.
            m_dialogs->asked.clear();
            m_dialogs->answer = answer;
            // The text is the same risky line in each row, yet rows with a false flag expect no
            // question under "risky": confirm goes by the flag it is given, not by the text.
            const bool run = Shell::confirm("rm -rf build", c.risky);
            EXPECT_EQ(m_dialogs->asked.size(), c.asks ? 1u : 0u) << c.risky;
            EXPECT_EQ(run, c.asks ? answer : true) << c.risky;
        }
    }
}

TEST_F(ConfirmTest, QuestionTextsFollowTheRisk) {
    // Needed for the first call below, since a command not flagged risky raises no question under
    // the "risky" policy.
    m_defaults->set("commandPolicy", QString("ask"));
    Shell::confirm("echo hi", false);
    Shell::confirm("echo <b>hi</b> > notes.txt", true);
    ASSERT_EQ(m_dialogs->asked.size(), 2u);
    const auto& plain = m_dialogs->asked[0];
    EXPECT_EQ(plain.style, Dialogs::Style::informational);
    EXPECT_EQ(plain.message, "Run this command?");
    EXPECT_EQ(plain.detail, "echo hi");
    EXPECT_EQ(plain.confirmTitle, "Run");
    EXPECT_EQ(plain.cancelTitle, "Cancel");
    const auto& risky = m_dialogs->asked[1];
    EXPECT_EQ(risky.style, Dialogs::Style::warning);
    EXPECT_EQ(risky.message, "Run this command? It may change or delete things.");
    // Angle brackets reach the dialog unchanged; confirm doesn't escape markup.
    EXPECT_EQ(risky.detail, "echo <b>hi</b> > notes.txt");
}

// What is asked about is what runs: a right-to-left override can't make "rm" read as another
// word, nor an invisible character hide in the command, not even one that ordinary writing uses
// (a joiner inside a word, a variation selector, a Hangul filler): each makes another command.
// Line breaks and tabs show as they are.
TEST_F(ConfirmTest, InvisibleCharactersInACommandAreWrittenOut) {
    m_defaults->set("commandPolicy", QString("ask"));
    struct Case {
        QString command, shown;
    };
    const Case cases[] = {
        {"echo \u202Emr- fr\u202C ~", "echo \\u202Emr- fr\\u202C ~"},
        {"rm -rf ~/\u2067x\u2069 \u200B\u200E\u061C", "rm -rf ~/\\u2067x\\u2069 \\u200B\\u200E\\u061C"},
        {"printf 'a\rb'\ttab\nnext \u2028\u0085\x1b[2J", "printf 'a\\u000Db'\ttab\nnext \\u2028\\u0085\\u001B[2J"},
        {QString::fromUcs4(U"tag\U000E0041 \U0001F600 caf\u00e9"), QString::fromUcs4(U"tag\\U000E0041 \U0001F600 caf\u00e9")},
        {QString("lone ") + QChar(0xD800) + "x", "lone \\uD800x"},
        {QString::fromUcs4(U"cat ~/Docu\u200Dments/\u0645\u06CC\u200C\u062E \U0001F469\u200D\U0001F4BB \u2764\uFE0F \u3164"),
         QString::fromUcs4(U"cat ~/Docu\\u200Dments/\u0645\u06CC\\u200C\u062E \U0001F469\\u200D\U0001F4BB \u2764\\uFE0F \\u3164")},
    };
    for (const Case& c : cases) {
        m_dialogs->asked.clear();
        Shell::confirm(c.command, false);
        ASSERT_EQ(m_dialogs->asked.size(), 1u);
        EXPECT_EQ(m_dialogs->asked[0].detail, c.shown);
    }
}

// With nobody to ask, a needed question counts as refused. "trust" needs no question, so even a
// risky command still runs without the service.
TEST_F(ConfirmTest, NoDialogServiceMeansNoRun) {
    auto services = platform::services();
    services.dialogs = nullptr;
    platform::install(services);
    m_defaults->set("commandPolicy", QString("ask"));
    EXPECT_FALSE(Shell::confirm("ls", false));
    m_defaults->set("commandPolicy", QString("trust"));
    EXPECT_TRUE(Shell::confirm("ls", true));
}

}  // namespace
}  // namespace pellora
