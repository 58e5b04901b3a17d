#pragma once

#include "app/HotKey.h"
#include "app/HoverTrigger.h"
#include "core/Settings.h"
#include "launcher/AssistantServices.h"
#include "launcher/LauncherPanel.h"
#include "preferences/PreferencesWindow.h"
#include "setup/PermissionsWindow.h"
#include "setup/SetupWindow.h"
#include "wheels/WheelTrigger.h"

#include <QObject>
#include <QSet>
#include <QString>
#include <QUrl>
#include <QVariant>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

class QMenu;
class QSystemTrayIcon;

namespace pellora {

// The application: it makes the objects that live as long as the process, wires them together
// at start-up, carries launcher requests to the assistant and back, and owns the status menu.
// Main thread only.
class AppDelegate : public QObject {
    Q_OBJECT
public:
    // The wheel trigger and the preferences and permissions windows (no window yet); the panel is
    // made at start-up, after the status item.
    AppDelegate();
    ~AppDelegate() override;

    // The start-up sequence; called once, when the event loop runs. The status item comes first;
    // the rest follows on the next turn of the event loop.
    void applicationDidFinishLaunching();
    // When the event loop ends ("Quit"): every question waiting in the notch is declined, so the
    // task tools' calls end at once; the workers that read the stores are cut short and waited
    // for, and the tool server stops, before what their threads read goes.
    void applicationWillTerminate();
    // "Quit": from any state, whatever windows are open. Requests waiting in the notch are
    // declined first, so nothing waits on an answer while the event loops end.
    void quit();

    // Made on first use (start-up makes it after the status item).
    LauncherPanel& panel();
    HotKey* hotKey() const { return m_hotKey.get(); }
    HoverTrigger* hover() const { return m_hover; }
    WheelTrigger& wheel() { return *m_wheel; }
    PreferencesWindow& preferences() { return *m_preferences; }
    PermissionsWindow& permissions() { return *m_permissions; }
    // Made on first use, with the preferences window's recorder.
    SetupWindow& setup();
    QSystemTrayIcon* statusItem() const { return m_statusItem.get(); }
    QMenu* statusMenu() const { return m_menu.get(); }
    // The status item's tooltip (also when no tray shows the item).
    const QString& statusToolTip() const { return m_toolTip; }
    // Whether the status menu opens from the island (a right-click, the dashboard's app icon):
    // where no tray host shows the status item. Asked each time, as a tray host may come and go.
    bool statusMenuInIsland() const;
    // Opens the status menu at a screen point.
    void popUpStatusMenu(const QPoint& at);

    // Tests carry requests out with fakes.
    void setAssistant(AssistantServices services) { m_assistant = std::move(services); }
    // How "Edit memory file…" opens the file (the desktop's default application).
    void setOpenFile(std::function<bool(const QUrl&)> open) { m_openFile = std::move(open); }

    // The launcher request road.
    void toggle();
    void submit(const QString& text);
    void finish(const QString& status, const QString& output);
    void fail(const std::exception_ptr& error);
    void showAnswer(const QString& answer, const QString& question);

    // The global hot key.
    void notifyHotKeyFailed();
    void pickHotKey(const QVariant& title);
    // Registers the stored hot key; where the desktop holds the default, the first free stand-in
    // in its place (said on the guide's shortcuts page, and in a toast once for each stand-in).
    void registerLauncherKey();
    // How the menus name the launcher's key: the one in effect, or that the stored one is taken.
    QString launcherKeyText() const;
    // Where no tray host shows the status item at start: one desktop notification says Pellora
    // runs and how to reach it, again only once the way to reach it changed.
    void noticeWithoutTray();
    // What became of that notice: "" (not yet decided), "not needed", "already told", "sending",
    // "sent", "no server".
    const QString& trayNotice() const { return m_trayNotice; }

    // The status menu, emptied and filled again each time it opens.
    void menuNeedsUpdate(QMenu& menu);
    void openLauncher();
    void openDashboard();
    void toggleHover();
    void togglePeek();
    void toggleWheel();
    void openPreferences();
    void openSetup();
    void openPermissions();
    void pickProvider(const QVariant& object);
    void pickModel(const QVariant& object);
    void setGeminiKey();
    void pickBrowser(const QVariant& object);
    // The chosen browser's default profile (stored as "safariProfile").
    void setSafariProfile();
    void deleteMemory(const QVariant& phrase);
    void deleteAllMemory();
    void editMemory();
    void toggleLogin();

    // "last-error.log" beside the learned memory.
    static QString errorLogPath();
    // One line of that log: the UTC date, ": ", the text and a line break.
    static QString errorLogLine(const QDateTime& when, const QString& text);

signals:
    void statusToolTipChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Keeps the last failed request's tool run (nullopt once one works); an open guide shows it.
    void noteFailure(std::optional<QString> detail);
    void setStatusToolTip(const QString& text);
    void installStatusItem();
    void installStatusMenu();
    void finishLaunching();
    void askAndFinish(AssistantMode mode, const QString& rest);
    void search(const QString& rest, const std::vector<Exchange>& history);
    void handleReply(AssistantMode mode, const QString& rest, const std::vector<Exchange>& history,
                     const ModelReply& reply);
    void done();

    Settings& m_settings;
    AssistantServices m_assistant;
    std::function<bool(const QUrl&)> m_openFile;
    std::unique_ptr<LauncherPanel> m_panel;
    std::unique_ptr<WheelTrigger> m_wheel;
    std::unique_ptr<PreferencesWindow> m_preferences;
    std::unique_ptr<PermissionsWindow> m_permissions;
    std::unique_ptr<SetupWindow> m_setup;
    // The detail of the last launcher request's failed AI tool run, until a request succeeds.
    std::optional<QString> m_lastFailure;
    std::unique_ptr<HotKey> m_hotKey;
    HoverTrigger* m_hover = nullptr;  // owned by the panel
    std::unique_ptr<QMenu> m_menu;
    std::unique_ptr<QSystemTrayIcon> m_statusItem;
    std::unique_ptr<QObject> m_updateTimer;
    QString m_toolTip;
    bool m_toldHotKeyFailed = false;
    // Combinations whose registration failed (another program or the desktop holds them).
    QSet<QString> m_heldKeys;
    QString m_trayNotice;
    bool tryHotKey(const HotKeyChoice& choice);
    // Registers the first free stand-in for the default (none where the desktop has no global
    // keys) and notes it as said.
    std::optional<HotKeyChoice> takeStandIn();
    // The status item's tooltip names the key in effect where a stand-in serves.
    void followLauncherKey();
    std::optional<bool> m_lastPeek;
};

}  // namespace pellora
