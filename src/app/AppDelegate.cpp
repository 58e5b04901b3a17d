#include "app/AppDelegate.h"

#include "app/AppIcon.h"
#include "app/AppNotifications.h"
#include "convert/RunningTools.h"
#include "core/Idle.h"
#include "core/PointerLocation.h"
#include "core/Quitting.h"
#include "core/Scheduler.h"
#include "core/Updates.h"
#include "dashboard/NowPlaying.h"
#include "dashboard/Shelf.h"
#include "launcher/ChatWindow.h"
#include "platform/Platform.h"
#include "tasks/Approvals.h"
#include "tasks/TaskRun.h"
#include "tasks/TaskToolServer.h"
#include "ui/Toast.h"
#include "wheels/ShareMenu.h"
#include "wheels/SmartWheel.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QPointer>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWidget>

#include <utility>

namespace pellora {

namespace {

constexpr int kUpdateInterval = 43200;  // seconds
// How long the quit waits for conversions and for workers cut short; a worker still running then
// is left to the process's end, and nothing it uses is torn down before it (main).
constexpr std::chrono::milliseconds kWorkersMs{5000};

// How long the start waits for a tray host to draw the item before it goes on.
constexpr Scheduler::Duration kTrayDrawMs{500};

// Calls `then` once, when `window` is first painted; goes with the window.
class FirstPaint final : public QObject {
public:
    FirstPaint(QWidget* window, std::function<void()> then) : QObject(window), m_then(std::move(then)) {
        window->installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && m_then) {
            watched->removeEventFilter(this);
            std::exchange(m_then, nullptr)();
            deleteLater();
        }
        return false;
    }

private:
    std::function<void()> m_then;
};

// Hands a file to the desktop's default application, as "open <path>" does, without waiting for
// the opener: a failure is shown when it is known.
bool openWithDesktop(const QUrl& url) {
    const auto& workspace = platform::services().workspace;
    if (!workspace) return false;
    const QString target = url.isLocalFile() ? url.toLocalFile() : url.toString();
    workspace->openLater({target}, [target](const platform::ToolResult& result) {
        if (result.status == 0) return;
        const QString reason = QString::fromUtf8(result.standardError).trimmed();
        Toast::shared().show(QStringLiteral("Couldn't open ") + target + (reason.isEmpty() ? QString() : u'\n' + reason),
                             true, false);
    });
    return true;
}

}  // namespace

AppDelegate::AppDelegate()
    : m_settings(Settings::shared()),
      m_assistant(AssistantServices::system()),
      m_openFile(openWithDesktop),
      m_wheel(std::make_unique<WheelTrigger>()),
      m_preferences(std::make_unique<PreferencesWindow>()),
      m_permissions(std::make_unique<PermissionsWindow>()) {
    app_icon::install();
}

// The callbacks handed out hold the delegate weakly and do nothing once it is gone. The panel,
// torn down below, reports its deactivation while it is no longer a panel: nobody listens then.
AppDelegate::~AppDelegate() {
    if (m_panel) m_panel->removeEventFilter(this);
}

LauncherPanel& AppDelegate::panel() {
    if (!m_panel) m_panel = std::make_unique<LauncherPanel>();
    return *m_panel;
}

SetupWindow& AppDelegate::setup() {
    if (!m_setup) {
        m_setup = std::make_unique<SetupWindow>(m_preferences->recorder());
        // A check that finds the failed tool ready again ends the failure the guide shows.
        m_setup->onFailureCleared = [self = QPointer<AppDelegate>(this)] {
            if (self) self->m_lastFailure.reset();
        };
    }
    return *m_setup;
}

void AppDelegate::applicationDidFinishLaunching() {
    // 2.–4. The status item first: the item is what tells the user Pellora runs. Its menu and the
    // rest wait until it is drawn, so that the menu, the island, the update check and the triggers
    // don't hold its drawing up. Where a tray host embeds the item's own window, that is its first
    // painting (or kTrayDrawMs, whichever comes first); elsewhere (a host that takes items over
    // D-Bus, or none) the next turn of the event loop. (Text fields carry the usual editing
    // shortcuts themselves here; there is no application menu bar to install them in.)
    installStatusItem();
    auto finished = std::make_shared<bool>(false);
    const auto finish = [this, finished] {
        if (std::exchange(*finished, true)) return;
        finishLaunching();
    };
    // The embedded item's window is Qt's own, found by its class; none where Qt shows no such window.
    QWidget* window = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->inherits("QSystemTrayIconSys")) window = w;
    if (!window) return Scheduler::current().after(Scheduler::Duration(0), this, finish);
    new FirstPaint(window, [this, finish] { Scheduler::current().after(Scheduler::Duration(0), this, finish); });
    Scheduler::current().after(kTrayDrawMs, this, finish);
}

void AppDelegate::finishLaunching() {
    installStatusMenu();

    // 1. The update check, and every 12 hours from then. It waits, with the other look-ups the
    // start doesn't need (the theme's own icon in place of the drawn one, the desktop's ways to
    // share files, the shelf's folder), until the start is over and the app idle, a moment later:
    // their programs and file reads add nothing to the start.
    idle::whenIdle(this, [this] {
        Updates::shared().check();
        auto* timer = new QTimer;
        m_updateTimer.reset(timer);
        connect(timer, &QTimer::timeout, timer, [] { Updates::shared().check(); });
        timer->start(kUpdateInterval * 1000);
        app_icon::useThemeIcon(m_statusItem.get());
        smart_wheel::lookForShareWays();
        // A pasted item the shelf could not write is reported where the user looks.
        connect(&Shelf::shared(), &Shelf::failed, this, [](const QString& message) { Toast::shared().show(message, true, false); });
    });

    // 5. The panel, made now, and its model's callbacks.
    auto& model = panel().model();
    QPointer<AppDelegate> self(this);
    model.onSubmit = [self](const QString& text) {
        if (self) self->submit(text);
    };
    model.onDismiss = [self] {
        if (self) self->m_panel->dismiss();
    };
    model.onSearch = [self] {
        if (self) self->m_panel->present(NotchMode::launcher, false);
    };
    model.onOpenSettings = [self] {
        if (!self) return;
        self->m_panel->dismiss();
        self->m_preferences->show();
    };
    // The setup error's "Help": the guide's assistant step says which tools are found and how to
    // install the others.
    model.onHelp = [self] {
        if (!self) return;
        self->m_panel->dismiss();
        self->setup().show(SetupStep::assistant);
        self->setup().view()->showFailure(self->m_lastFailure);
    };
    model.onOpenChat = [self] {
        if (!self) return;
        ChatWindow::shared().show(self->m_panel->model().thread());
        self->m_panel->dismiss();
    };
    model.menuInIsland = [self] { return self && self->statusMenuInIsland(); };
    model.launcherKey = [self] { return self ? self->launcherKeyText() : QString(); };
    model.onOpenMenu = [self](const QPoint& at) {
        if (self) self->popUpStatusMenu(at);
    };

    // 6. The panel closes when it stops being the key window (see eventFilter).
    m_panel->installEventFilter(this);

    // 7. Approvals open the island by hover and close it when none is left.
    auto& approvals = Approvals::shared();
    approvals.onShow = [self] {
        if (self) self->m_panel->present(NotchMode::approval, true);
    };
    approvals.onEmpty = [self] {
        if (self && self->m_panel->model().mode() == NotchMode::approval) self->m_panel->dismiss();
    };

    // 8. The notch-size setting.
    connect(&AppNotifications::center(), &AppNotifications::notchScaleChanged, this, [this](const QVariant& object) {
        const bool preview = object.typeId() == QMetaType::Bool && object.toBool();
        m_panel->notchScaleChanged(preview);
    });
    m_preferences->onNotchScaleChanged = [](bool preview) {
        emit AppNotifications::center().notchScaleChanged(QVariant(preview));
    };

    // 9. The global hot key.
    m_hotKey = std::make_unique<HotKey>([self] {
        if (self) self->toggle();
    });
    registerLauncherKey();

    // 10. The recorder registers and suspends the same hot key.
    auto& recorder = m_preferences->recorder();
    recorder.apply = [self](const HotKeyChoice& choice) { return self && self->tryHotKey(choice); };
    recorder.suspend = [self] {
        if (self && self->m_hotKey) self->m_hotKey->unregisterKey();
    };
    recorder.standInForDefault = [self] { return self ? self->takeStandIn() : std::nullopt; };
    connect(&recorder, &ShortcutRecorder::changed, this, &AppDelegate::followLauncherKey);

    // 11. The hover trigger at the notch.
    m_hover = new HoverTrigger(*m_panel);
    m_hover->start();

    // 12. The wheel, which borrows an Alt+key hot key while it shows.
    smart_wheel::install(smart_wheel::systemServices());
    m_wheel->lendHotKey = [self]() -> std::optional<std::uint16_t> {
        if (!self || !self->m_hotKey) return std::nullopt;
        if (const auto key = self->m_hotKey->lendAltKey()) return std::uint16_t(*key);
        return std::nullopt;
    };
    m_wheel->takeBackHotKey = [self] {
        if (self && self->m_hotKey && !self->m_hotKey->takeBack()) self->notifyHotKeyFailed();
    };
    m_wheel->start();

    // 13. The record beside the notch follows whether something plays.
    auto& player = NowPlaying::shared();
    connect(&player, &NowPlaying::trackChanged, this, [this] {
        const auto& track = NowPlaying::shared().track();
        const bool playing = track && track->playing;
        if (m_lastPeek == playing) return;
        m_lastPeek = playing;
        m_panel->updatePeek();
    });
    {
        const auto& track = player.track();
        m_lastPeek = track && track->playing;
        m_panel->updatePeek();
    }
    player.idle();

    // 14. (The panel is an override-redirect window, on every desktop at once: no desktop
    // change needs following.)

    // 15. The setup guide, once per user.
    auto& defaults = m_settings.d();
    if (!platform::boolValue(defaults, QStringLiteral("setupGuideShown")).value_or(false)) {
        defaults.set(QStringLiteral("setupGuideShown"), true);
        setup().show();
    }

    noticeWithoutTray();

    connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, &AppDelegate::applicationWillTerminate);
}

void AppDelegate::applicationWillTerminate() {
    Approvals::shared().close();
    // A running task's Claude Code is asked to end now; the run, dropped when the event loop has
    // ended, takes the process with it if it has not gone by then.
    if (const auto run = TaskRun::current(); run && run->isRunning()) run->stop();
    // Conversions end with their tools, and remove what they reserved and staged.
    FileConverter::stopAll(kWorkersMs);
    // The workers that read the stores and services (a prompt being built, a lookup) end before
    // any of those go; their AI tools and requests are cut short.
    quitting::begin(kWorkersMs);
    TaskToolServer::resetShared();
}

void AppDelegate::quit() {
    Approvals::shared().close();
    // Not QCoreApplication::quit(): that first asks every window to close, and one that refuses
    // (the island is only ever hidden) would cancel the quit.
    QCoreApplication::exit(0);
}

bool AppDelegate::statusMenuInIsland() const { return !QSystemTrayIcon::isSystemTrayAvailable(); }

void AppDelegate::popUpStatusMenu(const QPoint& at) {
    if (m_menu) m_menu->popup(at);
}

void AppDelegate::installStatusItem() {
    m_statusItem = std::make_unique<QSystemTrayIcon>(app_icon::drawnIcon());
    m_statusItem->setToolTip(m_toolTip.isEmpty() ? QStringLiteral("Pellora") : m_toolTip);
    // A click opens the menu too, as the status item's does.
    connect(m_statusItem.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason why) {
        if (why == QSystemTrayIcon::Trigger && m_menu)
            m_menu->popup(pointerLocation().value_or(m_statusItem->geometry().center()));
    });
    // Where no tray host runs the item simply does not show; the hot key still works.
    m_statusItem->show();
}

void AppDelegate::installStatusMenu() {
    m_menu = std::make_unique<QMenu>();
    connect(m_menu.get(), &QMenu::aboutToShow, this, [this] { menuNeedsUpdate(*m_menu); });
    m_menu->installEventFilter(this);
    m_statusItem->setContextMenu(m_menu.get());
}

void AppDelegate::setStatusToolTip(const QString& text) {
    m_toolTip = text;
    if (m_statusItem) m_statusItem->setToolTip(text.isEmpty() ? QStringLiteral("Pellora") : text);
    emit statusToolTipChanged();
}

bool AppDelegate::eventFilter(QObject* watched, QEvent* event) {
    // The menu shows Ctrl+Q and Ctrl+, beside its items; an open popup menu takes the keyboard and
    // would only read mnemonics, so the shown shortcuts are matched here.
    if (watched == m_menu.get() && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const QKeySequence pressed(key->keyCombination());
        for (QAction* action : m_menu->actions()) {
            if (action->isEnabled() && !action->shortcut().isEmpty() && action->shortcut() == pressed) {
                m_menu->close();
                action->trigger();
                return true;
            }
        }
    }
    if (watched == m_panel.get() && event->type() == QEvent::WindowDeactivate) {
        const auto& m = m_panel->model();
        const bool keep = m.mode() == NotchMode::approval || (m.mode() != NotchMode::launcher && m.openedByHover) ||
                          m.busy();
        if (!keep && m_panel->isVisible()) m_panel->dismiss();
    }
    return QObject::eventFilter(watched, event);
}

void AppDelegate::toggle() {
    auto& panel = this->panel();
    const auto& m = panel.model();
    if (panel.isVisible() && m.expanded() && m.mode() == NotchMode::launcher) panel.dismiss();
    else panel.present(NotchMode::launcher, false);
}

void AppDelegate::notifyHotKeyFailed() {
    // A desktop without global hot keys (Wayland) says so instead of blaming another app.
    const auto& keys = platform::services().hotKey;
    const QString reason = keys ? keys->unavailableReason() : QString();
    const QString shown = m_preferences->recorder().inEffect().shown();
    setStatusToolTip(reason.isEmpty() ? QStringLiteral("Hotkey ") + shown + QStringLiteral(" is taken by another app")
                                      : reason);
    m_preferences->recorder().setRegistered(false);
    // Many desktops keep Alt+Space for themselves, and some never show a tray's tooltip: the
    // user hears it once, with the way out.
    if (m_toldHotKeyFailed) return;
    m_toldHotKeyFailed = true;
    Toast::shared().show(reason.isEmpty() ? shown + QStringLiteral(" is taken by another app. Pick another hot key "
                                                                   "under Shortcut in Pellora's menu, or in Preferences.")
                                          : reason,
                         true, false);
}

void AppDelegate::pickHotKey(const QVariant& title) {
    if (title.typeId() != QMetaType::QString || !m_hotKey) return;
    const auto& presets = HotKeyChoice::all();
    const auto preset = std::find_if(presets.begin(), presets.end(),
                                     [&](const HotKeyChoice& c) { return c.title == title.toString(); });
    if (preset == presets.end()) return;
    // The recorder stores it, or puts back the key in effect (a stand-in included).
    auto& recorder = m_preferences->recorder();
    recorder.finish(*preset);
    if (recorder.registered() && recorder.inEffect() == *preset) return;
    if (const auto& dialogs = platform::services().dialogs)
        dialogs->inform({platform::Dialogs::Style::warning, preset->shown() + QStringLiteral(" is already in use"),
                         QStringLiteral("For Super+Space, turn off the desktop's own shortcut for it (often the "
                                        "switch of input source) in its keyboard settings.")});
}

}  // namespace pellora
