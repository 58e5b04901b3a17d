#include "platform/linux/FreedesktopFileManager.h"

#include "platform/linux/DisplaySession.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QFile>
#include <QFileInfo>
#include <QTimer>
#include <QUrl>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include <dirent.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace pellora::platform::linux_backend {

namespace {

// Long enough for a file manager that the bus starts on demand.
constexpr int kCallTimeoutMs = 10000;

// The bus name Thunar's own interface goes by.
const QString kThunar = QStringLiteral("org.xfce.FileManager");

void report(const FileManager::Done& done, bool shown) {
    if (!done) return;
    // Always later, as the interface promises, also when the answer is known at once.
    QTimer::singleShot(0, [done, shown] { done(shown); });
}

void openFolder(const std::shared_ptr<Workspace>& workspace, const QString& folder, const FileManager::Done& done) {
    if (!workspace) return report(done, false);
    // xdg-open may take a moment to say it failed: the main thread does not wait for it.
    workspace->openLater({folder}, [done](const ToolResult& result) {
        if (done) done(result.status == 0);
    });
}

// Sends `call` and hands its answer (or its error) to `then`, later, on the main thread.
void send(QDBusConnection bus, const QDBusMessage& call, std::function<void(const QDBusMessage&)> then) {
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, kCallTimeoutMs));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [then = std::move(then)](QDBusPendingCallWatcher* w) {
                         w->deleteLater();
                         then(w->reply());
                     });
}

QDBusMessage busCall(const QString& method, const QVariantList& arguments) {
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
                                                       QStringLiteral("/org/freedesktop/DBus"),
                                                       QStringLiteral("org.freedesktop.DBus"), method);
    call.setArguments(arguments);
    return call;
}

QString owner(const QDBusMessage& reply) {
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return {};
    return reply.arguments().first().toString();
}

// The first item of each folder, in order: Thunar opens a window for each item of one ShowItems
// call, and selects only one item in a window.
QStringList firstOfEachFolder(const QStringList& paths) {
    QStringList folders, out;
    for (const QString& p : paths) {
        const QString folder = QFileInfo(p).absolutePath();
        if (folders.contains(folder)) continue;
        folders << folder;
        out << p;
    }
    return out;
}

void ask(QDBusConnection bus, const QString& service, const std::shared_ptr<Workspace>& fallback, const QString& method,
         const QStringList& paths, const QString& folder, const FileManager::Done& done) {
    if (!bus.isConnected()) return openFolder(fallback, folder, done);
    QStringList uris;
    for (const QString& p : paths) uris << QUrl::fromLocalFile(p).toString(QUrl::FullyEncoded);
    QDBusMessage call = QDBusMessage::createMethodCall(service, QStringLiteral("/org/freedesktop/FileManager1"),
                                                       QStringLiteral("org.freedesktop.FileManager1"), method);
    call << uris << QString();  // no startup notification id
    send(bus, call, [fallback, folder, done](const QDBusMessage& reply) {
        if (reply.type() == QDBusMessage::ErrorMessage) openFolder(fallback, folder, done);
        else report(done, true);
    });
}

// Whether the process watches `folder` for changes through inotify, as GLib's file monitors do.
bool watches(qint64 pid, const QString& folder) {
    struct stat st {};
    if (::stat(QFile::encodeName(folder).constData(), &st) != 0) return false;
    // The kernel writes the device as major << 20 | minor.
    const QByteArray wanted = " ino:" + QByteArray::number(qulonglong(st.st_ino), 16) + " sdev:" +
                              QByteArray::number((qulonglong(major(st.st_dev)) << 20) | minor(st.st_dev), 16) + ' ';
    const QByteArray process = "/proc/" + QByteArray::number(pid);
    DIR* fds = ::opendir((process + "/fd").constData());
    if (!fds) return false;
    bool found = false;
    // Far beyond a file manager's open files; its watches are among the first.
    int looked = 0;
    while (const dirent* fd = ::readdir(fds)) {
        if (found || ++looked > 4096) break;
        char target[64];
        const ssize_t n = ::readlinkat(dirfd(fds), fd->d_name, target, sizeof target);
        if (n <= 0 || QByteArray(target, qsizetype(n)) != "anon_inode:inotify") continue;
        QFile info(QString::fromLatin1(process + "/fdinfo/" + fd->d_name));
        // One line a watch; a file manager watches a few dozen folders.
        if (info.open(QIODevice::ReadOnly)) found = info.read(1 << 20).contains(wanted);
    }
    ::closedir(fds);
    return found;
}

// An X connection for a moment.
class X {
public:
    explicit X(const QByteArray& display) : m_c(xcb_connect(display.isEmpty() ? nullptr : display.constData(), nullptr)) {}
    ~X() { xcb_disconnect(m_c); }
    X(const X&) = delete;
    X& operator=(const X&) = delete;

    bool ok() const { return !xcb_connection_has_error(m_c); }
    xcb_connection_t* c() const { return m_c; }
    xcb_window_t root() const { return xcb_setup_roots_iterator(xcb_get_setup(m_c)).data->root; }
    xcb_atom_t atom(const char* name) const {
        xcb_intern_atom_reply_t* reply =
            xcb_intern_atom_reply(m_c, xcb_intern_atom(m_c, 0, uint16_t(strlen(name)), name), nullptr);
        const xcb_atom_t a = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        free(reply);
        return a;
    }
    xcb_get_property_cookie_t ask(xcb_window_t w, xcb_atom_t property, xcb_atom_t type, uint32_t longs) const {
        return xcb_get_property(m_c, 0, w, property, type, 0, longs);
    }
    // The answer to `ask`, as bytes; empty when there is none.
    QByteArray answer(xcb_get_property_cookie_t cookie) const {
        xcb_get_property_reply_t* reply = xcb_get_property_reply(m_c, cookie, nullptr);
        QByteArray out;
        if (reply)
            out = QByteArray(static_cast<const char*>(xcb_get_property_value(reply)), xcb_get_property_value_length(reply));
        free(reply);
        return out;
    }

private:
    xcb_connection_t* m_c;
};

// WORKAROUND: Thunar opens a new window for every ShowItems call (as for its own
// DisplayFolderAndSelect and DisplayFolder), also on a folder it already shows, and nothing it
// offers selects in a window that is open. Its window of a folder is titled "<folder's name> -
// Thunar" (the full path, with that setting), and Thunar watches the folders it shows: the one
// window so titled, while Thunar watches that folder, is taken for it. New files appear there by
// themselves; it is brought forward instead of another being opened.
// Thunar's window of `folder`, or 0 when it has none or it can't be told which.
xcb_window_t thunarWindow(const X& x, qint64 pid, const QString& folder) {
    const QStringList titles{QFileInfo(folder).fileName() + QStringLiteral(" - Thunar"), folder + QStringLiteral(" - Thunar")};
    const xcb_atom_t pidAtom = x.atom("_NET_WM_PID"), nameAtom = x.atom("_NET_WM_NAME"), utf8 = x.atom("UTF8_STRING");
    const QByteArray list = x.answer(x.ask(x.root(), x.atom("_NET_CLIENT_LIST"), XCB_ATOM_WINDOW, 4096));
    std::vector<xcb_window_t> windows(std::size_t(list.size()) / sizeof(xcb_window_t));
    if (!windows.empty()) std::memcpy(windows.data(), list.constData(), windows.size() * sizeof(xcb_window_t));
    // Every question first, then the answers: one wait, however many windows.
    std::vector<std::pair<xcb_get_property_cookie_t, xcb_get_property_cookie_t>> asked;
    for (const xcb_window_t w : windows)
        asked.emplace_back(x.ask(w, pidAtom, XCB_ATOM_CARDINAL, 1), x.ask(w, nameAtom, utf8, 1024));
    std::vector<xcb_window_t> shown;
    for (std::size_t i = 0; i < windows.size(); ++i) {
        const QByteArray owner = x.answer(asked[i].first);
        uint32_t ownerPid = 0;
        if (owner.size() == sizeof ownerPid) std::memcpy(&ownerPid, owner.constData(), sizeof ownerPid);
        if (ownerPid == pid && titles.contains(QString::fromUtf8(x.answer(asked[i].second)))) shown.push_back(windows[i]);
    }
    return shown.size() == 1 && watches(pid, folder) ? shown.front() : 0;
}

// Brings the window forward through the window manager, as a pager would. A window manager busy
// with another window's arrival may pass over the request: it is made again while the window
// isn't the active one, `retries` more times.
void bringForward(const QByteArray& display, xcb_window_t window, int retries) {
    const X x(display);
    if (!x.ok()) return;
    const QByteArray active = x.answer(x.ask(x.root(), x.atom("_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW, 1));
    if (active == QByteArray(reinterpret_cast<const char*>(&window), sizeof window)) return;
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = x.atom("_NET_ACTIVE_WINDOW");
    event.data.data32[0] = 2;  // from a pager: the user's own request
    event.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(x.c(), 0, x.root(), XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&event));
    // A round trip before the connection closes: a server busy elsewhere may otherwise drop a
    // request that came just before its client left.
    free(xcb_get_input_focus_reply(x.c(), xcb_get_input_focus(x.c()), nullptr));
    if (retries > 0) QTimer::singleShot(200, [display, window, retries] { bringForward(display, window, retries - 1); });
}

// Shows the items in Thunar, process `pid`: a folder it shows in a window is brought forward, the
// first item of each other folder goes in one ShowItems call.
void showInThunar(QDBusConnection bus, const QString& service, const std::shared_ptr<Workspace>& fallback,
                  const QByteArray& display, qint64 pid, const QStringList& paths, const FileManager::Done& done) {
    QStringList unshown = firstOfEachFolder(paths);
    if (!isWaylandSession() && pid > 0) {
        const X x(display);
        if (x.ok())
            unshown.removeIf([&](const QString& item) {
                const xcb_window_t window = thunarWindow(x, pid, QFileInfo(item).absolutePath());
                if (window) bringForward(display, window, 3);
                return window != 0;
            });
    }
    if (unshown.isEmpty()) return report(done, true);
    ask(bus, service, fallback, QStringLiteral("ShowItems"), unshown, QFileInfo(unshown.first()).absolutePath(), done);
}

}  // namespace

FreedesktopFileManager::FreedesktopFileManager(std::shared_ptr<Workspace> fallback, QString service,
                                               QDBusConnection bus, QByteArray display)
    : m_fallback(std::move(fallback)), m_service(std::move(service)), m_bus(std::move(bus)), m_display(std::move(display)) {}

void FreedesktopFileManager::reveal(const QStringList& paths, Done done) {
    if (paths.isEmpty()) return report(done, false);
    const QString folder = QFileInfo(paths.first()).absolutePath();
    if (!m_bus.isConnected()) return openFolder(m_fallback, folder, done);
    // Whoever answers for the service is started first (as the call itself would), then compared
    // with Thunar's own name.
    auto show = [bus = m_bus, service = m_service, fallback = m_fallback, display = m_display, paths, folder,
                 done](const QDBusMessage&) {
        send(bus, busCall(QStringLiteral("GetNameOwner"), {service}), [=](const QDBusMessage& manager) {
            send(bus, busCall(QStringLiteral("GetNameOwner"), {kThunar}), [=](const QDBusMessage& thunar) {
                const QString name = owner(manager);
                if (name.isEmpty() || name != owner(thunar))
                    return ask(bus, service, fallback, QStringLiteral("ShowItems"), paths, folder, done);
                send(bus, busCall(QStringLiteral("GetConnectionUnixProcessID"), {name}), [=](const QDBusMessage& process) {
                    const qint64 pid = process.type() == QDBusMessage::ReplyMessage && !process.arguments().isEmpty()
                                           ? qint64(process.arguments().first().toUInt())
                                           : 0;
                    showInThunar(bus, service, fallback, display, pid, paths, done);
                });
            });
        });
    };
    send(m_bus, busCall(QStringLiteral("StartServiceByName"), {m_service, 0u}), show);
}

void FreedesktopFileManager::showFolder(const QString& path, Done done) {
    ask(m_bus, m_service, m_fallback, QStringLiteral("ShowFolders"), {path}, path, std::move(done));
}

}  // namespace pellora::platform::linux_backend
