#include "platform/linux/DesktopFileSharing.h"

#include "platform/linux/HandOver.h"

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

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

// Runs a short-lived tool in a session of its own; its standard output when it ended well in
// time, else nothing.
std::optional<QByteArray> ask(const QString& tool, const QStringList& arguments) {
    QProcess p;
    p.setChildProcessModifier([] { ::setsid(); });
    p.setStandardInputFile(QProcess::nullDevice());
    p.start(tool, arguments);
    if (!p.waitForStarted(kAskMs) || !p.waitForFinished(kAskMs)) {
        p.kill();
        p.waitForFinished(1000);
        return std::nullopt;
    }
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) return std::nullopt;
    return p.readAllStandardOutput();
}

// Where xdg-email finds a composer: $MAILER first, then the desktop's handler of mailto links.
bool mailClientSet() {
    if (!qEnvironmentVariableIsEmpty("MAILER")) return true;
    const QString mime = program(QStringLiteral("xdg-mime"));
    if (mime.isEmpty()) return false;
    const auto handler = ask(mime, {QStringLiteral("query"), QStringLiteral("default"), QStringLiteral("x-scheme-handler/mailto")});
    return handler && !handler->trimmed().isEmpty();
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
        for (const QByteArray& line : listed.value_or(QByteArray()).split('\n')) {
            const QString text = QString::fromUtf8(line).trimmed();
            const qsizetype space = text.indexOf(u' ');
            if (space <= 0) continue;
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
        // A message takes files, not folders.
        QStringList arguments;
        for (const QString& p : paths)
            if (QFileInfo(p).isFile()) arguments << QStringLiteral("--attach") << p;
        if (arguments.isEmpty()) return QStringLiteral("Folders can't be attached to an email.");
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
            if (!ask(cli, {QStringLiteral("--share"), p, QStringLiteral("--device"), device}))
                return QStringLiteral("KDE Connect couldn't send %1.").arg(QFileInfo(p).fileName());
        return std::nullopt;
    }
    return QStringLiteral("That way of sharing isn't available.");
}

}  // namespace pellora::platform::linux_backend
