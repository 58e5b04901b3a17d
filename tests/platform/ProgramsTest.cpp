// Programs are found in PATH's absolute folders only, and what is started gets no other: a program
// planted in the working folder is never started, whatever PATH says of it.
#include "platform/Programs.h"

#include "platform/linux/DesktopEntries.h"
#include "platform/linux/DesktopFileSharing.h"
#include "platform/linux/XdgWorkspace.h"
#include "support/ScopedEnv.h"
#include "support/TestPlatform.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

namespace pellora::platform {
namespace {

using testing::ScopedEnv;

// The working folder for one scope.
class InFolder {
public:
    explicit InFolder(const QString& folder) : m_old(QDir::currentPath()) { EXPECT_TRUE(QDir::setCurrent(folder)); }
    InFolder(const InFolder&) = delete;
    InFolder& operator=(const InFolder&) = delete;
    ~InFolder() { QDir::setCurrent(m_old); }

private:
    QString m_old;
};

class ProgramsTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }

    QString path(const QString& relative) const { return m_dir.filePath(relative); }
    void file(const QString& relative, const QByteArray& body, bool executable = true) {
        QDir().mkpath(QFileInfo(path(relative)).path());
        QFile f(path(relative));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(body);
        f.close();
        QFile::setPermissions(path(relative), QFile::ReadOwner | QFile::WriteOwner | (executable ? QFile::ExeOwner : QFile::Permissions()));
    }

    QTemporaryDir m_dir;
};

TEST_F(ProgramsTest, OnlyAbsoluteFoldersOfPathCount) {
    for (const char* p : {"a/prog", "b/prog", "b/plain", "b/tool", "work/prog", "work/bin/prog"}) file(p, "#!/bin/sh\n");
    file("a/plain", "#!/bin/sh\n", false);
    QDir().mkpath(path("a/tool"));
    const QByteArray a = path("a").toUtf8(), b = path("b").toUtf8();
    const InFolder work(path("work"));

    struct Case {
        const char* what;
        std::optional<QByteArray> pathVariable;
        QString name;
        QString found;
    };
    const Case cases[] = {
        {"the first folder that has it", a + ":" + b, "prog", path("a/prog")},
        {"a file that isn't executable, or a folder, is passed", a + ":" + b, "plain", path("b/plain")},
        {"a folder of the name is passed", a + ":" + b, "tool", path("b/tool")},
        {"a dot names the working folder: passed", ".:" + b, "prog", path("b/prog")},
        {"an empty entry names it too", ":" + b + ":", "prog", path("b/prog")},
        {"a relative folder is passed", "bin:" + b, "prog", path("b/prog")},
        {"none absolute: the system's folders", QByteArray(".:bin"), "sh", "/usr/bin/sh"},
        {"no PATH at all: the same", std::nullopt, "sh", "/usr/bin/sh"},
        {"an absolute path as it stands", QByteArray("."), path("a/prog"), path("a/prog")},
        {"an absolute path that isn't executable", a, path("a/plain"), ""},
        {"a relative path, never", ".:" + a, "./prog", ""},
        {"a path below the working folder, never", ".:" + a, "bin/prog", ""},
        {"nothing of that name", a + ":" + b, "absent", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ScopedEnv pathVariable("PATH", c.pathVariable);
        EXPECT_EQ(programs::find(c.name), c.found);
    }

    // What is started gets only the absolute folders, each once.
    const ScopedEnv pathVariable("PATH", ".:" + a + "::bin:" + b + ":" + a);
    EXPECT_EQ(programs::childEnvironment().value("PATH"), QString::fromUtf8(a + ":" + b));
    const auto entries = programs::childEnvironmentEntries();
    EXPECT_EQ(std::count_if(entries.begin(), entries.end(), [](const QByteArray& e) { return e.startsWith("PATH="); }), 1);
    EXPECT_NE(std::find(entries.begin(), entries.end(), "PATH=" + a + ":" + b), entries.end());
}

// With "." first in PATH and the working folder holding a program of every name the share and
// open paths start (and of the tools xdg-utils' scripts run), none of them is ever started: not
// xdg-open, xdg-email, a mail client named bare by $MAILER or by a desktop entry's Exec, KDE
// Connect's or Bluetooth's sender. The real folder after it is a copy of /usr/bin without mail
// clients, senders and browsers, so that nothing real opens here.
TEST_F(ProgramsTest, AProgramPlantedInTheWorkingFolderIsNeverStarted) {
    const QRegularExpression opensSomething("thunderbird|icedove|evolution|kdeconnect|bluetooth|blueman|firefox|chrom|browser");
    QDir().mkpath(path("usr-bin"));
    for (const QString& name : QDir("/usr/bin").entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot))
        if (!opensSomething.match(name).hasMatch()) QFile::link("/usr/bin/" + name, path("usr-bin/" + name));
    const QByteArray planted = path("planted.record").toUtf8();
    for (const char* name : {"xdg-open", "xdg-email", "xdg-mime", "thunderbird", "kdeconnect-cli", "bluetooth-sendto",
                             "blueman-sendto", "kreadconfig5", "which", "sed", "grep", "awk", "cut", "head", "readlink",
                             "basename", "cat", "iconv", "file", "gio", "dbus-send", "xprop", "x-www-browser"})
        file(QStringLiteral("work/") + name, "#!/bin/sh\necho \"$0\" >> '" + planted + "'\n");
    // A text file the real xdg-open opens with a handler of the test's own, which records it.
    const QByteArray opened = path("opened.record").toUtf8();
    file("handler", "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + opened + ".part' && /usr/bin/mv '" + opened + ".part' '" + opened + "'\n");
    file("data/applications/handler.desktop",
         "[Desktop Entry]\nType=Application\nName=Handler\nExec=" + path("handler").toUtf8() + " %f\nMimeType=text/plain;\n", false);
    file("config/mimeapps.list", "[Default Applications]\ntext/plain=handler.desktop\nx-scheme-handler/mailto=mail.desktop\n", false);
    // The desktop's mail client, started by a bare name.
    file("data/applications/mail.desktop",
         "[Desktop Entry]\nType=Application\nName=Mail\nExec=thunderbird %u\nMimeType=x-scheme-handler/mailto;\n", false);
    file("notes.txt", "notes", false);

    std::vector<std::unique_ptr<ScopedEnv>> env;
    const auto set = [&](const char* name, const std::optional<QByteArray>& value) {
        env.push_back(std::make_unique<ScopedEnv>(name, value));
    };
    set("PATH", ".:" + path("usr-bin").toUtf8());
    set("XDG_CONFIG_HOME", path("config").toUtf8());
    set("XDG_CONFIG_DIRS", path("none").toUtf8());
    set("XDG_DATA_HOME", path("data").toUtf8());
    set("XDG_DATA_DIRS", path("none").toUtf8());
    set("XDG_CURRENT_DESKTOP", std::nullopt);
    set("BROWSER", std::nullopt);
    set("MAILER", std::nullopt);
    const InFolder work(path("work"));

    // Long enough for xdg-email to have ended, one way or another, before share() returns.
    linux_backend::DesktopFileSharing sharing(std::chrono::seconds(30));
    EXPECT_TRUE(sharing.ways().empty());  // no mail client, phone or Bluetooth sender is installed
    {
        const ScopedEnv mailer("MAILER", "thunderbird");
        const auto ways = sharing.ways();
        ASSERT_EQ(ways.size(), 1u);  // xdg-email takes it
        EXPECT_NE(sharing.share(ways[0].id, {path("notes.txt")}, {}), std::nullopt);
    }
    linux_backend::DesktopEntry entry;
    entry.name = "Mail";
    entry.exec = "thunderbird";
    EXPECT_EQ(linux_backend::launchEntry(entry), "Mail couldn't be started (thunderbird).");

    linux_backend::XdgWorkspace workspace(nullptr);
    EXPECT_EQ(workspace.open({path("notes.txt")}), ToolResult{});
    EXPECT_TRUE(testing::waitUntil([&] { return QFile::exists(QString::fromUtf8(opened)); }, 20000)) << "xdg-open opened nothing";

    EXPECT_FALSE(QFile::exists(QString::fromUtf8(planted))) << [&] {
        QFile f(QString::fromUtf8(planted));
        return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : std::string();
    }();
}

}  // namespace
}  // namespace pellora::platform
