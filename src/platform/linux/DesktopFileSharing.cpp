#include "platform/linux/DesktopFileSharing.h"

#include "platform/Programs.h"
#include "platform/linux/DesktopEntries.h"
#include "platform/linux/HandOver.h"
#include "platform/linux/InstalledApps.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QSet>

#include <cctype>

#include <unistd.h>

namespace pellora::platform::linux_backend {

namespace {

const QString kEmail = QStringLiteral("email");
const QString kBluetooth = QStringLiteral("bluetooth");
const QString kPhonePrefix = QStringLiteral("kdeconnect:");
// How long a question to the desktop's tools may take (they are shell scripts and D-Bus clients,
// slow to start on a busy machine; nobody waits on them but a worker).
constexpr int kAskMs = 10000;

QString program(const QString& name) { return programs::find(name); }

// The most a question's answer may hold; a tool that says more is stopped and its answer taken
// to that point (a listing floods only when something is wrong with it).
constexpr qsizetype kAnswerBytes = 64 * 1024;

// Runs a short-lived tool in a session of its own; up to `bound` bytes of its standard output
// (cut at the last whole line when it said more; it is stopped then) when it ended well in time,
// else nothing. Its standard error goes nowhere, and with `bound` 0 its output too.
std::optional<QByteArray> ask(const QString& tool, const QStringList& arguments, qsizetype bound = kAnswerBytes) {
    QProcess p;
    p.setChildProcessModifier([] { ::setsid(); });
    p.setStandardInputFile(QProcess::nullDevice());
    p.setStandardErrorFile(QProcess::nullDevice());
    p.setProcessEnvironment(programs::childEnvironment());
    if (bound == 0) p.setStandardOutputFile(QProcess::nullDevice());
    p.start(tool, arguments);
    const auto stop = [&p] {
        p.kill();
        p.waitForFinished(1000);
    };
    if (!p.waitForStarted(kAskMs)) {
        stop();
        return std::nullopt;
    }
    QByteArray out;
    if (bound == 0) {
        if (!p.waitForFinished(kAskMs)) {
            stop();
            return std::nullopt;
        }
        if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) return std::nullopt;
        return out;
    }
    QElapsedTimer clock;
    clock.start();
    bool flooded = false;
    // Read as it comes, so that what is kept never grows past the bound.
    while (p.state() != QProcess::NotRunning && clock.elapsed() < kAskMs) {
        p.waitForReadyRead(int(std::max<qint64>(1, std::min<qint64>(kAskMs - clock.elapsed(), 200))));
        out += p.read(bound + 1 - out.size());
        if (out.size() > bound) {
            flooded = true;
            break;
        }
    }
    if (flooded) {
        stop();
        out.truncate(out.lastIndexOf('\n') + 1);
        return out;
    }
    if (p.state() != QProcess::NotRunning) {
        stop();
        return std::nullopt;
    }
    out += p.read(bound + 1 - out.size());
    if (out.size() > bound) out.truncate(out.lastIndexOf('\n') + 1);
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) return std::nullopt;
    return out;
}

// Thunderbird (and its rebuilds) takes the files in its own compose syntax, "attachment='a,b'",
// where a comma in a name starts another file (one the user never picked) and a quote ends the
// list; a mailto address's attachments it leaves out. Known, as xdg-email knows it, by its whole
// path, its links followed ("/opt/thunderbird/mail-client" is one).
bool isThunderbird(const QString& program) {
    for (const QString& path : {program, QFileInfo(program).canonicalFilePath()}) {
        const QString lower = path.toLower();
        if (lower.contains(QLatin1String("thunderbird")) || lower.contains(QLatin1String("icedove")) ||
            lower.contains(QLatin1String("betterbird")))
            return true;
    }
    return false;
}

// The mail client the files go to, and how it takes them.
struct MailClient {
    enum class Takes {
        composeList,  // Thunderbird's "-compose attachment='<url>,<url>'"
        mailto,       // one mailto address with an "attach" field per file
        xdgEmail,     // through xdg-email, which hands $MAILER a mailto address
    };
    Takes takes = Takes::mailto;
    QStringList command;  // its program (found) and the arguments before the files
    QString name;         // as messages name it
    QString workingFolder;
    bool terminal = false;  // its entry runs it in a terminal
};

bool onKde() {
    const QString desktop = qEnvironmentVariable("XDG_CURRENT_DESKTOP");
    return desktop == QLatin1String("KDE") || (desktop.isEmpty() && !qEnvironmentVariableIsEmpty("KDE_FULL_SESSION"));
}

// The client of the user's KDE e-mail profile, where that is Thunderbird (xdg-email's first choice
// on KDE; other clients are KDE's mailto handler there).
std::optional<QString> kdeThunderbird() {
    const int version = qEnvironmentVariableIntValue("KDE_SESSION_VERSION");
    const QString config = program(version >= 5 ? QStringLiteral("kreadconfig%1").arg(version) : QStringLiteral("kreadconfig"));
    if (config.isEmpty()) return std::nullopt;
    const auto read = [&](const QString& group, const QString& key) {
        const auto answer = ask(config, {QStringLiteral("--file"), QStringLiteral("emaildefaults"), QStringLiteral("--group"),
                                         group, QStringLiteral("--key"), key});
        return answer ? QString::fromUtf8(*answer).trimmed() : QString();
    };
    const QString profile = read(QStringLiteral("Defaults"), QStringLiteral("Profile"));
    if (profile.isEmpty()) return std::nullopt;
    const QString client = program(read(QStringLiteral("PROFILE_") + profile, QStringLiteral("EmailClient")).section(u' ', 0, 0));
    if (client.isEmpty() || !isThunderbird(client)) return std::nullopt;
    return client;
}

// The desktop's mail client, as xdg-email names it: $MAILER first, then on KDE the Thunderbird of
// the user's e-mail profile, then the handler of mailto links xdg-mime names. Pellora starts that
// one itself: xdg-email would hand a client other than Thunderbird on to the desktop's own opener,
// whose rules can name another, and a Thunderbird it didn't know as one a list it splits.
std::optional<MailClient> mailClient() {
    MailClient client;
    client.workingFolder = QDir::homePath();
    if (const QString mailer = qEnvironmentVariable("MAILER"); !mailer.isEmpty()) {
        const QStringList command = QProcess::splitCommand(mailer.section(u':', 0, 0));
        if (const QString found = program(command.value(0)); !found.isEmpty() && isThunderbird(found)) {
            client.takes = MailClient::Takes::composeList;
            client.command = QStringList{found} + command.mid(1);
            client.name = QFileInfo(found).fileName();
            return client;
        }
        const QString email = program(QStringLiteral("xdg-email"));
        if (email.isEmpty()) return std::nullopt;
        client.takes = MailClient::Takes::xdgEmail;
        client.command = {email, QStringLiteral("--utf8")};
        client.name = command.value(0);
        return client;
    }
    if (onKde())
        if (const auto found = kdeThunderbird()) {
            client.takes = MailClient::Takes::composeList;
            client.command = {*found};
            client.name = QFileInfo(*found).fileName();
            return client;
        }
    const auto entry = installedEntry({xdgMimeDefault(QStringLiteral("x-scheme-handler/mailto"))});
    if (!entry) return std::nullopt;
    auto command = execArguments(*entry);
    const QString found = command ? program(command->first()) : QString();
    if (found.isEmpty()) return std::nullopt;
    (*command)[0] = found;
    client.takes = isThunderbird(found) ? MailClient::Takes::composeList : MailClient::Takes::mailto;
    client.command = *command;
    client.name = entry->name;
    if (!entry->workingFolder.isEmpty()) client.workingFolder = entry->workingFolder;
    client.terminal = entry->terminal;
    return client;
}

// A path percent-encoded with letters, digits and `kept` left as they are. With the default, no
// comma, quote, ampersand or blank is left for a client's own syntax to split on.
QByteArray percentEncoded(const QString& path, QByteArrayView kept = "-._~/") {
    static const char hex[] = "0123456789ABCDEF";
    QByteArray out;
    for (const char c : QFile::encodeName(path)) {
        const auto b = static_cast<unsigned char>(c);
        if ((std::isalnum(b) && b < 0x80) || kept.contains(c)) out += c;
        else out += '%', out += hex[b >> 4], out += hex[b & 15];
    }
    return out;
}

// The most one argument of a program may hold (the kernel's limit, 128 KiB with its ending zero).
// Every way to the mail client hands it every file in a single one: Thunderbird's attachment list,
// or a mailto address.
constexpr qsizetype kArgumentBytes = 128 * 1024 - 1;

QString tooLong(qsizetype files) {
    return QStringLiteral("These %1 files can't go into one email: together their names are longer than the 128 KiB the "
                          "system lets the mail client be handed at once. Attach them in smaller groups, or compress "
                          "them into one ZIP first.")
        .arg(files);
}

QString quotedName(const QString& path) { return QStringLiteral("\u201c%1\u201d").arg(QFileInfo(path).fileName().simplified()); }

// The picked items a message takes: its files (folders and other kinds are left out). The
// reason when one can't be attached or none is left.
std::optional<QString> attachable(const QStringList& paths, QStringList& files) {
    bool folders = false;
    for (const QString& p : paths) {
        const QFileInfo info(p);
        if (info.isFile()) files << p;
        else if (info.isDir()) folders = true;
        // A name that isn't UTF-8 reaches us with U+FFFD in place of its bytes: no such file is
        // there to open, and no program can be handed the real name from here.
        else if (!info.exists() && p.contains(QChar::ReplacementCharacter))
            return quotedName(p) + QStringLiteral(" can't be attached: its name isn't valid UTF-8 text, so it can't be "
                                                  "handed to the mail client. Rename it and try again.");
        else if (!info.exists()) return quotedName(p) + QStringLiteral(" can't be attached: it no longer exists.");
    }
    if (!files.isEmpty()) return std::nullopt;
    return folders ? QStringLiteral("Folders can't be attached to an email.") : QStringLiteral("Only files can be attached to an email.");
}

QString bluetoothSender() {
    for (const char* name : {"bluetooth-sendto", "blueman-sendto"})
        if (const QString p = program(QString::fromLatin1(name)); !p.isEmpty()) return p;
    return {};
}

// Hands the files to the mail client. xdg-email's way resolves each path's links (the size counts
// them so) and its shell reads a backslash in a name as an escape and a line break as the name's
// end: such a name would reach the client as another file's, and is refused. The other ways hand
// over the paths as picked, encoded so that nothing in them can split.
std::optional<QString> email(const QStringList& files, std::chrono::milliseconds grace, const FileSharing::LateFailure& late) {
    const auto client = mailClient();
    if (!client) return QStringLiteral("No mail client is set up on this desktop.");
    if (client->terminal)
        return QStringLiteral("%1 runs in a terminal, so it can't be handed the files. Choose another mail client as the "
                              "desktop's default.")
            .arg(client->name);
    const QString failure = QStringLiteral("The mail client couldn't be opened.");
    QStringList arguments = client->command.mid(1);
    QByteArray list;
    switch (client->takes) {
    case MailClient::Takes::composeList:
        for (const QString& f : files) list += (list.isEmpty() ? "attachment='file://" : ",file://") + percentEncoded(f);
        list += '\'';
        if (list.size() > kArgumentBytes) return tooLong(files.size());
        arguments << QStringLiteral("-compose") << QString::fromLatin1(list);
        break;
    case MailClient::Takes::mailto:
        for (const QString& f : files) list += (list.isEmpty() ? "mailto:?attach=" : "&attach=") + percentEncoded(f);
        if (list.size() > kArgumentBytes) return tooLong(files.size());
        arguments << QString::fromLatin1(list);
        break;
    case MailClient::Takes::xdgEmail: {
        qsizetype mailto = 8;  // "mailto:?"
        for (const QString& f : files) {
            const QString resolved = QFileInfo(f).canonicalFilePath();
            const QString name = QFileInfo(f).fileName();
            if (resolved.contains(u'\\') || resolved.contains(u'\n'))
                return QStringLiteral("\u201c%1\u201d can't be attached: the mail client would misread a name with %2.")
                    .arg(name.simplified(), resolved.contains(u'\n') ? QStringLiteral("a line break") : QStringLiteral("a backslash"));
            arguments << QStringLiteral("--attach") << f;
            mailto += 8 + percentEncoded(resolved, "@.-/\\").size();  // "attach=<path>&", encoded as xdg-email does
        }
        if (mailto > kArgumentBytes) return tooLong(files.size());
        // Its verdict comes when the client it runs has taken the files, which can be after the grace.
        HandOverWay way;
        way.grace = grace;
        way.lateFailure = late;
        return handOver(client->command.first(), arguments, failure, way);
    }
    }
    HandOverWay way;
    way.grace = grace;
    way.ownSession = true;
    way.workingFolder = client->workingFolder;
    return handOver(client->command.first(), arguments, failure, way);
}

}  // namespace

DesktopFileSharing::DesktopFileSharing(std::chrono::milliseconds senderGrace) : m_senderGrace(senderGrace) {}

std::vector<FileSharing::Way> DesktopFileSharing::ways() {
    std::vector<Way> out;
    if (mailClient()) out.push_back({kEmail, QStringLiteral("Email")});
    if (const QString cli = program(QStringLiteral("kdeconnect-cli")); !cli.isEmpty()) {
        // One line per phone reachable now: its id, a space, its name.
        const auto listed = ask(cli, {QStringLiteral("--list-available"), QStringLiteral("--id-name-only")});
        QSet<QString> seen;
        for (const QByteArray& line : listed.value_or(QByteArray()).split('\n')) {
            const QString text = QString::fromUtf8(line).trimmed();
            const qsizetype space = text.indexOf(u' ');
            if (space <= 0 || seen.contains(text.left(space))) continue;
            seen.insert(text.left(space));
            out.push_back({kPhonePrefix + text.left(space), text.mid(space + 1).trimmed() + QStringLiteral(" (KDE Connect)")});
        }
    }
    if (!bluetoothSender().isEmpty()) out.push_back({kBluetooth, QStringLiteral("Bluetooth\u2026")});
    return out;
}

std::optional<QString> DesktopFileSharing::share(const QString& wayId, const QStringList& paths, const LateFailure& late) {
    for (const QString& p : paths)
        if (!QFileInfo(p).isAbsolute()) return QStringLiteral("Only files can be shared.");
    if (wayId == kEmail) {
        QStringList files;
        if (auto refused = attachable(paths, files)) return refused;
        return email(files, m_senderGrace, late);
    }
    if (wayId == kBluetooth) {
        const QString sender = bluetoothSender();
        if (sender.isEmpty()) return QStringLiteral("No Bluetooth sender is installed.");
        HandOverWay way;
        way.grace = m_senderGrace;
        return handOver(sender, paths, QStringLiteral("The Bluetooth sender couldn't be opened."), way);
    }
    if (wayId.startsWith(kPhonePrefix)) {
        const QString cli = program(QStringLiteral("kdeconnect-cli"));
        if (cli.isEmpty()) return QStringLiteral("KDE Connect isn't installed.");
        const QString device = wayId.mid(kPhonePrefix.size());
        for (const QString& p : paths)
            if (!ask(cli, {QStringLiteral("--share"), p, QStringLiteral("--device"), device}, 0))
                return QStringLiteral("KDE Connect couldn't send %1.").arg(QFileInfo(p).fileName());
        return std::nullopt;
    }
    return QStringLiteral("That way of sharing isn't available.");
}

}  // namespace pellora::platform::linux_backend
