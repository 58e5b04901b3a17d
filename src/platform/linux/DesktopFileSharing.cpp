#include "platform/linux/DesktopFileSharing.h"

#include "platform/linux/DesktopEntries.h"
#include "platform/linux/HandOver.h"
#include "platform/linux/InstalledApps.h"

#include <QFileInfo>
#include <QElapsedTimer>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>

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
// How long a sender gets to say it failed. Most hand over and end at once; one still running then
// is the composer or the device picker itself. Off the main thread, so a busy machine's slow
// start costs only a late answer.
constexpr std::chrono::seconds kSenderGrace{10};

QString program(const QString& name) { return QStandardPaths::findExecutable(name); }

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

// The desktop id of the desktop's handler of mailto links, found as xdg-email's own look-up
// finds it (without starting that script and the dozens of programs it runs); empty when none
// is set.
QString mailHandler() { return defaultApplication(QStringLiteral("x-scheme-handler/mailto")); }

// Where xdg-email finds a composer: $MAILER first, then the desktop's handler of mailto links.
bool mailClientSet() {
    if (!qEnvironmentVariableIsEmpty("MAILER")) return true;
    return !mailHandler().isEmpty();
}

// Thunderbird (and its rebuilds) gets the files from xdg-email as "attachment='a,b'", where a
// comma in a name starts another file (one the user never picked) and a quote ends the list.
bool isThunderbird(const QString& program) {
    const QString name = QFileInfo(program).fileName().toLower();
    return name.contains(QLatin1String("thunderbird")) || name.contains(QLatin1String("icedove")) ||
           name.contains(QLatin1String("betterbird"));
}

// The mail client xdg-email would hand the files to, when that is Thunderbird: its command (the
// program and its own arguments). xdg-email takes $MAILER first, then on KDE the client of the
// user's e-mail profile, then the desktop's handler of mailto links.
std::optional<QStringList> thunderbirdCommand() {
    if (const QString mailer = qEnvironmentVariable("MAILER"); !mailer.isEmpty()) {
        const QStringList command = QProcess::splitCommand(mailer.section(u':', 0, 0));
        if (!command.isEmpty() && isThunderbird(command.first())) return command;
        return std::nullopt;
    }
    const QString desktop = qEnvironmentVariable("XDG_CURRENT_DESKTOP");
    if (desktop == QLatin1String("KDE") || (desktop.isEmpty() && !qEnvironmentVariableIsEmpty("KDE_FULL_SESSION"))) {
        const int version = qEnvironmentVariableIntValue("KDE_SESSION_VERSION");
        const QString config = program(version >= 5 ? QStringLiteral("kreadconfig%1").arg(version) : QStringLiteral("kreadconfig"));
        const auto read = [&](const QString& group, const QString& key) {
            const auto answer = config.isEmpty() ? std::nullopt
                                                 : ask(config, {QStringLiteral("--file"), QStringLiteral("emaildefaults"),
                                                                QStringLiteral("--group"), group, QStringLiteral("--key"), key});
            return answer ? QString::fromUtf8(*answer).trimmed() : QString();
        };
        if (const QString profile = read(QStringLiteral("Defaults"), QStringLiteral("Profile")); !profile.isEmpty()) {
            const QString client = read(QStringLiteral("PROFILE_") + profile, QStringLiteral("EmailClient")).section(u' ', 0, 0);
            if (isThunderbird(client)) return QStringList{client};
        }
    }
    if (const auto entry = installedEntry({mailHandler()})) {
        const auto command = execArguments(*entry);
        if (command && isThunderbird(command->first())) return command;
    }
    return std::nullopt;
}

// A file as a file URL in which everything but letters, digits, "-._~" and "/" is
// percent-encoded: no comma, quote or blank is left for a mail client's own syntax to split on.
QString encodedFileUrl(const QString& path) {
    static const char hex[] = "0123456789ABCDEF";
    QByteArray out("file://");
    for (const char c : QFile::encodeName(path)) {
        const auto b = static_cast<unsigned char>(c);
        if (std::isalnum(b) && b < 0x80) out += c;
        else if (c == '-' || c == '.' || c == '_' || c == '~' || c == '/') out += c;
        else out += '%', out += hex[b >> 4], out += hex[b & 15];
    }
    return QString::fromLatin1(out);
}

// The most one argument of a program may hold (the kernel's limit, 128 KiB with its ending zero).
// Both ways to the mail client hand it every file in a single one: Thunderbird's attachment list,
// or the mailto address xdg-email makes.
constexpr qsizetype kArgumentBytes = 128 * 1024 - 1;

// How long a path is once percent-encoded with letters, digits and `kept` left as they are.
qsizetype encodedSize(const QString& path, QByteArrayView kept) {
    qsizetype size = 0;
    for (const char c : QFile::encodeName(path)) {
        const auto b = static_cast<unsigned char>(c);
        size += (std::isalnum(b) && b < 0x80) || kept.contains(c) ? 1 : 3;
    }
    return size;
}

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

}  // namespace

std::vector<FileSharing::Way> DesktopFileSharing::ways() {
    std::vector<Way> out;
    if (!program(QStringLiteral("xdg-email")).isEmpty() && mailClientSet()) out.push_back({kEmail, QStringLiteral("Email")});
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

std::optional<QString> DesktopFileSharing::share(const QString& wayId, const QStringList& paths) {
    for (const QString& p : paths)
        if (!QFileInfo(p).isAbsolute()) return QStringLiteral("Only files can be shared.");
    if (wayId == kEmail) {
        QStringList files;
        if (auto refused = attachable(paths, files)) return refused;
        if (const auto command = thunderbirdCommand()) {
            // Its own compose syntax, each file a URL it can't split.
            const QString client = QFileInfo(command->first()).isAbsolute() ? command->first() : program(command->first());
            if (client.isEmpty()) return QStringLiteral("%1 isn't available on this system.").arg(command->first());
            QStringList urls;
            for (const QString& f : files) urls << encodedFileUrl(f);
            const QString list = QStringLiteral("attachment='") + urls.join(u',') + u'\'';
            if (list.size() > kArgumentBytes) return tooLong(files.size());
            return handOver(client, command->mid(1) + QStringList{QStringLiteral("-compose"), list},
                            QStringLiteral("The mail client couldn't be opened."), kSenderGrace);
        }
        // xdg-email's shell reads a backslash in a name as an escape and a line break as the
        // name's end: such a name would reach the mail client as another file's.
        QStringList arguments;
        qsizetype mailto = 8;  // "mailto:?"
        for (const QString& f : files) {
            const QString name = QFileInfo(f).fileName();
            if (f.contains(u'\\') || f.contains(u'\n'))
                return QStringLiteral("\u201c%1\u201d can't be attached: the mail client would misread a name with %2.")
                    .arg(name.simplified(), f.contains(u'\n') ? QStringLiteral("a line break") : QStringLiteral("a backslash"));
            arguments << QStringLiteral("--attach") << f;
            mailto += 8 + encodedSize(f, "@.-/");  // "attach=<path>&", encoded as xdg-email does
        }
        if (mailto > kArgumentBytes) return tooLong(files.size());
        const QString email = program(QStringLiteral("xdg-email"));
        if (email.isEmpty()) return QStringLiteral("xdg-email isn't available on this system (it comes with xdg-utils).");
        return handOver(email, arguments, QStringLiteral("The mail client couldn't be opened."), kSenderGrace);
    }
    if (wayId == kBluetooth) {
        const QString sender = bluetoothSender();
        if (sender.isEmpty()) return QStringLiteral("No Bluetooth sender is installed.");
        return handOver(sender, paths, QStringLiteral("The Bluetooth sender couldn't be opened."), kSenderGrace);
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
