// The desktop's terminal: found in the order Linux users set it, started with the command its own
// way, and its failure told in its own words. The terminals are stand-ins on a PATH of the test's
// own that do what a real one does with its command line: record it, or fail as one does.
#include "platform/linux/DesktopTerminal.h"

#include "support/ScopedEnv.h"
#include "support/TestPlatform.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace pellora::platform {
namespace {

using linux_backend::DesktopTerminal;
using testing::ScopedEnv;

class DesktopTerminalTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        QDir().mkpath(bin());
        QDir().mkpath(home());
        m_path = std::make_unique<ScopedEnv>("PATH", bin().toUtf8());
        m_terminal = std::make_unique<ScopedEnv>("TERMINAL", std::nullopt);
        m_home = std::make_unique<ScopedEnv>("HOME", home().toUtf8());
    }

    QString bin() const { return m_dir.filePath("bin"); }
    QString home() const { return m_dir.filePath("home"); }
    QString record() const { return m_dir.filePath("record"); }

    // A stand-in terminal called `name` that runs `body` (a shell script).
    void install(const QString& name, const QByteArray& body = "exit 0\n") {
        const QString path = bin() + "/" + name;
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("#!/bin/sh\n" + body);
        f.close();
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    // One that writes its folder and arguments, one a line, to the record file.
    void installRecording(const QString& name, const QByteArray& then = "exit 0\n") {
        install(name, "{ pwd; printf '%s\\n' \"$@\"; } > '" + record().toUtf8() + ".part' && /bin/mv '" + record().toUtf8() +
                          ".part' '" + record().toUtf8() + "'\n" + then);
    }
    QStringList recorded() {
        EXPECT_TRUE(testing::waitUntil([&] { return QFile::exists(record()); }, 10000));
        QFile f(record());
        if (!f.open(QIODevice::ReadOnly)) return {};
        QStringList lines = QString::fromUtf8(f.readAll()).split('\n');
        lines.removeLast();
        return lines;
    }
    // What open() reported, once it has. `desktop` gives a failing terminal all the time it needs
    // on a busy machine.
    std::optional<QString> opened(const QStringList& command, DesktopTerminal* desktop = nullptr) {
        bool reported = false;
        std::optional<QString> failure;
        (desktop ? *desktop : m_desktop).open(command, [&](std::optional<QString> f) {
            failure = f;
            reported = true;
        });
        EXPECT_FALSE(reported);  // never before open() has returned
        EXPECT_TRUE(testing::waitUntil([&] { return reported; }, 20000));
        return failure;
    }

    QTemporaryDir m_dir;
    std::unique_ptr<ScopedEnv> m_path, m_terminal, m_home;
    DesktopTerminal m_desktop;
};

TEST_F(DesktopTerminalTest, EachTerminalTakesTheCommandItsOwnWay) {
    const QStringList command{"/bin/zsh", "-l", "-c", "eval \"$1\"", "/bin/zsh", "echo 'a b'"};
    struct Case {
        const char* terminal;
        QStringList before;  // its arguments before the command
    };
    const std::vector<Case> cases{
        {"xdg-terminal-exec", {}},     {"x-terminal-emulator", {"-e"}}, {"gnome-terminal", {"--"}},
        {"konsole", {"-e"}},           {"xfce4-terminal", {"-x"}},      {"kitty", {}},
        {"alacritty", {"-e"}},         {"xterm", {"-e"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.terminal);
        QDir(bin()).removeRecursively();
        QDir().mkpath(bin());
        install(c.terminal);
        const auto found = DesktopTerminal::find(command);
        ASSERT_TRUE(found);
        EXPECT_EQ(found->program, bin() + "/" + c.terminal);
        EXPECT_EQ(found->arguments, c.before + command);
        EXPECT_EQ(m_desktop.unavailableReason(), "");
    }
}

TEST_F(DesktopTerminalTest, TheUsersChoiceComesFirst) {
    for (const char* name : {"xterm", "kitty", "gnome-terminal", "x-terminal-emulator", "xdg-terminal-exec", "foot"})
        install(name);
    const auto program = [] { return QFileInfo(DesktopTerminal::find({"htop"})->program).fileName(); };
    EXPECT_EQ(program(), "xdg-terminal-exec");

    // $TERMINAL by name or by path, with the way its own terminal takes a command; one that isn't
    // there is passed over.
    {
        const ScopedEnv chosen("TERMINAL", QByteArray("foot"));
        EXPECT_EQ(program(), "foot");
        EXPECT_EQ(DesktopTerminal::find({"htop"})->arguments, QStringList{"htop"});
    }
    {
        const ScopedEnv chosen("TERMINAL", (bin() + "/kitty").toUtf8());
        EXPECT_EQ(program(), "kitty");
    }
    {
        install("my-own-term");
        const ScopedEnv chosen("TERMINAL", QByteArray("my-own-term"));
        EXPECT_EQ(DesktopTerminal::find({"htop"})->arguments, (QStringList{"-e", "htop"}));  // the xterm way
    }
    {
        const ScopedEnv chosen("TERMINAL", QByteArray("st"));
        EXPECT_EQ(program(), "xdg-terminal-exec");
    }
    QFile::remove(bin() + "/xdg-terminal-exec");
    EXPECT_EQ(program(), "x-terminal-emulator");
    QFile::remove(bin() + "/x-terminal-emulator");
    EXPECT_EQ(program(), "gnome-terminal");
}

TEST_F(DesktopTerminalTest, WithoutOneItSaysWhichToInstall) {
    struct Case {
        const char* desktop;
        const char* package;
    };
    for (const Case& c : {Case{"GNOME", "gnome-terminal"}, Case{"KDE", "konsole"}, Case{"XFCE", "xfce4-terminal"},
                          Case{"ubuntu:GNOME", "gnome-terminal"}, Case{"", "xterm"}, Case{"i3", "xterm"}}) {
        const ScopedEnv desktop("XDG_CURRENT_DESKTOP", QByteArray(c.desktop));
        EXPECT_EQ(m_desktop.unavailableReason(),
                  QString("Terminal shortcuts need a terminal, and none is installed: install one (sudo apt-get install "
                          "%1), or set TERMINAL to the one you use.")
                      .arg(c.package))
            << c.desktop;
    }
    EXPECT_FALSE(DesktopTerminal::find({"htop"}));
    const ScopedEnv desktop("XDG_CURRENT_DESKTOP", QByteArray("KDE"));
    EXPECT_EQ(opened({"htop"}), m_desktop.unavailableReason());
}

TEST_F(DesktopTerminalTest, StartsTheWindowWithTheCommandAsItIs) {
    // Arguments that a shell would take apart reach the terminal whole; it starts in the home folder.
    installRecording("x-terminal-emulator");
    const QStringList command{"/bin/sh", "-c", "echo \"$1\"; exec sh", "sh", "it's a \"test\" $HOME `id` \\"};
    EXPECT_EQ(opened(command), std::nullopt);
    EXPECT_EQ(recorded(), QStringList{home()} + QStringList{"-e"} + command);

    // A terminal that keeps running (its window is open) has started.
    QFile::remove(record());
    installRecording("x-terminal-emulator", "exec /bin/sleep 5\n");
    EXPECT_EQ(opened({"htop"}), std::nullopt);
    EXPECT_EQ(recorded().mid(1), (QStringList{"-e", "htop"}));
}

TEST_F(DesktopTerminalTest, AFailingTerminalSaysWhy) {
    DesktopTerminal patient(std::chrono::seconds(60));
    install("gnome-terminal",
            "echo '# watch out: a warning first' >&2\necho 'Error constructing proxy for org.gnome.Terminal' >&2\nexit 1\n");
    EXPECT_EQ(opened({"htop"}, &patient), QString("Error constructing proxy for org.gnome.Terminal"));
    install("gnome-terminal", "exit 3\n");
    EXPECT_EQ(opened({"htop"}, &patient), QString("gnome-terminal stopped at once (status 3)."));
    // Found, but it can't be run (a broken interpreter line).
    install("gnome-terminal");
    QFile f(bin() + "/gnome-terminal");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write("#!/nonexistent/interpreter\n");
    f.close();
    EXPECT_EQ(opened({"htop"}, &patient), QString("gnome-terminal couldn't be started."));
}

}  // namespace
}  // namespace pellora::platform
