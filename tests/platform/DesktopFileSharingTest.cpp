// The desktop's senders of files, found and run as a user's desktop has them: mail composers of
// the test's own that record what they are handed (set through $MAILER, which the real xdg-email
// hands on, or as the desktop's mailto handler, which the real xdg-mime names alike), and
// stand-ins for KDE Connect's and Bluetooth's command lines on the PATH.
#include "platform/linux/DesktopFileSharing.h"

#include "support/ScopedEnv.h"
#include "support/TestPlatform.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QUrl>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <mutex>
#include <string_view>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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
        // The composer gets one mailto address.
        recorder("composer");
    }

    // A stand-in mail client: it keeps every call's arguments, one line each, adding them whole
    // (xdg-email may still be running when the test looks).
    void recorder(const QString& name) {
        const QByteArray r = record(name);
        script(name, "{ cat '" + r + "' 2>/dev/null; printf '%s\\n' \"$@\"; } > '" + r + ".part' && mv '" + r + ".part' '" + r + "'\n");
    }
    QString files(const QString& name) const { return m_dir.filePath(QStringLiteral("files/") + name); }
    // A key outside the picked files, and picked files one of whose paths names it after a comma.
    QStringList pickedBesideAKey() {
        const QString secret = m_dir.filePath("home/u/.ssh/id_rsa");
        QDir().mkpath(QFileInfo(secret).path());
        QFile f(secret);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("key");
        return {made("x," + secret), made("it's, here.txt"), made("one.txt")};
    }
    // A file of the picked files' folder, made with its folders.
    QString made(const QString& name) const {
        const QString path = files(name);
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
        f.write("x");
        return path;
    }
    // A desktop entry for mailto addresses that starts `exec` (with %u after it).
    void entry(const QByteArray& id, const QByteArray& exec, const QByteArray& more = {}) {
        write("data/applications/" + id + ".desktop", "[Desktop Entry]\nType=Application\nName=" + id + "\nExec=" + exec +
                                                         " %u\nMimeType=x-scheme-handler/mailto;\n" + more);
    }
    void write(const QString& path, const QByteArray& text) {
        QDir().mkpath(QFileInfo(m_dir.filePath(path)).path());
        QFile f(m_dir.filePath(path));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    // The desktop's default composer for mailto links: the named program in the test's folder.
    void mailHandler(const QByteArray& program) {
        entry(program, m_dir.filePath("bin/" + program).toUtf8());
        write("config/mimeapps.list", "[Default Applications]\nx-scheme-handler/mailto=" + program + ".desktop\n");
    }
    // The id the real xdg-mime names for mailto addresses here.
    static QString xdgMimeNames() {
        QProcess p;
        p.setStandardInputFile(QProcess::nullDevice());
        p.start("/usr/bin/xdg-mime", {"query", "default", "x-scheme-handler/mailto"});
        if (!p.waitForFinished(60000)) return "(xdg-mime didn't answer)";
        return QString::fromUtf8(p.readAllStandardOutput()).trimmed().remove(".desktop");
    }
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
    // The files Thunderbird's compose arguments attach, read as it reads them: the quoted list,
    // split at commas, each a URL or a path.
    static QStringList composed(const QStringList& arguments) {
        EXPECT_GE(arguments.size(), 2);
        EXPECT_EQ(arguments.value(arguments.size() - 2), "-compose");
        const QString compose = arguments.value(arguments.size() - 1);
        EXPECT_TRUE(compose.startsWith("attachment='") && compose.endsWith("'")) << compose.toStdString();
        const QString list = compose.mid(12, compose.size() - 13);
        EXPECT_FALSE(list.contains('\'')) << list.toStdString();
        QStringList out;
        for (const QString& item : list.split(',')) {
            const QUrl url(item, QUrl::StrictMode);
            out << (url.isLocalFile() ? url.toLocalFile() : item);
        }
        return out;
    }
    static QStringList titles(const std::vector<FileSharing::Way>& ways) {
        QStringList out;
        for (const auto& w : ways) out << w.title;
        return out;
    }
    std::optional<QString> email(DesktopFileSharing& sharing, const QStringList& paths) {
        for (const auto& w : sharing.ways())
            if (w.title == "Email") return sharing.share(w.id, paths, {});
        ADD_FAILURE() << "no Email";
        return std::nullopt;
    }

    QTemporaryDir m_dir;
    std::vector<std::unique_ptr<ScopedEnv>> m_env;
};

TEST_F(DesktopFileSharingTest, EmailOnlyWhereTheDesktopHasAMailClient) {
    DesktopFileSharing sharing;
    EXPECT_TRUE(sharing.ways().empty());

    mailHandler("composer");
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
    EXPECT_EQ(sharing.share(ways[0].id, both, {}), std::nullopt);
    EXPECT_EQ(recorded("kdeconnect").mid(1),
              (QStringList{"--share " + both[0] + " --device 7a1f", "--share " + both[1] + " --device 7a1f"}));
    EXPECT_EQ(sharing.share(ways[2].id, both, {}), std::nullopt);
    EXPECT_EQ(recorded("bluetooth"), both);

    script("kdeconnect-cli", "echo 'error: device not reachable' >&2\nexit 1\n");
    EXPECT_EQ(sharing.share(ways[1].id, both, {}), "KDE Connect couldn't send one.txt.");
}

// Thunderbird reads "attachment='a,b'" as two files and a quote as the list's end: a picked file
// whose path holds a comma must never bring along the file its tail names, whichever way the
// desktop makes Thunderbird the mail client.
TEST_F(DesktopFileSharingTest, ThunderbirdGetsEveryPickedFileAndNothingElse) {
    const QStringList picked = pickedBesideAKey();
    recorder("thunderbird");
    script("kreadconfig5", "case \"$*\" in *Defaults*) echo Work ;; *PROFILE_Work*) echo 'thunderbird -P' ;; esac\n");

    struct Case {
        const char* how;
        std::function<void(std::vector<std::unique_ptr<ScopedEnv>>&)> set;
    };
    const Case cases[] = {
        {"the desktop's mailto handler", [&](auto&) { mailHandler("thunderbird"); }},
        {"$MAILER", [&](auto& env) { env.push_back(std::make_unique<ScopedEnv>("MAILER", m_dir.filePath("bin/thunderbird").toUtf8())); }},
        {"KDE's e-mail profile",
         [&](auto& env) {
             mailHandler("composer");
             env.push_back(std::make_unique<ScopedEnv>("XDG_CURRENT_DESKTOP", "KDE"));
             env.push_back(std::make_unique<ScopedEnv>("KDE_SESSION_VERSION", "5"));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        QFile::remove(QString::fromUtf8(record("thunderbird")));
        std::vector<std::unique_ptr<ScopedEnv>> env;
        c.set(env);
        DesktopFileSharing sharing;
        EXPECT_EQ(email(sharing, picked), std::nullopt);
        EXPECT_EQ(composed(recorded("thunderbird")), picked);
    }
}

// Where the mail-apps rules and xdg-mime name different clients (an added association, as "Open
// With" writes, that xdg-mime passes over; no default, the first in mimeinfo.cache before the
// highest InitialPreference), and where Thunderbird goes by another program name, the client
// xdg-mime names is the one that opens, and it gets each picked file once and nothing else.
TEST_F(DesktopFileSharingTest, TheClientXdgMimeNamesOpensWithExactlyThePickedFiles) {
    const QStringList picked = pickedBesideAKey();
    recorder("thunderbird");
    recorder("evolution");
    const QString renamed = m_dir.filePath("opt/thunderbird/mail-client");
    QDir().mkpath(QFileInfo(renamed).path());
    ASSERT_TRUE(QFile::link(m_dir.filePath("bin/thunderbird"), renamed));
    const QByteArray thunderbird = m_dir.filePath("bin/thunderbird").toUtf8(), evolution = m_dir.filePath("bin/evolution").toUtf8();

    struct Case {
        const char* what;
        std::function<void()> lay;
        const char* opens;  // the stand-in that must get the files
        const char* named;  // the id xdg-mime names
    };
    const Case cases[] = {
        {"an added association to Evolution, Thunderbird first in the cache",
         [&] {
             entry("thunderbird", thunderbird);
             entry("evolution", evolution);
             write("config/mimeapps.list", "[Added Associations]\nx-scheme-handler/mailto=evolution.desktop;\n");
             write("data/applications/mimeinfo.cache", "[MIME Cache]\nx-scheme-handler/mailto=thunderbird.desktop;evolution.desktop;\n");
         },
         "thunderbird", "thunderbird"},
        {"Thunderbird preferred by its entry, Evolution first in the cache",
         [&] {
             entry("thunderbird", thunderbird, "InitialPreference=2\n");
             entry("evolution", evolution);
             write("data/applications/mimeinfo.cache", "[MIME Cache]\nx-scheme-handler/mailto=evolution.desktop;thunderbird.desktop;\n");
         },
         "evolution", "evolution"},
        {"Thunderbird installed under another name",
         [&] {
             entry("mail", renamed.toUtf8());
             write("config/mimeapps.list", "[Default Applications]\nx-scheme-handler/mailto=mail.desktop\n");
         },
         "thunderbird", "mail"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QDir(m_dir.filePath("data/applications")).removeRecursively();
        QFile::remove(m_dir.filePath("config/mimeapps.list"));
        for (const char* who : {"thunderbird", "evolution"}) QFile::remove(QString::fromUtf8(record(who)));
        c.lay();
        EXPECT_EQ(xdgMimeNames(), c.named);
        DesktopFileSharing sharing;
        EXPECT_EQ(email(sharing, picked), std::nullopt);
        const bool evolutionOpens = std::string_view(c.opens) == "evolution";
        const QStringList arguments = recorded(c.opens);
        EXPECT_EQ(evolutionOpens ? attached(arguments.value(0)) : composed(arguments), picked);
        const char* other = evolutionOpens ? "thunderbird" : "evolution";
        EXPECT_FALSE(QFile::exists(QString::fromUtf8(record(other)))) << other << " opened";
    }
}

// xdg-email (the way to $MAILER) hands the client a mailto address made in its shell, which reads
// a backslash in a name as an escape and a line break as the name's end: such a file is refused
// there, and said, rather than attached as another file. The desktop's own mail client gets the
// same names as they are.
TEST_F(DesktopFileSharingTest, ANameOnlyXdgEmailWouldMisreadIsRefusedThereAndSentElsewhere) {
    const QString comma = made("a, b.txt"), backslash = made("back\\nslash.txt"), lines = made("two\nlines.txt");
    {
        ScopedEnv mailer("MAILER", m_dir.filePath("bin/composer").toUtf8());
        DesktopFileSharing sharing;
        EXPECT_EQ(email(sharing, {comma}), std::nullopt);
        EXPECT_EQ(attached(recorded("composer").value(0)), QStringList{comma});
        EXPECT_EQ(email(sharing, {backslash, comma}),
                  "\u201cback\\nslash.txt\u201d can't be attached: the mail client would misread a name with a backslash.");
        EXPECT_EQ(email(sharing, {lines}),
                  "\u201ctwo lines.txt\u201d can't be attached: the mail client would misread a name with a line break.");
        EXPECT_EQ(recorded("composer").size(), 1);
    }
    mailHandler("composer");
    DesktopFileSharing sharing;
    EXPECT_EQ(email(sharing, {backslash, lines, comma}), std::nullopt);
    EXPECT_TRUE(testing::waitUntil([&] { return recorded("composer").size() >= 2; }, 10000));
    EXPECT_EQ(attached(recorded("composer").value(1)), (QStringList{backslash, lines, comma}));
}

// xdg-email resolves each path's links before it makes the one mailto address: files picked
// through a linked folder count at their resolved length, and are refused before anything starts
// when that is too long. A failure that comes only after the sender's grace is told all the same.
TEST_F(DesktopFileSharingTest, ThroughXdgEmailResolvedPathsCountAndALateFailureIsTold) {
    // 300 short names through a link to a folder whose own path is 400 bytes longer.
    const QString deep = m_dir.filePath("files/" + QString(200, u'e') + "/" + QString(200, u'f'));
    ASSERT_TRUE(QDir().mkpath(deep));
    ASSERT_TRUE(QFile::link(deep, m_dir.filePath("l")));
    QStringList viaLink;
    for (int i = 0; i < 300; ++i) {
        QFile f(deep + QStringLiteral("/%1").arg(i));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        viaLink << m_dir.filePath(QStringLiteral("l/%1").arg(i));
    }
    ScopedEnv mailer("MAILER", m_dir.filePath("bin/composer").toUtf8());
    DesktopFileSharing sharing(std::chrono::milliseconds(300));
    EXPECT_EQ(email(sharing, viaLink),
              "These 300 files can't go into one email: together their names are longer than the 128 KiB the system "
              "lets the mail client be handed at once. Attach them in smaller groups, or compress them into one ZIP first.");
    EXPECT_FALSE(QFile::exists(QString::fromUtf8(record("composer")))) << "the mail client was started";

    // A client that fails, and says why, only after the grace.
    script("slow", "sleep 2\necho 'slow: Argument list too long' >&2\nexit 126\n");
    ScopedEnv slow("MAILER", m_dir.filePath("bin/slow").toUtf8());
    struct Told {
        std::mutex mutex;
        std::optional<QString> reason;
    };
    const auto told = std::make_shared<Told>();
    std::optional<QString> answer = QStringLiteral("no Email");
    for (const auto& w : sharing.ways())
        if (w.title == "Email")
            answer = sharing.share(w.id, {files("one.txt")}, [told](const QString& reason) {
                std::lock_guard lock(told->mutex);
                told->reason = reason;
            });
    EXPECT_EQ(answer, std::nullopt);
    const auto reason = [&] {
        std::lock_guard lock(told->mutex);
        return told->reason;
    };
    EXPECT_TRUE(testing::waitUntil([&] { return reason().has_value(); }, 20000));
    EXPECT_EQ(reason(), "slow: Argument list too long");
}

// What stops a message is said as it is: a name that isn't UTF-8 (it reaches the app as a
// replacement character, as the copied files' addresses are read), a file gone meanwhile, and
// more files than one program can be handed (their names together past the system's 128 KiB for
// one argument), whichever way the mail client is reached. Nothing is started then.
TEST_F(DesktopFileSharingTest, WhatStopsAMessageIsSaid) {
    // A real file whose name is Latin-1, as the file manager's copied address names it.
    const QByteArray latin1 = QFile::encodeName(files("")) + "caf\xe9.txt";
    const int fd = ::open(latin1.constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(fd, 0);
    ::close(fd);
    const QString undecodable = QUrl::fromEncoded("file://" + latin1.toPercentEncoding("/")).toLocalFile();
    // 300 files, each named with 80 accented letters: ~500 bytes each once percent-encoded.
    QStringList many;
    for (int i = 0; i < 300; ++i) many << made(QStringLiteral("many/%1 ").arg(i) + QString(80, u'\u00e9'));
    const QString tooMany = "These 300 files can't go into one email: together their names are longer than the 128 KiB the system "
                            "lets the mail client be handed at once. Attach them in smaller groups, or compress them into one ZIP first.";
    recorder("thunderbird");

    for (const char* way : {"composer", "thunderbird", "$MAILER"}) {
        SCOPED_TRACE(way);
        std::optional<ScopedEnv> mailer;
        const char* client = way;
        if (std::string_view(way) == "$MAILER") {
            mailer.emplace("MAILER", m_dir.filePath("bin/composer").toUtf8());
            client = "composer";
            QFile::remove(QString::fromUtf8(record(client)));
        } else {
            mailHandler(client);
        }
        DesktopFileSharing sharing;
        EXPECT_EQ(email(sharing, {files("one.txt"), undecodable}),
                  "\u201ccaf\uFFFD.txt\u201d can't be attached: its name isn't valid UTF-8 text, so it can't be handed to "
                  "the mail client. Rename it and try again.");
        EXPECT_EQ(email(sharing, {files("one.txt"), files("gone.txt")}), "\u201cgone.txt\u201d can't be attached: it no longer exists.");
        EXPECT_EQ(email(sharing, many), tooMany);
        EXPECT_FALSE(QFile::exists(QString::fromUtf8(record(client)))) << "the mail client was started";
        // Fewer of them go.
        EXPECT_EQ(email(sharing, many.mid(0, 40)), std::nullopt);
        EXPECT_EQ(recorded(client).join('\n').count("/many/"), 40);
    }
}

namespace {

// The most memory the process has held since the peak was last reset, and that reset.
qint64 peakKiB() {
    QFile f("/proc/self/status");
    if (!f.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return -1;
}
bool resetPeak() {
    QFile f("/proc/self/clear_refs");
    return f.open(QIODevice::WriteOnly) && f.write("5") == 1;
}

}  // namespace

// A listing, a sender or a helper that floods its output costs no more memory than a bound, and
// nothing of it reaches Pellora's own output.
TEST_F(DesktopFileSharingTest, FloodingToolsAreReadToABound) {
    const QByteArray flood = "head -c 100000000 /dev/zero | tr '\\000' x";
    script("kdeconnect-cli",
           "case \"$1\" in\n"
           "--list-available) printf '7a1f Pixel 7\\nb2c Tablet\\n7a1f Pixel 7\\n'; " + flood + " ;;\n"
           "--share) " + flood + " & " + flood + " >&2; wait ;;\n"
           "esac\nexit 0\n");
    const QByteArray shortFlood = "head -c 10000000 /dev/zero | tr '\\000' x";
    script("bluetooth-sendto", shortFlood + " & " + shortFlood + " >&2; wait; exit 1\n");
    DesktopFileSharing sharing;

    ASSERT_TRUE(resetPeak());
    const qint64 before = peakKiB();
    const auto ways = sharing.ways();
    // A phone listed twice is one phone.
    EXPECT_EQ(titles(ways), (QStringList{"Pixel 7 (KDE Connect)", "Tablet (KDE Connect)", "Bluetooth\u2026"}));
    ASSERT_GE(ways.size(), 3u);
    EXPECT_EQ(sharing.share(ways.front().id, {files("one.txt")}, {}), std::nullopt);

    // What the sender prints would land in our own output: it is caught here.
    QTemporaryFile caught;
    ASSERT_TRUE(caught.open());
    std::fflush(stdout);
    const int saved = ::dup(1);
    ::dup2(caught.handle(), 1);
    const auto told = sharing.share(ways.back().id, {files("one.txt")}, {});
    std::fflush(stdout);
    ::dup2(saved, 1);
    ::close(saved);
    // (Still running after the grace on a busy machine: nothing to tell.)
    if (told) EXPECT_LE(told->size(), 300);
    EXPECT_LT(caught.size(), 1024) << "the sender's output reached ours";
    EXPECT_LT(peakKiB() - before, 64 * 1024) << "KiB held at the peak";
}

}  // namespace
}  // namespace pellora::platform
