// The status item's menu, built afresh each time it opens, and its actions.
#include "app/AppDelegate.h"

#include "assistant/Memory.h"
#include "core/Keychain.h"
#include "core/Text.h"
#include "core/Updates.h"
#include "dashboard/NowPlaying.h"
#include "platform/Platform.h"
#include "ui/Screens.h"

#include <QCoreApplication>
#include <QFile>
#include <QMenu>

#include <algorithm>

namespace pellora {

namespace {

// There is no default case, so a compiler can warn when a role is added without a title; the empty
// text below covers values outside the enumeration.
QString roleTitle(AssistantRole r) {
    switch (r) {
    case AssistantRole::chat: return QStringLiteral("Replies");
    case AssistantRole::open: return QStringLiteral("Open & search");
    case AssistantRole::execute: return QStringLiteral("Execute");
    }
    return {};
}

QString providerTitle(Provider p) {
    switch (p) {
    case Provider::claude: return QStringLiteral("Claude");
    case Provider::codex: return QStringLiteral("Codex");
    case Provider::gemini: return QStringLiteral("Gemini");
    }
    return {};
}

// Searches allRoles for the role whose rawValue matches exactly, the inverse of what the provider
// submenus store in their items. Text that matches no role gives nullopt, and pickProvider then
// changes nothing.
std::optional<AssistantRole> roleFromRaw(const QString& raw) {
    for (AssistantRole r : allRoles)
        if (rawValue(r) == raw) return r;
    return std::nullopt;
}

// The first `limit` - 1 characters and "…" for a longer text.
QString shortened(const QString& s, qsizetype limit) {
    // Counts characters rather than QString's UTF-16 units, so a cut can't fall inside a surrogate
    // pair. With a limit of 48, a 48-character text stays whole, while a 49-character one becomes
    // its first 47 characters and the ellipsis, 48 in all.
    if (text::characterCount(s) <= limit) return s;
    return text::firstCharacters(s, limit - 1) + u'\u2026';
}

// A text as a menu shows it: "&" would otherwise mark the next letter as the item's mnemonic and
// vanish ("Open & search", a learned "r&d wiki").
QString menuText(QString s) { return s.replace(u'&', QStringLiteral("&&")); }

// Exactly two texts, else nothing.
std::optional<std::pair<QString, QString>> pairOf(const QVariant& object) {
    // The type is checked first because QVariant would also convert a single QString to a list.
    // Only a list stored as such by menuNeedsUpdate gets through.
    if (object.typeId() != QMetaType::QStringList) return std::nullopt;
    const QStringList list = object.toStringList();
    if (list.size() != 2) return std::nullopt;
    return std::make_pair(list[0], list[1]);
}

// The stored default profile, empty when none.
QString storedProfile(const Settings& s) {
    // One key serves whichever browser is chosen, so the stored profile stays the same when the
    // browser changes.
    return platform::stringValue(s.d(), QStringLiteral("safariProfile")).value_or(QString());
}

// Edits made to memory.json by hand show up: a file that reads and decodes replaces the list.
void reloadMemory() {
    // A file that can't be opened or doesn't decode leaves the list in memory as it was, so a
    // typing mistake in the file doesn't empty the menu. Nothing is written back here.
    auto& memory = Memory::shared();
    QFile file(memory.url());
    if (!file.open(QIODevice::ReadOnly)) return;
    if (auto entries = Memory::decode(file.readAll())) memory.setEntries(std::move(*entries));
}

}  // namespace

// Starts from an empty menu and reads settings, services and memory again, so no item has to be
// kept up to date between openings. The handlers below mostly just store a value; its tick or
// title follows when the menu is next built.
void AppDelegate::menuNeedsUpdate(QMenu& menu) {
    menu.clear();
    // Adds an item whose click calls a member function of the delegate. The choice of call is made
    // at compile time: a handler that takes a QVariant, such as pickModel, gets the item's data,
    // while one without parameters, such as openSetup, is called plain. The delegate is the
    // connection's context, so the connection ends with either the item or the delegate.
    const auto add = [this](QMenu& to, const QString& title, auto action, const QVariant& object = {}) {
        QAction* item = to.addAction(menuText(title));
        item->setData(object);
        connect(item, &QAction::triggered, this, [this, action, item] {
            if constexpr (std::is_invocable_v<decltype(action), AppDelegate*, const QVariant&>)
                (this->*action)(item->data());
            else
                (this->*action)();
        });
        return item;
    };
    // Qt flips the tick of a checkable item by itself on a click. That doesn't matter here, as the
    // next opening sets it from the stored state again.
    const auto mark = [](QAction* item, bool on) {
        item->setCheckable(true);
        item->setChecked(on);
    };
    auto& s = m_settings;
    // The key in effect (a stand-in included); one that is taken is said to be.
    const auto& recorder = m_preferences->recorder();
    const HotKeyChoice hotKey = recorder.inEffect();
    const bool works = recorder.registered();

    add(menu, QStringLiteral("Open launcher (") + launcherKeyText() + u')', &AppDelegate::openLauncher);
    add(menu, QStringLiteral("Open island dashboard"), &AppDelegate::openDashboard);
    mark(add(menu, QStringLiteral("Open island on hover"), &AppDelegate::toggleHover), s.hoverToOpen());
    // A toggle this system can't act on: unticked and disabled (its setting keeps its value), and
    // the reason as a line under it.
    const auto toggle = [&](const QString& title, auto action, bool on, const QString& reason) {
        QAction* item = add(menu, title, action);
        mark(item, on && reason.isEmpty());
        if (reason.isEmpty()) return;
        item->setEnabled(false);
        item->setToolTip(reason);
        menu.addAction(menuText(reason))->setEnabled(false);
    };
    // The peek shows only beside a notch; the wheel opens only where the session's keys can be watched.
    toggle(QStringLiteral("Show music beside the notch"), &AppDelegate::togglePeek, s.notchPeek(), screens::noNotchReason());
    const auto& input = platform::services().sessionInput;
    toggle(QStringLiteral("Shortcut wheel (hold Alt)"), &AppDelegate::toggleWheel, s.wheelEnabled(),
           input ? input->unavailableReason() : QString());
    // Shown only when a latest version is known and is newer than the installed one. The item
    // leads to the preferences and starts no download itself.
    if (const auto& latest = Updates::shared().latest(); latest && Updates::isNewer(*latest, Updates::installed()))
        add(menu, QStringLiteral("Update available: ") + *latest + u'\u2026', &AppDelegate::openPreferences);
    add(menu, QStringLiteral("Preferences\u2026"), &AppDelegate::openPreferences)
        ->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
    add(menu, QStringLiteral("Setup guide\u2026"), &AppDelegate::openSetup);
    add(menu, QStringLiteral("Permissions\u2026"), &AppDelegate::openPermissions);
    menu.addSeparator();

    // Each role has a submenu titled with its present provider, for example "Replies: Claude". The
    // data is the role's raw value and then the provider's, the order in which pickProvider reads
    // them.
    for (AssistantRole role : allRoles) {
        const Provider current = s.provider(role);
        QMenu* sub = menu.addMenu(menuText(roleTitle(role) + QStringLiteral(": ") + providerTitle(current)));
        for (Provider p : allProviders)
            mark(add(*sub, providerTitle(p), &AppDelegate::pickProvider, QStringList{rawValue(role), rawValue(p)}),
                 p == current);
    }
    // The list is kept because it decides two things: which providers get a model submenu, and
    // whether the Gemini key item appears. Here the data is the provider's raw value followed by
    // the model name, as pickModel expects.
    const auto inUse = s.providersInUse();
    for (Provider p : inUse) {
        const QString current = s.model(p);
        QMenu* sub = menu.addMenu(menuText(providerTitle(p) + QStringLiteral(" model: ") + current));
        for (const QString& name : models(p))
            mark(add(*sub, name, &AppDelegate::pickModel, QStringList{rawValue(p), name}), name == current);
    }
    // The key itself never goes into the menu; only whether it is empty is used, to word the item.
    if (std::find(inUse.begin(), inUse.end(), Provider::gemini) != inUse.end())
        add(menu, s.geminiKey().isEmpty() ? QStringLiteral("Set Gemini API key\u2026")
                                          : QStringLiteral("Change Gemini API key\u2026"),
            &AppDelegate::setGeminiKey);

    const QString browser = s.browser();
    QMenu* browsers = menu.addMenu(menuText(QStringLiteral("Browser: ") + browser));
    // The data is a bare QString, not a list, and pickBrowser ignores anything else.
    for (const QString& name : Settings::browsers())
        mark(add(*browsers, name, &AppDelegate::pickBrowser, name), name == browser);
    // Only a browser with profiles has a default one.
    if (const auto& workspace = platform::services().workspace;
        workspace && browser != Settings::systemDefaultBrowser && workspace->browserProfiles(browser)) {
        // An empty list of profiles still counts as a browser with profiles, because only the
        // optional is tested. The item is then shown, and its dialog says that there are none yet.
        const QString profile = storedProfile(s);
        add(menu, profile.isEmpty() ? QStringLiteral("Profile\u2026") : QStringLiteral("Profile: ") + profile + u'\u2026',
            &AppDelegate::setSafariProfile);
    }

    QMenu* shortcut = menu.addMenu(menuText(QStringLiteral("Shortcut: ") + launcherKeyText()));
    // Records whether the key in effect is one of the presets, even if it isn't registered. The
    // last row of this submenu depends on it.
    bool isPreset = false;
    for (const HotKeyChoice& preset : HotKeyChoice::all()) {
        // The label uses shown(), while the lookup in m_heldKeys and the item's data use title.
        // Notes added to the label therefore never reach pickHotKey. A key known to be taken gets
        // that note alone, even where the second hint would also apply.
        QString title = preset.shown();
        if (m_heldKeys.contains(preset.title)) title += QStringLiteral(" (taken on this desktop)");
        else if (preset == HotKeyChoice{QStringLiteral("\u2318 Space"), 49, HotKeyChoice::commandMask})
            title += QStringLiteral(" (free it in the desktop's keyboard settings first)");
        // The tick needs both a match and a working registration, so a preset that is chosen but
        // not registered stays unticked.
        mark(add(*shortcut, title, &AppDelegate::pickHotKey, preset.title), works && hotKey == preset);
        isPreset = isPreset || hotKey == preset;
    }
    shortcut->addSeparator();
    // With a preset in effect, the last row is a plain "Custom…". Otherwise it names the key in
    // effect: as standing in for the stored one when the recorder has a note, or else as the
    // custom key. In each form it opens the preferences, where a key is recorded.
    if (isPreset) add(*shortcut, QStringLiteral("Custom\u2026"), &AppDelegate::openPreferences);
    else
        mark(add(*shortcut,
                 (recorder.note() ? launcherKeyText() + QStringLiteral(" (in place of ") + s.hotKey().shown() + u')'
                                  : QStringLiteral("Custom: ") + launcherKeyText()) +
                     u'\u2026',
                 &AppDelegate::openPreferences),
             works);
    menu.addSeparator();

    // Has to come before the entries are read, or edits made by hand would show only at the
    // following opening.
    reloadMemory();
    // This is a copy, so sorting for display leaves the order in the store alone. The sort is
    // stable: entries used 3, 5 and 3 times come out as the 5 and then the two 3s in their stored
    // order.
    auto entries = Memory::shared().entries();
    std::stable_sort(entries.begin(), entries.end(),
                     [](const MemoryEntry& a, const MemoryEntry& b) { return a.uses > b.uses; });
    QMenu* memory = menu.addMenu(QStringLiteral("Memory (") + QString::number(entries.size()) + u')');
    for (const MemoryEntry& entry : entries) {
        // The phrase is cut first and its "&" doubled afterwards. The other way round, the doubled
        // signs would count towards the 48 characters and a cut could split a pair.
        QMenu* one = memory->addMenu(menuText(shortened(entry.phrase, 48)));
        const QString summary = entry.summary();
        one->addAction(menuText(summary.isEmpty() ? QStringLiteral("(no actions)") : shortened(summary, 70)))
            ->setEnabled(false);
        one->addSeparator();
        // Carries the whole phrase, not the shortened title, because deleteMemory looks the entry
        // up by it.
        add(*one, QStringLiteral("Delete"), &AppDelegate::deleteMemory, entry.phrase);
    }
    if (entries.empty()) {
        memory->addAction(QStringLiteral("Nothing learned yet"))->setEnabled(false);
    } else {
        memory->addSeparator();
        add(*memory, QStringLiteral("Delete all\u2026"), &AppDelegate::deleteAllMemory);
    }
    add(menu, QStringLiteral("Edit memory file\u2026"), &AppDelegate::editMemory);
    const auto& login = platform::services().loginItem;
    // Without a login item service the row is unticked, and toggleLogin does nothing.
    mark(add(menu, QStringLiteral("Launch at login"), &AppDelegate::toggleLogin), login && login->isEnabled());
    menu.addSeparator();
    QAction* quit = menu.addAction(QStringLiteral("Quit"));
    quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    // Queued, so that quitting starts from the event loop after this click has been handled, not
    // in the middle of the menu's own signal.
    connect(quit, &QAction::triggered, this, &AppDelegate::quit, Qt::QueuedConnection);
}

void AppDelegate::openLauncher() { panel().present(NotchMode::launcher, false); }

void AppDelegate::openDashboard() { panel().present(NotchMode::dashboard, false); }

// Flips the value the settings accessor reports, the same one the tick was drawn from, so a key
// that was never stored flips from its effective default.
void AppDelegate::toggleHover() { m_settings.d().set(QStringLiteral("hoverToOpen"), !m_settings.hoverToOpen()); }

void AppDelegate::toggleWheel() { m_settings.d().set(QStringLiteral("wheelEnabled"), !m_settings.wheelEnabled()); }

// The setting is written first, so that updatePeek works from the new value. NowPlaying is put to
// idle unless the panel is both visible and expanded, in which case it is left as it is.
void AppDelegate::togglePeek() {
    m_settings.d().set(QStringLiteral("notchPeek"), !m_settings.notchPeek());
    if (!(panel().isVisible() && panel().model().expanded())) NowPlaying::shared().idle();
    panel().updatePeek();
}

void AppDelegate::openPreferences() {
    panel().dismiss();
    m_preferences->show();
}

// The last failure is handed over at each opening, after show(), so the guide has the current one
// and not that of an earlier visit.
void AppDelegate::openSetup() {
    panel().dismiss();
    setup().show();
    setup().view()->showFailure(m_lastFailure);
}

void AppDelegate::openPermissions() {
    panel().dismiss();
    m_permissions->show();
}

// The data holds role and then provider, while setProvider takes the provider first. If either
// text is unknown, the setting stays as it was.
void AppDelegate::pickProvider(const QVariant& object) {
    const auto pair = pairOf(object);
    if (!pair) return;
    const auto role = roleFromRaw(pair->first);
    const auto provider = providerFromRaw(pair->second);
    if (role && provider) m_settings.setProvider(*provider, *role);
}

// Only the provider is checked here; the model name is stored as the menu gave it. The setter
// takes the model first, the reverse of the order in the data.
void AppDelegate::pickModel(const QVariant& object) {
    const auto pair = pairOf(object);
    if (!pair) return;
    if (const auto provider = providerFromRaw(pair->first)) m_settings.setModel(pair->second, *provider);
}

void AppDelegate::pickBrowser(const QVariant& object) {
    if (object.typeId() != QMetaType::QString) return;
    m_settings.d().set(QStringLiteral("browser"), object.toString());
}

// The dialog takes free text: the known profiles are listed as a help, but the answer isn't
// compared with them. The menu offers this only for a browser with profiles, yet value_or covers
// one that reports none.
void AppDelegate::setSafariProfile() {
    const auto& dialogs = platform::services().dialogs;
    const auto& workspace = platform::services().workspace;
    if (!dialogs || !workspace) return;
    const QString browser = m_settings.browser();
    const QStringList profiles = workspace->browserProfiles(browser).value_or(QStringList());
    platform::Dialogs::TextQuestion q;
    q.message = QStringLiteral("Default ") + browser + QStringLiteral(" profile");
    q.detail = QStringLiteral("Links open in a new window of this profile (e.g. Work). Leave empty to open them as ") +
               browser + QStringLiteral(" does by itself.\n") +
               (profiles.isEmpty() ? browser + QStringLiteral(" has no profiles yet.")
                                   : QStringLiteral("Its profiles: ") + profiles.join(QStringLiteral(", ")) + u'.');
    q.text = storedProfile(m_settings);
    q.fieldSize = QSize(240, 24);
    q.confirmTitle = QStringLiteral("Save");
    q.cancelTitle = QStringLiteral("Cancel");
    const auto answer = dialogs->askText(q);
    // Cancelling gives no answer and keeps the stored profile. An empty answer is a choice of its
    // own: it is stored and means no default profile.
    if (!answer) return;
    // Spaces and tabs only: the profile's own name is kept as typed otherwise.
    QString profile = *answer;
    while (!profile.isEmpty() && (profile.front() == u' ' || profile.front() == u'\t')) profile.remove(0, 1);
    while (!profile.isEmpty() && (profile.back() == u' ' || profile.back() == u'\t')) profile.chop(1);
    m_settings.d().set(QStringLiteral("safariProfile"), profile);
}

// Asks for a key and stores it in the keyring. The field isn't filled with the present key, so
// confirming it empty passes an empty key to the keyring, which the warning below treats as a
// removal.
void AppDelegate::setGeminiKey() {
    const auto& dialogs = platform::services().dialogs;
    if (!dialogs) return;
    platform::Dialogs::TextQuestion q;
    q.message = QStringLiteral("Gemini API key");
    q.secret = true;
    q.fieldSize = QSize(300, 24);
    q.confirmTitle = QStringLiteral("Save");
    q.cancelTitle = QStringLiteral("Cancel");
    const auto answer = dialogs->askText(q);
    if (!answer) return;
    // A pasted key often brings a space or line break along, which would otherwise become part of
    // it.
    const QString key = text::trimmed(*answer);
    if (Keychain::set(key, QStringLiteral("geminiKey"))) return;
    // The key lives only in the keyring: when none takes it, the user hears so and nothing is
    // kept anywhere else.
    dialogs->inform({platform::Dialogs::Style::warning,
                     key.isEmpty() ? QStringLiteral("The Gemini API key couldn't be removed.")
                                   : QStringLiteral("The Gemini API key couldn't be saved."),
                     QStringLiteral("No keyring took the change. Pellora keeps the key only in your keyring "
                                    "(Secret Service), never in a plain file: unlock or start your keyring, "
                                    "then try again.")});
}

void AppDelegate::deleteMemory(const QVariant& phrase) {
    if (phrase.typeId() != QMetaType::QString) return;
    Memory::shared().remove(phrase.toString());
}

// Asks first, with the number of entries in the question. Without a dialog service there is no way
// to confirm, so nothing is deleted.
void AppDelegate::deleteAllMemory() {
    const auto& dialogs = platform::services().dialogs;
    if (!dialogs) return;
    auto& memory = Memory::shared();
    const QString count = QString::number(memory.entries().size());
    if (!dialogs->confirm({platform::Dialogs::Style::warning,
                           QStringLiteral("Delete all ") + count + QStringLiteral(" learned shortcuts?"),
                           QStringLiteral("Your GitHub, server and folder context is not affected."),
                           QStringLiteral("Delete all"), QStringLiteral("Cancel")}))
        return;
    // Both steps are needed: reloadMemory reads the file at each opening of the menu, so a list
    // emptied only in memory would come back from disk.
    memory.setEntries({});
    memory.save();
}

void AppDelegate::editMemory() {
    auto& memory = Memory::shared();
    // Writes the present list before the file is opened, so the editor starts from what the menu
    // shows. Changes saved there are picked up by reloadMemory at the next opening.
    memory.save();
    if (m_openFile) m_openFile(QUrl::fromLocalFile(memory.url()));
}

void AppDelegate::toggleLogin() {
    const auto& login = platform::services().loginItem;
    // Asks the service for its state now instead of trusting the tick, which may be out of date if
    // the entry changed after the menu was built.
    if (login) login->setEnabled(!login->isEnabled());
}

}  // namespace pellora
