// The launcher's key where the desktop holds the default, and the word given where no tray shows
// the status item.
#include "app/AppDelegate.h"

#include "core/Scheduler.h"
#include "platform/Platform.h"
#include "ui/Toast.h"

#include <QPointer>
#include <QStringList>
#include <QSystemTrayIcon>

namespace pellora {

namespace {

constexpr int kTrayWaitMs = 3000;
// The key that stands in for the default, as last said to the user; none while the stored key works.
const QString kStandInSaid = QStringLiteral("standInNotice");

}  // namespace

bool AppDelegate::tryHotKey(const HotKeyChoice& choice) {
    if (!m_hotKey) return false;
    const bool ok = m_hotKey->registerChoice(choice);
    if (ok) m_heldKeys.remove(choice.title);
    else m_heldKeys.insert(choice.title);
    return ok;
}

void AppDelegate::registerLauncherKey() {
    const HotKeyChoice stored = m_settings.hotKey();
    auto& defaults = m_settings.d();
    auto& recorder = m_preferences->recorder();
    if (tryHotKey(stored)) {
        defaults.remove(kStandInSaid);
        return;
    }
    // Only the built-in default is stood in for: a key the user chose stays theirs, and says it's taken.
    const QString said = platform::stringValue(defaults, kStandInSaid).value_or(QString());
    const auto standIn = stored == HotKeyChoice::all().front() ? takeStandIn() : std::nullopt;
    if (!standIn) return notifyHotKeyFailed();
    recorder.standIn(*standIn);
    followLauncherKey();
    // Said once for each key that stands in, not at every login. A first start's setup guide says
    // it on its first page, where a toast would cover the page.
    const bool guideOpens = !platform::boolValue(defaults, QStringLiteral("setupGuideShown")).value_or(false);
    if (said == standIn->title || guideOpens) return;
    Toast::shared().show(QStringLiteral("%1 is held by the desktop, so %2 opens Pellora's launcher. Change it in "
                                        "Preferences or the setup guide.")
                             .arg(stored.shown(), standIn->shown()),
                         true, false);
}

std::optional<HotKeyChoice> AppDelegate::takeStandIn() {
    const auto& keys = platform::services().hotKey;
    if (!keys || !keys->unavailableReason().isEmpty()) return std::nullopt;
    for (const HotKeyChoice& standIn : HotKeyChoice::standIns()) {
        if (!tryHotKey(standIn)) continue;
        m_settings.d().set(kStandInSaid, standIn.title);
        return standIn;
    }
    return std::nullopt;
}

void AppDelegate::followLauncherKey() {
    // A key that doesn't work is said by notifyHotKeyFailed and under the record control.
    const auto& recorder = m_preferences->recorder();
    if (!recorder.registered()) return;
    setStatusToolTip(recorder.note() ? QStringLiteral("Pellora: %1 opens the launcher").arg(recorder.inEffect().shown())
                                     : QString());
}

QString AppDelegate::launcherKeyText() const {
    const auto& recorder = m_preferences->recorder();
    const QString shown = recorder.inEffect().shown();
    return recorder.registered() ? shown : shown + QStringLiteral(" is taken");
}


void AppDelegate::noticeWithoutTray() {
    // A tray host starting beside Pellora at login has a moment to take the selection.
    Scheduler::current().after(std::chrono::milliseconds(kTrayWaitMs), this, [this] {
        if (QSystemTrayIcon::isSystemTrayAvailable()) {
            m_trayNotice = QStringLiteral("not needed");
            return;
        }
        const auto& notes = platform::services().notifications;
        if (!notes) {
            m_trayNotice = QStringLiteral("no server");
            return;
        }
        const auto& recorder = m_preferences->recorder();
        QStringList ways;
        ways << (recorder.registered()
                     ? QStringLiteral("Press %1 for the launcher").arg(recorder.inEffect().shown())
                     : QStringLiteral("%1 is taken: choose a shortcut in Preferences").arg(recorder.inEffect().shown()));
        if (m_settings.hoverToOpen()) ways << QStringLiteral("move the pointer to the top edge of the screen for the island");
        ways << QStringLiteral("right-click the island for Pellora's menu.");
        const QString body = QStringLiteral("No tray shows its icon on this desktop. ") + ways.join(QStringLiteral(", "));
        // Said once for each way of reaching Pellora, not at every login.
        auto& defaults = m_settings.d();
        if (platform::stringValue(defaults, QStringLiteral("traylessNotice")) == body) {
            m_trayNotice = QStringLiteral("already told");
            return;
        }
        m_trayNotice = QStringLiteral("sending");
        notes->notify(QStringLiteral("Pellora is running"), body, [self = QPointer<AppDelegate>(this), body](bool shown) {
            if (!self) return;
            self->m_trayNotice = shown ? QStringLiteral("sent") : QStringLiteral("no server");
            if (shown) self->m_settings.d().set(QStringLiteral("traylessNotice"), body);
        });
    });
}

}  // namespace pellora
