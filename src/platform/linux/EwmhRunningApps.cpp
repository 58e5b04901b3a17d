/*
 * Lists, raises, moves and opens applications on an X11 desktop by reading the properties kept on
 * the root and client windows and by sending the window manager messages. clients() reads the
 * managed windows, regularApps() reduces them to one app per process and ties each to a desktop
 * entry, and topWindow() picks the window to act on for a process. m_mutex guards the connection
 * and the cached entries. openDisplay(), clients(), entries() and topWindow() expect it to be
 * held, while regularApps() and activate() take it themselves, so a caller must not hold it then.
 */
#include "platform/linux/EwmhRunningApps.h"

#include "platform/linux/DesktopEntries.h"
#include "platform/linux/DisplaySession.h"
#include "platform/linux/ReadText.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <xcb/xcb.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <set>
#include <tuple>

namespace pellora::platform::linux_backend {

// One managed window. xcb is used here rather than Xlib because a window can vanish between the
// list and the question about it, and xcb reports that per request instead of through a
// process-wide error handler.
struct EwmhRunningApps::Client {
    xcb_window_t window = 0;
    qint64 pid = 0;
    QString resName, resClass;
    bool ordinary = false;  // a normal or dialog window shown on the task bar
};

namespace {

xcb_connection_t* conn(void* p) { return static_cast<xcb_connection_t*>(p); }

// The source of a request to the window manager: a pager, that is the user's own request.
constexpr std::uint32_t kFromPager = 2;

// The 0 lets the server create an atom it doesn't know yet, so an unsupported name gives an atom
// that simply matches nothing. Each call waits for the server's reply, which is why loops over
// windows look their atoms up beforehand.
xcb_atom_t atom(xcb_connection_t* c, const char* name) {
    const auto cookie = xcb_intern_atom(c, 0, static_cast<uint16_t>(strlen(name)), name);
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(c, cookie, nullptr);
    if (!reply) return XCB_ATOM_NONE;
    const xcb_atom_t a = reply->atom;
    free(reply);
    return a;
}

// Uses the first screen of the display; 0 when the server reports none.
xcb_window_t rootOf(xcb_connection_t* c) {
    const xcb_setup_t* setup = xcb_get_setup(c);
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(setup);
    return it.rem ? it.data->root : 0;
}

// A 32-bit list property (windows, atoms, cardinals); empty when missing or unreadable.
std::vector<uint32_t> listProperty(xcb_connection_t* c, xcb_window_t w, xcb_atom_t property, xcb_atom_t type) {
    std::vector<uint32_t> out;
    // The length is counted in 32-bit units, so up to 65536 values are read and a longer list is
    // cut there.
    const auto cookie = xcb_get_property(c, 0, w, property, type, 0, 1 << 16);
    xcb_get_property_reply_t* reply = xcb_get_property_reply(c, cookie, nullptr);
    if (!reply) return out;
    // A missing property has format 0. One of another type comes back with no value bytes, so it
    // ends up as an empty list too.
    if (reply->format == 32) {
        const auto* data = static_cast<const uint32_t*>(xcb_get_property_value(reply));
        // The length is in bytes: 12 bytes make 3 values. xcb packs them as 32-bit items, unlike
        // Xlib, which hands them out as longs.
        const int n = xcb_get_property_value_length(reply) / 4;
        out.assign(data, data + n);
    }
    free(reply);
    return out;
}

QByteArray byteProperty(xcb_connection_t* c, xcb_window_t w, xcb_atom_t property, xcb_atom_t type) {
    // Again in 32-bit units: at most 65536 bytes.
    const auto cookie = xcb_get_property(c, 0, w, property, type, 0, 1 << 14);
    xcb_get_property_reply_t* reply = xcb_get_property_reply(c, cookie, nullptr);
    if (!reply) return {};
    QByteArray out;
    if (reply->format == 8)
        out = QByteArray(static_cast<const char*>(xcb_get_property_value(reply)), xcb_get_property_value_length(reply));
    free(reply);
    return out;
}

// A window's WM_CLASS: its instance name and its class.
std::pair<QString, QString> windowClass(xcb_connection_t* c, xcb_window_t w) {
    // The property holds two strings, each ended by a zero byte: "xterm\0XTerm\0" splits into
    // "xterm", "XTerm" and an empty rest. value() gives an empty string where a part is missing.
    const QList<QByteArray> parts = byteProperty(c, w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING).split('\0');
    return {QString::fromLocal8Bit(parts.value(0)), QString::fromLocal8Bit(parts.value(1))};
}

// The desktop entry a window belongs to: by its window class, then by its program.
const DesktopEntry* entryFor(const std::vector<DesktopEntry>& entries, const QString& resName, const QString& resClass,
                             qint64 pid) {
    // The whole list is searched for a declared window class before the weaker matches are tried,
    // so an entry further down that names the class exactly beats an earlier one that only has a
    // similar id. The pointer returned points into `entries`, which must outlive it.
    for (const auto& e : entries)
        if (!e.startupWMClass.isEmpty() && (e.startupWMClass == resClass || e.startupWMClass == resName)) return &e;
    for (const auto& e : entries) {
        const QString id = e.id.toLower();
        if ((!resClass.isEmpty() && id == resClass.toLower()) || (!resName.isEmpty() && id == resName.toLower())) return &e;
    }
    // Empty when the process has ended or its link can't be read; the window then has no entry.
    const QString exe = QFileInfo(QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(pid))).fileName();
    if (exe.isEmpty()) return nullptr;
    for (const auto& e : entries) {
        const auto args = execArguments(e);
        // Only file names are compared, so an entry that runs "xterm" matches a process running
        // /usr/bin/xterm. The first such entry wins.
        if (args && QFileInfo(args->first()).fileName() == exe) return &e;
    }
    return nullptr;
}

}  // namespace

EwmhRunningApps::~EwmhRunningApps() {
    if (m_display) xcb_disconnect(conn(m_display));
}

bool EwmhRunningApps::openDisplay() {
    if (m_display) return true;
    // A failed attempt is remembered, so later calls return at once instead of trying to connect
    // again.
    if (m_tried) return false;
    m_tried = true;
    if (isWaylandSession() || qEnvironmentVariableIsEmpty("DISPLAY")) return false;
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        // xcb_connect returns a connection object even on failure, and it has to be released.
        // m_display is set only after this test, so a non-null value means that the connection was
        // made.
        xcb_disconnect(c);
        return false;
    }
    m_display = c;
    return true;
}

QString EwmhRunningApps::unavailableReason() {
    std::lock_guard lock(m_mutex);
    if (!openDisplay()) {
        if (isWaylandSession())
            return QStringLiteral("Running apps aren't available on this system (Wayland doesn't list other apps' windows).");
        return QStringLiteral("Running apps aren't available on this system (no X display).");
    }
    xcb_connection_t* c = conn(m_display);
    // A window manager that follows the EWMH convention sets this property on the root window.
    // Without it the client lists used below can't be expected.
    const auto check = listProperty(c, rootOf(c), atom(c, "_NET_SUPPORTING_WM_CHECK"), XCB_ATOM_WINDOW);
    if (check.empty())
        return QStringLiteral("Running apps aren't available on this system (the window manager doesn't list its windows).");
    return {};
}

// Returns windows in the order of _NET_CLIENT_LIST, including those that aren't ordinary: callers
// that want only task bar windows must test that flag. A window that closes during the loop yields
// empty properties and usually drops out at the process id test.
std::vector<EwmhRunningApps::Client> EwmhRunningApps::clients() {
    std::vector<Client> out;
    if (!openDisplay()) return out;
    xcb_connection_t* c = conn(m_display);
    const xcb_atom_t pidAtom = atom(c, "_NET_WM_PID");
    const xcb_atom_t typeAtom = atom(c, "_NET_WM_WINDOW_TYPE");
    const xcb_atom_t stateAtom = atom(c, "_NET_WM_STATE");
    const xcb_atom_t normal = atom(c, "_NET_WM_WINDOW_TYPE_NORMAL");
    const xcb_atom_t dialog = atom(c, "_NET_WM_WINDOW_TYPE_DIALOG");
    const xcb_atom_t skipTaskbar = atom(c, "_NET_WM_STATE_SKIP_TASKBAR");
    for (const uint32_t w : listProperty(c, rootOf(c), atom(c, "_NET_CLIENT_LIST"), XCB_ATOM_WINDOW)) {
        Client client;
        client.window = w;
        const auto pid = listProperty(c, w, pidAtom, XCB_ATOM_CARDINAL);
        if (pid.empty() || pid.front() == 0) continue;  // no process to speak of
        client.pid = pid.front();
        std::tie(client.resName, client.resClass) = windowClass(c, w);
        const auto types = listProperty(c, w, typeAtom, XCB_ATOM_ATOM);
        // A window without a type counts as ordinary. Where several are given, the first is the
        // client's preferred one and alone decides.
        const bool ordinaryType = types.empty() || types.front() == normal || types.front() == dialog;
        const auto states = listProperty(c, w, stateAtom, XCB_ATOM_ATOM);
        const bool skipped = std::find(states.begin(), states.end(), skipTaskbar) != states.end();
        client.ordinary = ordinaryType && !skipped;
        out.push_back(client);
    }
    return out;
}

std::vector<DesktopEntry> EwmhRunningApps::entries() {
    // Read again after a moment: opening an app checks the front one many times a second.
    const auto now = std::chrono::steady_clock::now();
    // A steady clock keeps the two-second age right when the system time is changed. The caller
    // gets a copy, so pointers into it stay valid when the cache is refilled.
    if (!m_entriesAt || now - *m_entriesAt > std::chrono::seconds(2)) {
        m_entries = desktopEntries();
        m_entriesAt = now;
    }
    return m_entries;
}

std::vector<RunningApp> EwmhRunningApps::regularApps() {
    std::lock_guard lock(m_mutex);
    const auto all = clients();
    const auto entries = this->entries();
    const qint64 self = QCoreApplication::applicationPid();
    std::vector<RunningApp> out;
    std::set<qint64> seen;
    for (const auto& client : all) {
        // The process is marked as seen only after the other tests pass. If its first window is a
        // panel and its second a normal one, the panel is skipped without using up the process's
        // place, and the second window lists the app.
        if (!client.ordinary || client.pid == self || !seen.insert(client.pid).second) continue;
        RunningApp app;
        app.pid = client.pid;
        if (const DesktopEntry* e = entryFor(entries, client.resName, client.resClass, client.pid)) {
            app.name = e->name;
            app.bundleID = e->id;
            app.bundlePath = e->file;
        } else {
            // Without a desktop entry the class serves as the name, and bundlePath stays empty,
            // which openEntry() relies on to pass over such apps.
            app.name = client.resClass;
        }
        out.push_back(app);
    }
    return out;
}

// Asks for the active window's process first, then looks that process up among the regular apps to
// get its full name and entry.
std::optional<RunningApp> EwmhRunningApps::frontmost() {
    std::unique_lock lock(m_mutex);
    if (!openDisplay()) return std::nullopt;
    xcb_connection_t* c = conn(m_display);
    const auto active = listProperty(c, rootOf(c), atom(c, "_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW);
    // A window of 0 means that nothing is active.
    if (active.empty() || active.front() == 0) return std::nullopt;
    const auto pid = listProperty(c, active.front(), atom(c, "_NET_WM_PID"), XCB_ATOM_CARDINAL);
    if (pid.empty() || pid.front() == 0) return std::nullopt;
    // regularApps() takes the same mutex, so it has to be free during the call.
    lock.unlock();
    for (const auto& app : regularApps())
        if (app.pid == pid.front()) return app;
    // In front without being regular (a panel, this process): named by its class.
    lock.lock();
    RunningApp app;
    app.pid = pid.front();
    app.regular = false;
    // The window may have closed while the mutex was free. Its class then reads as empty, and the
    // app is returned without a name.
    app.name = windowClass(c, active.front()).second;
    return app;
}

// Needs an open connection, so callers check openDisplay() first. Returns 0 when the process has
// no ordinary window.
std::uint32_t EwmhRunningApps::topWindow(qint64 pid) {
    xcb_connection_t* c = conn(m_display);
    // The top-most ordinary window of the process (the stacking list runs bottom to top).
    const auto all = clients();
    xcb_window_t target = 0;
    // Each match replaces the one before, so the last and therefore highest window wins: with A,
    // B, C from bottom to top and A and B belonging to the process, the result is B.
    for (const uint32_t w : listProperty(c, rootOf(c), atom(c, "_NET_CLIENT_LIST_STACKING"), XCB_ATOM_WINDOW)) {
        for (const auto& client : all)
            if (client.window == w && client.pid == pid && client.ordinary) target = w;
    }
    // When the stacking list is missing or holds none of the process's windows, the last match in
    // the plain client list is taken instead.
    if (!target) {
        for (const auto& client : all)
            if (client.pid == pid && client.ordinary) target = client.window;
    }
    return target;
}

// The message has room for five values, so `data` must not be longer; those not given stay 0
// because the event starts out zeroed.
void EwmhRunningApps::tellWindowManager(std::uint32_t window, const char* type, std::initializer_list<std::uint32_t> data) {
    xcb_connection_t* c = conn(m_display);
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = atom(c, type);
    std::size_t i = 0;
    for (const std::uint32_t v : data) event.data.data32[i++] = v;
    // The event goes to the root window, where the window manager listens with these masks;
    // event.window says which window it is about.
    xcb_send_event(c, 0, rootOf(c), XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&event));
    // xcb buffers requests, so without the flush the message could wait until some later call. No
    // answer is read: callers know that the request was sent, not that it was followed.
    xcb_flush(c);
}

// Does nothing when either desktop number is missing, as with a window manager that has no
// desktops. A window on desktop 2 while 0 is shown is sent {0, kFromPager}.
void EwmhRunningApps::bringToCurrentDesktop(std::uint32_t window) {
    xcb_connection_t* c = conn(m_display);
    const auto current = listProperty(c, rootOf(c), atom(c, "_NET_CURRENT_DESKTOP"), XCB_ATOM_CARDINAL);
    const auto own = listProperty(c, window, atom(c, "_NET_WM_DESKTOP"), XCB_ATOM_CARDINAL);
    // 0xFFFFFFFF: shown on every desktop.
    if (current.empty() || own.empty() || own.front() == current.front() || own.front() == 0xFFFFFFFFu) return;
    tellWindowManager(window, "_NET_WM_DESKTOP", {current.front(), kFromPager});
}

bool EwmhRunningApps::activate(qint64 pid, bool toCurrentDesktop) {
    std::lock_guard lock(m_mutex);
    if (!openDisplay()) return false;
    const xcb_window_t target = topWindow(pid);
    if (!target) return false;
    // The move comes before the activation, since activating a window on another desktop may make
    // the window manager switch to that desktop instead.
    if (toCurrentDesktop) bringToCurrentDesktop(target);
    tellWindowManager(target, "_NET_ACTIVE_WINDOW", {kFromPager, XCB_CURRENT_TIME});
    return true;
}

// Finds the proper spelling of an application's name: that of a running app if one matches
// regardless of case, else that of the desktop entry found, else the name as given.
QString EwmhRunningApps::appName(const QString& name) {
    const QString wanted = name.toLower();
    for (const auto& app : regularApps())
        if (app.name.toLower() == wanted) return app.name;
    // The entries afresh, not the cached ones: the app may have been installed a moment ago.
    const auto found = findApplication(name, desktopEntries());
    return found.entry ? found.entry->name : name;
}

// Tries to bring a running app forward before it launches one, and returns nullopt on success or a
// message. The mutex isn't held here, because regularApps() and activate() each take it.
std::optional<QString> EwmhRunningApps::open(const QString& name) {
    const QString wanted = name.toLower();
    for (const auto& app : regularApps()) {
        // activate() fails if the app's windows have closed since the list was made; the search
        // then goes on and may end in a launch.
        if (app.name.toLower() == wanted && activate(app.pid)) return std::nullopt;
    }

    // The entries afresh, not the cached ones: the app may have been installed a moment ago.
    const auto found = findApplication(name, desktopEntries());
    if (!found.entry) return found.error;
    // A shorter name for a running application brings that one forward, as its own name does.
    const QString entryName = found.entry->name.toLower();
    // If the names are equal, the first loop has already tried this app. If "writer" led to an
    // entry named "Text Writer", a running "Text Writer" is looked for now.
    if (entryName != wanted)
        for (const auto& app : regularApps())
            if (app.name.toLower() == entryName && activate(app.pid)) return std::nullopt;
    return launchEntry(*found.entry);
}

}  // namespace pellora::platform::linux_backend

namespace pellora::platform::linux_backend {

namespace {

QString standardised(const QString& path) {
    const QFileInfo info(path);
    // The canonical path resolves symbolic links, so two routes to one file compare equal. It is
    // empty for a file that doesn't exist, hence the fallback to the absolute path.
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? info.absoluteFilePath() : canonical;
}

}  // namespace

// Matches by the entry's file rather than by name, so two applications with the same name aren't
// confused. The result holds the app if it was already running; otherwise it holds no app and a
// message, which is empty when the launch succeeded.
AppOpening EwmhRunningApps::openEntry(const QString& entryFile) {
    const QString wanted = standardised(entryFile);
    for (const auto& app : regularApps()) {
        if (app.bundlePath.isEmpty() || standardised(app.bundlePath) != wanted) continue;
        activate(app.pid, true);
        return AppOpening{app, {}};
    }
    // Only the last suffix is removed: "org.example.Editor.desktop" gives "org.example.Editor".
    const QString id = QFileInfo(entryFile).completeBaseName();
    const auto entry = readDesktopEntry(entryFile, id);
    if (!entry) return AppOpening{std::nullopt, QStringLiteral("%1 isn't an application's desktop entry.").arg(entryFile)};
    return AppOpening{std::nullopt, launchEntry(*entry).value_or(QString())};
}

// Reads the client list directly, so titles of dialogs, panels and windows kept off the task bar
// are included.
QStringList EwmhRunningApps::windowTitles(qint64 pid) {
    std::lock_guard lock(m_mutex);
    QStringList titles;
    if (pid <= 0 || !openDisplay()) return titles;
    xcb_connection_t* c = conn(m_display);
    const xcb_atom_t pidAtom = atom(c, "_NET_WM_PID");
    const xcb_atom_t nameAtom = atom(c, "_NET_WM_NAME");
    const xcb_atom_t utf8 = atom(c, "UTF8_STRING");
    for (const uint32_t w : listProperty(c, rootOf(c), atom(c, "_NET_CLIENT_LIST"), XCB_ATOM_WINDOW)) {
        const auto owner = listProperty(c, w, pidAtom, XCB_ATOM_CARDINAL);
        if (owner.empty() || owner.front() != pid) continue;
        QString title = QString::fromUtf8(byteProperty(c, w, nameAtom, utf8));
        // Older programs set only WM_NAME, which is read here in the local encoding.
        if (title.isEmpty()) title = QString::fromLocal8Bit(byteProperty(c, w, XCB_ATOM_WM_NAME, XCB_ATOM_STRING));
        if (!title.isEmpty()) titles << readText(title);
    }
    return titles;
}

// Collects the titles of windows whose class, or whose desktop entry's id, is among the given ids.
// It goes through clients() and not regularApps(), since the mutex is already held and each window
// of an app counts, not just one per process.
QStringList EwmhRunningApps::appWindowTitles(const QStringList& appIDs) {
    std::lock_guard lock(m_mutex);
    QStringList titles;
    if (appIDs.isEmpty() || !openDisplay()) return titles;
    xcb_connection_t* c = conn(m_display);
    const auto entries = this->entries();
    const xcb_atom_t nameAtom = atom(c, "_NET_WM_NAME");
    const xcb_atom_t utf8 = atom(c, "UTF8_STRING");
    auto named = [&](const QString& text) {
        // An empty class must not match, even if an empty id is in the list.
        return !text.isEmpty() && std::any_of(appIDs.begin(), appIDs.end(), [&](const QString& id) {
                   return id.compare(text, Qt::CaseInsensitive) == 0;
               });
    };
    for (const auto& client : clients()) {
        // A sandbox's own application id often is the window class; otherwise the entry its class
        // (or its program) names.
        bool ours = named(client.resClass) || named(client.resName);
        // entryFor() may have to read the process's program link, so it is asked only when the
        // class itself didn't match.
        if (!ours)
            if (const DesktopEntry* e = entryFor(entries, client.resName, client.resClass, client.pid)) ours = named(e->id);
        if (!ours) continue;
        QString title = QString::fromUtf8(byteProperty(c, client.window, nameAtom, utf8));
        if (title.isEmpty()) title = QString::fromLocal8Bit(byteProperty(c, client.window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING));
        if (!title.isEmpty()) titles << readText(title);
    }
    return titles;
}

std::optional<AppWindow> EwmhRunningApps::frontWindow(qint64 pid) {
    std::lock_guard lock(m_mutex);
    if (!openDisplay()) return std::nullopt;
    xcb_connection_t* c = conn(m_display);
    const xcb_window_t w = topWindow(pid);
    if (!w) return std::nullopt;
    xcb_get_geometry_reply_t* geometry = xcb_get_geometry_reply(c, xcb_get_geometry(c, w), nullptr);
    // The geometry gives a position relative to the parent, which is often the window manager's
    // frame. Translating the window's own corner (0, 0) to the root gives its place on the screen.
    xcb_translate_coordinates_reply_t* place =
        xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, w, rootOf(c), 0, 0), nullptr);
    AppWindow window;
    window.id = w;
    // Either reply is null if the window has closed meanwhile; the frame then keeps its default
    // value.
    if (geometry && place) {
        // The decorations around the client, as the window manager reports them.
        auto extents = listProperty(c, w, atom(c, "_NET_FRAME_EXTENTS"), XCB_ATOM_CARDINAL);
        // Missing extents become 0, so the frame equals the client area. With a client of 800x600
        // at (105, 130) and extents 5, 5, 30, 5, the frame is 810x635 at (100, 100).
        extents.resize(4, 0);  // left, right, top, bottom
        window.frame = QRectF(place->dst_x - double(extents[0]), place->dst_y - double(extents[2]),
                              geometry->width + double(extents[0] + extents[1]),
                              geometry->height + double(extents[2] + extents[3]));
    }
    free(geometry);
    free(place);
    const auto states = listProperty(c, w, atom(c, "_NET_WM_STATE"), XCB_ATOM_ATOM);
    const auto has = [&](const char* name) { return std::find(states.begin(), states.end(), atom(c, name)) != states.end(); };
    window.fullScreen = has("_NET_WM_STATE_FULLSCREEN");
    // The type of this property is the WM_STATE atom itself, so the same atom is passed twice.
    const auto wmState = listProperty(c, w, atom(c, "WM_STATE"), atom(c, "WM_STATE"));
    // Either sign is enough: the first is the EWMH state, the second the older one that window
    // managers keep for each client.
    window.minimized = has("_NET_WM_STATE_HIDDEN") || (!wmState.empty() && wmState.front() == 3);  // IconicState
    return window;
}

bool EwmhRunningApps::restoreWindow(const AppWindow& window) {
    std::lock_guard lock(m_mutex);
    if (!openDisplay()) return false;
    // Mapping an iconic window asks the window manager to show it again.
    xcb_connection_t* c = conn(m_display);
    // The result of the mapping isn't checked, so true means only that the request was sent.
    xcb_map_window(c, xcb_window_t(window.id));
    xcb_flush(c);
    return true;
}

bool EwmhRunningApps::moveWindow(const AppWindow& window, const QPointF& topLeft) {
    std::lock_guard lock(m_mutex);
    if (!openDisplay()) return false;
    const auto w = xcb_window_t(window.id);
    bringToCurrentDesktop(w);
    // North-west gravity places the frame's outer corner; only x and y are given.
    constexpr std::uint32_t kNorthWest = 1, kX = 1u << 8, kY = 1u << 9;
    // The first value packs the flags: 1 + 256 + 512 + 8192 = 8961, where 8192 is the source 2
    // shifted by 12 bits. Going through a signed integer keeps positions left of or above the
    // origin: -20 is sent as 0xFFFFFFEC. The last two values are width and height, ignored because
    // their flags aren't set.
    tellWindowManager(w, "_NET_MOVERESIZE_WINDOW",
                      {kNorthWest | kX | kY | (kFromPager << 12), std::uint32_t(std::int32_t(std::lround(topLeft.x()))),
                       std::uint32_t(std::int32_t(std::lround(topLeft.y()))), 0, 0});
    return true;
}

// Sends the same request as activate(), but for the exact window given instead of the process's
// top one, and without moving it to the current desktop.
bool EwmhRunningApps::raiseWindow(const AppWindow& window) {
    std::lock_guard lock(m_mutex);
    if (!openDisplay()) return false;
    tellWindowManager(xcb_window_t(window.id), "_NET_ACTIVE_WINDOW", {kFromPager, XCB_CURRENT_TIME});
    return true;
}

}  // namespace pellora::platform::linux_backend
