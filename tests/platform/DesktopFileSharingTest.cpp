// The desktop's senders of files, found and run as a user's desktop has them: the real xdg-email
// and xdg-mime with a mail composer of the test's own (set through $MAILER, or as the desktop's
// mailto handler), and stand-ins for KDE Connect's and Bluetooth's command lines on the PATH.
#include "platform/linux/DesktopFileSharing.h"

#include "support/ScopedEnv.h"
#include "support/TestPlatform.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>
#include <QUrlQuery>

#include <gtest/gtest.h>

namespace pellora::platform {
namespace {

using linux_backend::DesktopFileSharing;
using testing::ScopedEnv;

class DesktopFileSharingTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        for (const char* d : {"bin", "config", "data/applications", "none", "files/folder"}) QDir().mkpath(m_dir.filePath(d));
        // Nothing of the machine's own settings: no mail handler unless a test sets one.
        m_env.emplace_back(std::make_unique<ScopedEnv>("PATH", (m_dir.filePath("bin") + ":/usr/bin:/bin").toUtf8()));
        m_env.emplace_back(std::make_unique<ScopedEnv>("XDG_CONFIG_HOME", m_dir.filePath("config").toUtf8()));
        m_env.emplace_back(std::make_unique<ScopedEnv>("XDG_CONFIG_DIRS", m_dir.filePath("none").toUtf8()));
        m_env.emplace_back(std::make_unique<ScopedEnv>("XDG_DATA_HOME", m_dir.filePath("data").toUtf8()));
        m_env.emplace_back(std::make_unique<ScopedEnv>("XDG_DATA_DIRS", m_dir.filePath("none").toUtf8()));
        m_env.emplace_back(std::make_unique<ScopedEnv>("XDG_CURRENT_DESKTOP", std::nullopt));
        m_env.emplace_back(std::make_unique<ScopedEnv>("MAILER", std::nullopt));
        for (const char* name : {"one.txt", "two words.pdf"}) {
            QFile f(m_dir.filePath(QStringLiteral("files/") + name));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("x");
        }
        // The composer: what xdg-email runs gets one mailto address; it keeps every call's
        // arguments, one line each, adding them whole (xdg-email may still be running when the
        // test looks).
        const QByteArray r = record("composer");
        script("composer", "{ cat '" + r + "' 2>/dev/null; printf '%s\\n' \"$@\"; } > '" + r + ".part' && mv '" + r +
                               ".part' '" + r + "'\n");
    }

    QString files(const char* name) const { return m_dir.filePath(QStringLiteral("files/") + name); }
    QByteArray record(const QString& who) const { return m_dir.filePath(who + ".record").toUtf8(); }
    void script(const QString& name, const QByteArray& body) {
        const QString path = m_dir.filePath("bin/" + name);
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\n" + body);
        f.close();
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    // The lines a stand-in recorded, once it wrote any.
    QStringList recorded(const QString& who) {
        const QString path = QString::fromUtf8(record(who));
        EXPECT_TRUE(testing::waitUntil([&] { return QFile::exists(path); }, 10000)) << who.toStdString() << " never ran";
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly)) return {};
        return QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
    }
    // The files a mailto address attaches.
    static QStringList attached(const QString& mailto) {
        const QUrl url(mailto);
        EXPECT_EQ(url.scheme(), "mailto");
        return QUrlQuery(url).allQueryItemValues("attach", QUrl::FullyDecoded);
    }
    static QStringList titles(const std::vector<FileSharing::Way>& ways) {
        QStringList out;
        for (const auto& w : ways) out << w.title;
        return out;
    }
    std::optional<QString> email(DesktopFileSharing& sharing, const QStringList& paths) {
        for (const auto& w : sharing.ways())
            if (w.title == "Email") return sharing.share(w.id, paths);
        ADD_FAILURE() << "no Email";
        return std::nullopt;
    }

    QTemporaryDir m_dir;
    std::vector<std::unique_ptr<ScopedEnv>> m_env;
};

TEST_F(DesktopFileSharingTest, EmailOnlyWhereTheDesktopHasAMailClient) {
    DesktopFileSharing sharing;
    EXPECT_TRUE(sharing.ways().empty());

    // The desktop's default composer, as a desktop entry for mailto addresses.
    QFile entry(m_dir.filePath("data/applications/composer.desktop"));
    ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
    entry.write("[Desktop Entry]\nType=Application\nName=Composer\nExec=" + m_dir.filePath("bin/composer").toUtf8() +
                " %u\nMimeType=x-scheme-handler/mailto;\n");
    entry.close();
    QFile apps(m_dir.filePath("config/mimeapps.list"));
    ASSERT_TRUE(apps.open(QIODevice::WriteOnly));
    apps.write("[Default Applications]\nx-scheme-handler/mailto=composer.desktop\n");
    apps.close();
    EXPECT_EQ(titles(sharing.ways()), QStringList{"Email"});
    EXPECT_EQ(email(sharing, {files("one.txt"), files("two words.pdf")}), std::nullopt);
    const QStringList calls = recorded("composer");
    ASSERT_EQ(calls.size(), 1);  // one message with both files
    EXPECT_EQ(attached(calls[0]), (QStringList{files("one.txt"), files("two words.pdf")}));
}

TEST_F(DesktopFileSharingTest, MailerTakesFilesNotFoldersAndItsFailureIsTold) {
    DesktopFileSharing sharing;
    {
        ScopedEnv mailer("MAILER", m_dir.filePath("bin/composer").toUtf8());
        EXPECT_EQ(titles(sharing.ways()), QStringList{"Email"});
        EXPECT_EQ(email(sharing, {files("folder"), files("one.txt")}), std::nullopt);
        EXPECT_EQ(attached(recorded("composer").value(0)), QStringList{files("one.txt")});
        EXPECT_EQ(email(sharing, {files("folder")}), "Folders can't be attached to an email.");
    }
    ScopedEnv failing("MAILER", "false");
    EXPECT_EQ(email(sharing, {files("one.txt")}), "The mail client couldn't be opened.");
}

TEST_F(DesktopFileSharingTest, PhonesAndBluetoothWhereTheirSendersAreInstalled) {
    // KDE Connect's command line lists the phones it reaches now as "<id> <name>" and sends one
    // file a call; the Bluetooth sender takes the files and asks for the device itself.
    script("kdeconnect-cli",
           "echo \"$@\" >> '" + record("kdeconnect") + "'\n"
           "[ \"$1\" = --list-available ] && printf '7a1f Pixel 7\\nb2c Tablet\\n'\nexit 0\n");
    script("bluetooth-sendto", "printf '%s\\n' \"$@\" >> '" + record("bluetooth") + "'\n");
    DesktopFileSharing sharing;
    const auto ways = sharing.ways();
    EXPECT_EQ(titles(ways), (QStringList{"Pixel 7 (KDE Connect)", "Tablet (KDE Connect)", "Bluetooth\u2026"}));
    ASSERT_EQ(ways.size(), 3u);
    const QStringList both{files("one.txt"), files("two words.pdf")};
    EXPECT_EQ(sharing.share(ways[0].id, both), std::nullopt);
    EXPECT_EQ(recorded("kdeconnect").mid(1),
              (QStringList{"--share " + both[0] + " --device 7a1f", "--share " + both[1] + " --device 7a1f"}));
    EXPECT_EQ(sharing.share(ways[2].id, both), std::nullopt);
    EXPECT_EQ(recorded("bluetooth"), both);

    script("kdeconnect-cli", "echo 'error: device not reachable' >&2\nexit 1\n");
    EXPECT_EQ(sharing.share(ways[1].id, both), "KDE Connect couldn't send one.txt.");
}

}  // namespace
}  // namespace pellora::platform
