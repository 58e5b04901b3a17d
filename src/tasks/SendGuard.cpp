/*
 * Judges whether a click or a key press would probably send a message, and gets the user's answer
 * when it would. Each sendRisk overload checks its own input and the application in front, and
 * returns a question or nothing. allowSend takes such a question and returns whether to go ahead,
 * skipping it when something was allowed shortly before. The click or key press itself is left to
 * the caller.
 */
#include "tasks/SendGuard.h"

#include "core/MainThread.h"
#include "tasks/Approvals.h"
#include "tasks/MacControl.h"
#include "tasks/MacControlShared.h"
#include "tasks/TaskClock.h"
#include "tasks/TaskTools.h"

namespace pellora {

namespace {

using MacControl::detail::frontmost;

// No application in front, or one without an identifier, counts as not messaging, so no question
// arises.
bool isMessaging(const std::optional<platform::RunningApp>& app) {
    return app && !app->bundleID.isEmpty() && MacControl::messagingApps().count(app->bundleID) > 0;
}

QString nameOf(const std::optional<platform::RunningApp>& app) {
    return app && !app->name.isEmpty() ? app->name : QStringLiteral("this app");
}

}  // namespace

namespace MacControl {

const std::set<QString>& messagingApps() {
    // Built on the first call and kept until the process ends, so the returned reference stays
    // valid.
    static const std::set<QString> apps{
        "com.apple.MobileSMS", "com.apple.mail", "com.tinyspeck.slackmacgap", "net.whatsapp.WhatsApp",
        "desktop.WhatsApp", "ru.keepcoder.Telegram", "org.telegram.desktop", "com.hnc.Discord",
        "com.microsoft.teams2", "com.microsoft.teams", "com.microsoft.Outlook", "com.facebook.archon",
        "com.readdle.smartemail-Mac", "com.superhuman.electron",
        // The same applications under the desktop-file ids of their Linux packages (Debian or
        // Flathub); Telegram's is already above.
        "slack", "com.slack.Slack", "discord", "com.discordapp.Discord", "teams", "com.microsoft.Teams",
        // The mail clients and messengers of Linux desktops, packaged and on Flathub.
        "thunderbird", "org.mozilla.Thunderbird", "net.thunderbird.Thunderbird", "org.gnome.Evolution",
        "org.gnome.Geary", "Mailspring", "com.getmailspring.Mailspring", "signal-desktop", "org.signal.Signal",
        "element-desktop", "im.riot.Riot",
    };
    return apps;
}

bool frontIsMessaging() { return isMessaging(frontmost()); }

std::optional<QString> sendRisk(std::optional<qint64> clickingElement) {
    if (!clickingElement) return std::nullopt;
    const auto front = frontmost();
    if (!isMessaging(front)) return std::nullopt;
    const auto element = listed(*clickingElement);
    if (!element) return std::nullopt;

    // Title and description are searched together, since a button that shows just an icon may
    // carry its word in the description. An attribute that has no value adds nothing. The test is
    // for a part of the text in any case, so "Sender" raises the question too.
    QStringList words;
    for (const char* attribute : {"AXTitle", "AXDescription"})
        if (auto value = string(element, QString::fromLatin1(attribute))) words.append(*value);
    // "Resend" and "Send message" count as well.
    if (!words.join(u' ').toLower().contains(QLatin1String("send"))) return std::nullopt;
    return QStringLiteral("Click Send in ") + nameOf(front) + u'?';
}

std::optional<QString> sendRisk(const QString& key, const QStringList& modifiers) {
    const QString k = key.toLower();
    // The key is checked before the frontmost application is looked up, so other keys end here.
    // Case doesn't matter: "Return" and "RETURN" are the same.
    if (k != QLatin1String("return") && k != QLatin1String("enter")) return std::nullopt;
    // Shift+Return starts a new line instead of sending.
    for (const QString& m : modifiers)
        if (m.toLower() == QLatin1String("shift")) return std::nullopt;
    // Modifiers other than Shift don't lift the question; Command with Return still gets it.
    const auto front = frontmost();
    if (!isMessaging(front)) return std::nullopt;
    return QStringLiteral("Press Return in ") + nameOf(front) + QStringLiteral("? This will probably send a message.");
}

}  // namespace MacControl

namespace task_tools {

bool allowSend(const QString& question) {
    bool recentlyAllowed = false;
    // The lambda writes to a local by reference and the next line reads it, so this relies on
    // run() coming back only after the lambda has finished.
    main_thread::run([&] {
        // An approval 119 seconds old still counts; at 120 the user is asked again.
        recentlyAllowed = Approvals::shared().lastAllowed().secsTo(task_clock::now()) < 120;
    });
    if (recentlyAllowed) return true;

    // Looked up again because the question carries the application only as text. Without a name,
    // app stays nullopt rather than an empty string.
    const auto front = frontmost();
    std::optional<QString> app;
    if (front && !front->name.isEmpty()) app = front->name;
    return Approvals::askAndWait(question, QString(), app, std::nullopt, std::nullopt, QStringLiteral("Send"));
}

}  // namespace task_tools

}  // namespace pellora
