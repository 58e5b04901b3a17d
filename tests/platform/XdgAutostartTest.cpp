// Starting at login through the XDG autostart entry: the entry written, read back and removed, in
// a temporary folder.
#include "platform/linux/XdgAutostart.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace pellora {
namespace {

using platform::linux_backend::XdgAutostart;

QString read(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

void write(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

TEST(XdgAutostartTest, EnablingWritesAnEntryNamingTheProgramAndDisablingRemovesIt) {
    QTemporaryDir dir;
    XdgAutostart item(dir.path() + "/autostart", "/opt/Pellora/bin/pellora");
    EXPECT_FALSE(item.isEnabled());

    ASSERT_TRUE(item.setEnabled(true));  // the folder is made on the way
    EXPECT_TRUE(item.isEnabled());
    const QString entry = read(dir.path() + "/autostart/dev.corvane.pellora.desktop");
    EXPECT_TRUE(entry.startsWith("[Desktop Entry]\n"));
    EXPECT_TRUE(entry.contains("\nType=Application\n"));
    EXPECT_TRUE(entry.contains("\nExec=\"/opt/Pellora/bin/pellora\"\n"));

    ASSERT_TRUE(item.setEnabled(false));
    EXPECT_FALSE(item.isEnabled());
    EXPECT_FALSE(QFile::exists(item.entryPath()));
    EXPECT_TRUE(item.setEnabled(false));  // nothing left to remove
}

TEST(XdgAutostartTest, ProgramPathsAreQuotedSoTheLauncherStartsExactlyThatFile) {
    EXPECT_EQ(XdgAutostart::execArgument("/home/a b/pellora"), "\"/home/a b/pellora\"");
    // ", `, $ and \ escaped inside the quotes, then every backslash doubled for the string value.
    EXPECT_EQ(XdgAutostart::execArgument("/x/$HOME`id`\"q\\"), "\"/x/\\\\$HOME\\\\`id\\\\`\\\\\"q\\\\\\\\\"");
    EXPECT_EQ(XdgAutostart::execArgument("/x/100%"), "\"/x/100%%\"");
    EXPECT_EQ(XdgAutostart::execArgument("/x/a\nExec=evil"), "");  // a line break would start a new key

    QTemporaryDir dir;
    XdgAutostart item(dir.path(), "/x/a\nb");
    EXPECT_FALSE(item.setEnabled(true));
    EXPECT_FALSE(QFile::exists(item.entryPath()));
}

TEST(XdgAutostartTest, AnEntryTheDesktopWouldSkipCountsAsOff) {
    QTemporaryDir dir;
    XdgAutostart item(dir.path(), "/usr/bin/pellora");
    write(item.entryPath(), "[Desktop Entry]\nType=Application\nExec=pellora\nHidden=true\n");
    EXPECT_FALSE(item.isEnabled());
    write(item.entryPath(), "[Desktop Entry]\nExec=pellora\nX-GNOME-Autostart-enabled=false\n");
    EXPECT_FALSE(item.isEnabled());
    // The same keys in another group do not count.
    write(item.entryPath(), "[Desktop Entry]\nExec=pellora\n[Desktop Action x]\nHidden=true\n");
    EXPECT_TRUE(item.isEnabled());
    // Turning it on again replaces the skipped entry with a fresh one.
    write(item.entryPath(), "[Desktop Entry]\nExec=pellora\nHidden=true\n");
    ASSERT_TRUE(item.setEnabled(true));
    EXPECT_TRUE(item.isEnabled());
}

TEST(XdgAutostartTest, AnUnwritableFolderFailsAndChangesNothing) {
    QTemporaryDir dir;
    write(dir.path() + "/file", "x");  // the autostart "folder" is a file
    XdgAutostart item(dir.path() + "/file", "/usr/bin/pellora");
    EXPECT_FALSE(item.setEnabled(true));
    EXPECT_FALSE(item.isEnabled());
}

}  // namespace
}  // namespace pellora
