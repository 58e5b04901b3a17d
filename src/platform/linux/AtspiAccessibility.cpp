/*
 * Answers accessibility questions such as "AXTitle" or "AXWindows" by asking other processes over
 * the AT-SPI bus and translating what they reply. AtspiAccessibility hands out an Application for
 * a process id; that one finds the process's root object through the registry and wraps it, and
 * the windows under it, in Element objects. An Element holds a bus name and object path, and fills
 * a short-lived cache from one batch of requests, so a run of attribute reads costs few round
 * trips. The bus connection and the directory of known bus names are shared between the objects
 * through shared pointers. A request that fails or times out shows up as nullopt, false or a
 * missing child, not as an exception.
 */
#include "platform/linux/AtspiAccessibility.h"

#include "platform/linux/AtspiBus.h"
#include "platform/linux/AtspiRoles.h"

#include <atspi/atspi-constants.h>

#include <QDBusArgument>
#include <QDBusObjectPath>
#include <QMap>
#include <QRect>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <thread>

namespace pellora::platform::linux_backend {

// Which bus name each process's accessible application has, as last seen on the registry.
struct ServiceDirectory {
    // Guards `services`. It is held for lookups and for the swap of the map, not while a bus call
    // waits.
    std::mutex mutex;
    // Process id to bus name. An entry may be stale, since a process can quit after it was stored,
    // so rootElement() checks the owner's id again before using one.
    std::map<qint64, QString> services;
};

namespace {

// Used for an application until setMessagingTimeout() changes it; the elements it creates start
// with the value it has at that moment.
constexpr int kDefaultTimeoutMs = 6000;
constexpr int kTrustWaitMs = 3000;  // for the bus to follow its switch

using Clock = std::chrono::steady_clock;

const QString kAccessible = QStringLiteral("org.a11y.atspi.Accessible");
const QString kComponent = QStringLiteral("org.a11y.atspi.Component");
const QString kAction = QStringLiteral("org.a11y.atspi.Action");
const QString kText = QStringLiteral("org.a11y.atspi.Text");
const QString kValue = QStringLiteral("org.a11y.atspi.Value");
const QString kRegistry = QStringLiteral("org.a11y.atspi.Registry");
const QString kRootPath = QStringLiteral("/org/a11y/atspi/accessible/root");
// The path AT-SPI gives for "no object", as for a missing parent or child. Ref::valid() turns it
// away so that no element is made for it.
const QString kNullPath = QStringLiteral("/org/a11y/atspi/null");

// An object on the accessibility bus.
struct Ref {
    QString service;
    QString path;
    bool valid() const { return !service.isEmpty() && !path.isEmpty() && path != kNullPath; }
};

// Property reads can arrive wrapped in a QDBusVariant, while method replies carry the value
// directly. Both end up as the QDBusArgument that the readers below take apart.
QDBusArgument argumentOf(const QVariant& v) {
    if (v.canConvert<QDBusVariant>() && v.userType() == qMetaTypeId<QDBusVariant>())
        return v.value<QDBusVariant>().variant().value<QDBusArgument>();
    return v.value<QDBusArgument>();
}

// Reads one "(so)" structure: bus name first, then object path. The caller must have checked the
// signature, since the reads here follow that layout blindly.
Ref readRef(const QDBusArgument& arg) {
    Ref r;
    QDBusObjectPath path;
    arg.beginStructure();
    arg >> r.service >> path;
    arg.endStructure();
    r.path = path.path();
    return r;
}

std::optional<Ref> refOf(const QVariant& v) {
    const QDBusArgument arg = argumentOf(v);
    if (arg.currentSignature() != QLatin1String("(so)")) return std::nullopt;
    return readRef(arg);
}

// An unexpected reply type gives an empty list, the same as an object without children. Null
// references are kept here and dropped by the users of the list.
std::vector<Ref> refsOf(const QVariant& v) {
    std::vector<Ref> out;
    const QDBusArgument arg = argumentOf(v);
    if (arg.currentSignature() != QLatin1String("a(so)")) return out;
    arg.beginArray();
    while (!arg.atEnd()) out.push_back(readRef(arg));
    arg.endArray();
    return out;
}

// Folds a failed call and a reply without arguments into one nullopt, so callers need a single
// test.
std::optional<QVariant> firstArgument(const std::optional<QDBusMessage>& reply) {
    if (!reply || reply->arguments().isEmpty()) return std::nullopt;
    return reply->arguments().first();
}

// The names an element's "press" goes by across toolkits, in order of preference.
const QStringList& pressActionNames() {
    static const QStringList names = {"press", "click", "activate", "toggle", "jump", "open"};
    return names;
}

// One object of another process. Role and interfaces are kept for the element's lifetime once
// read; name, description, states, extents and children come from a snapshot that expires.
// Elements made for the same object don't share their caches.
class Element final : public AXElement {
public:
    Element(std::shared_ptr<AtspiBus> bus, Ref ref, int timeoutMs)
        : m_bus(std::move(bus)), m_ref(std::move(ref)), m_timeout(timeoutMs) {}

    // nullopt means either that the name isn't one handled here or that the object didn't answer;
    // callers can't tell the two apart.
    std::optional<AXValue> attribute(const QString& name) override {
        if (name == QLatin1String("AXRole")) return roleName();
        if (name == QLatin1String("AXSubrole")) {
            const auto r = role();
            if (!r) return std::nullopt;
            const QString sub = axSubrole(*r);
            if (sub.isEmpty()) return std::nullopt;
            return sub;
        }
        if (name == QLatin1String("AXTitle")) {
            const auto r = role();
            // A label's name is its text, so value() reports it as AXValue and the title stays
            // absent.
            if (!r || isLabelRole(*r)) return std::nullopt;
            return current().name;
        }
        if (name == QLatin1String("AXDescription")) return current().description;
        if (name == QLatin1String("AXValue")) return value();
        if (name == QLatin1String("AXPlaceholderValue")) {
            const auto r = role();
            if (!r || !(isTextRole(*r) || *r == ATSPI_ROLE_PASSWORD_TEXT)) return std::nullopt;  // only fields have one
            const auto attrs = attributes();
            const auto it = attrs.find(QStringLiteral("placeholder-text"));
            if (it == attrs.end() || it->isEmpty()) return std::nullopt;
            return *it;
        }
        if (name == QLatin1String("AXEnabled")) {
            const auto s = current().states;
            if (!s) return std::nullopt;
            // Either bit is enough: an object that reports just one of the two still counts as
            // enabled.
            return hasState(*s, ATSPI_STATE_ENABLED) || hasState(*s, ATSPI_STATE_SENSITIVE);
        }
        if (name == QLatin1String("AXFocused")) {
            const auto s = current().states;
            if (!s) return std::nullopt;
            return hasState(*s, ATSPI_STATE_FOCUSED);
        }
        if (name == QLatin1String("AXPosition") || name == QLatin1String("AXSize")) {
            // Absent when the object doesn't list the Component interface, as refresh() then
            // leaves the extents unset.
            const auto e = current().extents;
            if (!e) return std::nullopt;
            if (name == QLatin1String("AXPosition")) return QPointF(e->x(), e->y());
            return QSizeF(e->width(), e->height());
        }
        if (name == QLatin1String("AXChildren")) return children();
        if (name == QLatin1String("AXParent")) {
            const auto p = parent();
            if (!p) return std::nullopt;
            return AXElementRef(std::make_shared<Element>(m_bus, *p, m_timeout));
        }
        return std::nullopt;
    }

    bool setAttribute(const QString& name, const AXValue& value) override {
        if (name == QLatin1String("AXFocused")) {
            const bool* on = std::get_if<bool>(&value);
            // Focus can be given but not taken away: a value of false, or one that isn't a bool,
            // is refused before anything is sent.
            if (!on || !*on || !supports(kComponent)) return false;
            const auto reply = firstArgument(call(kComponent, QStringLiteral("GrabFocus"), {}));
            // Without this, a read within the next 250 ms could still show the old focus. It
            // happens even when the call failed, because a request that timed out may have taken
            // effect all the same.
            forget();
            return reply && reply->toBool();
        }
        return false;
    }

    // Reads the names of the object's actions, then runs the one that ranks first in
    // pressActionNames(). With the names {"focus", "click"}, "press" isn't found, "click" is at
    // index 1, and DoAction(1) is sent.
    bool perform(const QString& action) override {
        if (action != QLatin1String("AXPress") || !supports(kAction)) return false;
        const auto count = m_bus->property(m_ref.service, m_ref.path, kAction, QStringLiteral("NActions"), m_timeout);
        if (!count) return false;
        QStringList names;
        for (int i = 0; i < count->toInt(); ++i) {
            const auto n = firstArgument(call(kAction, QStringLiteral("GetName"), {i}));
            // A name that can't be read still takes its place as an empty string; skipping it
            // would shift the later positions, and DoAction would run a different action.
            names.append(n ? n->toString().toLower() : QString());
        }
        for (const QString& wanted : pressActionNames()) {
            const auto index = names.indexOf(wanted);
            if (index < 0) continue;
            const auto done = firstArgument(call(kAction, QStringLiteral("DoAction"), {static_cast<int>(index)}));
            forget();
            // The first name that matches decides the result. When it fails no other action is
            // tried, so one press can't set off two.
            return done && done->toBool();
        }
        return false;
    }

    // Converts to whole milliseconds, at least 1: 2.5 becomes 2500, while 0.0005 truncates to 0
    // and is raised to 1. Elements already made from this one keep their own time-out.
    void setMessagingTimeout(double seconds) override { m_timeout = std::max(1, static_cast<int>(seconds * 1000)); }

    // Role and interfaces never change; the rest is read in one batch of requests sent together
    // and reused for a moment, since a listing asks for all of it at once.
    struct Snapshot {
        std::optional<QString> name, description;
        std::optional<std::uint64_t> states;
        std::optional<QRect> extents;
        std::vector<Ref> children;
    };

    // Returns a copy, so the caller can use it after the lock is released. The lock stays held
    // while the batch is awaited: a second thread asking the same element waits, then normally
    // finds the fresh snapshot instead of sending its own batch.
    Snapshot current() {
        std::lock_guard lock(m_cache);
        if (m_snapshotAt && Clock::now() - *m_snapshotAt < kFresh) return m_snapshot;
        refresh();
        return m_snapshot;
    }

    // Asks for the role alone when it isn't known yet, which is cheaper than a full snapshot for
    // callers that only sort objects by role. The lock is let go during the call, so two threads
    // may both ask; they store the same answer. A failure isn't remembered, and the next call asks
    // again.
    std::optional<std::uint32_t> role() {
        {
            std::lock_guard lock(m_cache);
            if (m_role) return m_role;
        }
        const auto r = firstArgument(call(kAccessible, QStringLiteral("GetRole"), {}));
        if (!r) return std::nullopt;
        std::lock_guard lock(m_cache);
        m_role = r->toUInt();
        return m_role;
    }

    std::optional<QString> nameText() { return current().name; }
    std::optional<std::uint64_t> states() { return current().states; }

    // Makes new elements on each call, with empty caches and this element's present time-out.
    // Application relies on the items being of type Element when it casts them back.
    std::vector<AXElementRef> children() {
        std::vector<AXElementRef> out;
        for (const Ref& child : current().children)
            if (child.valid()) out.push_back(std::make_shared<Element>(m_bus, child, m_timeout));
        return out;
    }

private:
    // How long a snapshot is reused, counted from when its replies were in. It bounds how old a
    // state or position can be, apart from the time the replies took to arrive.
    static constexpr auto kFresh = std::chrono::milliseconds(250);

    // Called with m_cache held.
    void refresh() {
        using R = AtspiBus::Request;
        const QString props = QStringLiteral("org.freedesktop.DBus.Properties");
        std::vector<R> batch = {
            {m_ref.service, m_ref.path, props, QStringLiteral("Get"), {kAccessible, QStringLiteral("Name")}},
            {m_ref.service, m_ref.path, props, QStringLiteral("Get"), {kAccessible, QStringLiteral("Description")}},
            {m_ref.service, m_ref.path, kAccessible, QStringLiteral("GetState"), {}},
            {m_ref.service, m_ref.path, kAccessible, QStringLiteral("GetChildren"), {}},
            {m_ref.service, m_ref.path, kComponent, QStringLiteral("GetExtents"), {uint(ATSPI_COORD_TYPE_SCREEN)}},
        };
        // Decided once, before the batch is built, because the same two flags later tell which
        // reply is which.
        const bool askRole = !m_role, askInterfaces = !m_interfaces;
        if (askRole) batch.push_back({m_ref.service, m_ref.path, kAccessible, QStringLiteral("GetRole"), {}});
        if (askInterfaces) batch.push_back({m_ref.service, m_ref.path, kAccessible, QStringLiteral("GetInterfaces"), {}});
        const auto replies = m_bus->callAll(batch, m_timeout);

        // Starts empty, so a value whose request failed this time reads as nullopt instead of
        // keeping what an earlier snapshot held.
        Snapshot snap;
        if (const auto v = firstArgument(replies[0])) snap.name = v->value<QDBusVariant>().variant().toString();
        if (const auto v = firstArgument(replies[1])) snap.description = v->value<QDBusVariant>().variant().toString();
        if (const auto v = firstArgument(replies[2])) snap.states = statesOf(*v);
        if (const auto v = firstArgument(replies[3])) snap.children = refsOf(*v);
        // Replies 0 to 4 belong to the fixed requests; the optional ones follow in the order they
        // were added. With both asked, the role is reply 5 and the interfaces reply 6; with the
        // role already known, the interfaces are reply 5.
        size_t next = 5;
        if (askRole) {
            if (const auto v = firstArgument(replies[next])) m_role = v->toUInt();
            // Moves on even when the role's reply failed, so that the interfaces are still read
            // from their own place.
            ++next;
        }
        if (askInterfaces) {
            if (const auto v = firstArgument(replies[next])) m_interfaces = v->toStringList();
        }
        // Only objects with a place on screen have extents.
        if (m_interfaces && m_interfaces->contains(kComponent)) {
            // The extents were requested before the interfaces were known, to save a second round
            // trip; the reply counts only now that the object is known to have the Component
            // interface.
            if (const auto v = firstArgument(replies[4])) snap.extents = rectOf(*v);
        }
        m_snapshot = std::move(snap);
        // Stamped even when requests failed, so an object that doesn't answer isn't asked for the
        // same batch again until kFresh has passed.
        m_snapshotAt = Clock::now();
    }

    // Ends the snapshot's validity, so the next current() reads anew. Role and interfaces stay.
    void forget() {
        std::lock_guard lock(m_cache);
        m_snapshotAt.reset();
    }

    // AT-SPI sends the state set as 32-bit words, low word first. State 33, for example, is bit 1
    // of the second word and lands on bit 33 here.
    static std::optional<std::uint64_t> statesOf(const QVariant& v) {
        const QDBusArgument arg = argumentOf(v);
        if (arg.currentSignature() != QLatin1String("au")) return std::nullopt;
        std::uint64_t bits = 0;
        int word = 0;
        arg.beginArray();
        while (!arg.atEnd()) {
            uint u = 0;
            arg >> u;
            // The cast comes before the shift because shifting a 32-bit value by 32 is undefined.
            // Words past the second don't fit and are read but ignored, which lets the loop reach
            // the end of the array.
            if (word < 2) bits |= static_cast<std::uint64_t>(u) << (32 * word);
            ++word;
        }
        arg.endArray();
        return bits;
    }

    static std::optional<QRect> rectOf(const QVariant& v) {
        const QDBusArgument arg = argumentOf(v);
        if (arg.currentSignature() != QLatin1String("(iiii)")) return std::nullopt;
        int x = 0, y = 0, w = 0, h = 0;
        arg.beginStructure();
        arg >> x >> y >> w >> h;
        arg.endStructure();
        return QRect(x, y, w, h);
    }

    std::optional<QDBusMessage> call(const QString& interface, const QString& method, const QVariantList& args) {
        return m_bus->call(m_ref.service, m_ref.path, interface, method, args, m_timeout);
    }

    // False also when the interfaces couldn't be read, so callers then treat the object as lacking
    // the interface.
    bool supports(const QString& interface) {
        current();  // reads the interfaces with the rest when they aren't known yet
        std::lock_guard lock(m_cache);
        return m_interfaces && m_interfaces->contains(interface);
    }

    // Not part of the snapshot: each call asks the bus, and the placeholder text is what uses it.
    // An empty map stands for a failed call as well as for no attributes.
    QMap<QString, QString> attributes() {
        QMap<QString, QString> out;
        const auto r = firstArgument(call(kAccessible, QStringLiteral("GetAttributes"), {}));
        if (!r) return out;
        const QDBusArgument arg = argumentOf(*r);
        if (arg.currentSignature() != QLatin1String("a{ss}")) return out;
        arg.beginMap();
        while (!arg.atEnd()) {
            QString key, value;
            arg.beginMapEntry();
            arg >> key >> value;
            arg.endMapEntry();
            out.insert(key, value);
        }
        arg.endMap();
        return out;
    }

    // Asked anew each time. A null reference, as an object without a parent gives, becomes
    // nullopt, so no element is made for it.
    std::optional<Ref> parent() {
        const auto v = m_bus->property(m_ref.service, m_ref.path, kAccessible, QStringLiteral("Parent"), m_timeout);
        if (!v) return std::nullopt;
        auto r = refOf(*v);
        if (!r || !r->valid()) return std::nullopt;
        return r;
    }

    std::optional<QString> roleName() {
        const auto r = role();
        if (!r) return std::nullopt;
        // Stays at this value when the role doesn't depend on the parent or the parent can't be
        // read; axRole() then decides without it.
        std::uint32_t parentRole = ATSPI_ROLE_INVALID;
        if (needsParentRole(*r)) {
            if (const auto p = parent()) {
                Element up(m_bus, *p, m_timeout);
                parentRole = up.role().value_or(ATSPI_ROLE_INVALID);
            }
        }
        std::uint64_t s = 0;
        // States matter to the role of text objects here, so other roles are spared the snapshot.
        if (isTextRole(*r) || *r == ATSPI_ROLE_PASSWORD_TEXT) s = current().states.value_or(0);
        return axRole(*r, parentRole, s);
    }

    // The order of the tests matters. Passwords are turned away before anything could read their
    // text, labels and check boxes are settled by their role, and the numeric Value interface is
    // the last resort, so a text object that also has one reports its text.
    std::optional<AXValue> value() {
        const auto r = role();
        if (!r || *r == ATSPI_ROLE_PASSWORD_TEXT) return std::nullopt;  // never a password
        if (isLabelRole(*r)) {
            const QString n = current().name.value_or(QString());
            // The name wins for a label, and the Text interface is asked only when the name is
            // empty. With neither, the value is an empty string rather than nullopt.
            if (!n.isEmpty() || !supports(kText)) return n;
            return text();
        }
        if (isCheckableRole(*r)) {
            const auto s = current().states;
            if (!s) return std::nullopt;
            // On and off are given as numbers, 1.0 and 0.0, not as a bool.
            return hasState(*s, ATSPI_STATE_CHECKED) ? 1.0 : 0.0;
        }
        if (isTextRole(*r) && supports(kText)) return text();
        if (supports(kValue)) {
            const auto v = m_bus->property(m_ref.service, m_ref.path, kValue, QStringLiteral("CurrentValue"), m_timeout);
            if (!v) return std::nullopt;
            bool ok = false;
            const double d = v->toDouble(&ok);
            if (!ok) return std::nullopt;
            return d;
        }
        return std::nullopt;
    }

    std::optional<AXValue> text() {
        // From offset 0 to -1, which in AT-SPI means up to the end of the text.
        const auto t = firstArgument(call(kText, QStringLiteral("GetText"), {0, -1}));
        if (!t) return std::nullopt;
        return t->toString();
    }

    std::shared_ptr<AtspiBus> m_bus;
    Ref m_ref;
    std::atomic<int> m_timeout;
    // Guards the four cached members below. The bus has its own lock, and m_ref doesn't change
    // after construction.
    std::recursive_mutex m_cache;
    std::optional<std::uint32_t> m_role;
    std::optional<QStringList> m_interfaces;
    Snapshot m_snapshot;
    std::optional<Clock::time_point> m_snapshotAt;
};

// A running application's element: its windows, the active one, its menu bar.
class Application final : public AXElement {
public:
    // Sends nothing: the process is looked up when an attribute is read, so an Application can be
    // made for a process that isn't on the bus yet.
    Application(std::shared_ptr<AtspiBus> bus, std::shared_ptr<ServiceDirectory> directory, qint64 pid)
        : m_bus(std::move(bus)), m_directory(std::move(directory)), m_pid(pid) {}

    std::optional<AXValue> attribute(const QString& name) override {
        // Answered without the bus, so a role is no proof that the process exists or can be
        // reached.
        if (name == QLatin1String("AXRole")) return QStringLiteral("AXApplication");
        const auto root = rootElement();
        if (!root) return std::nullopt;
        if (name == QLatin1String("AXTitle")) return root->nameText();
        if (name == QLatin1String("AXWindows") || name == QLatin1String("AXChildren")) return windowList(*root);
        if (name == QLatin1String("AXFocusedWindow")) {
            for (const auto& w : windowList(*root)) {
                // The cast holds because windowList() passes on what Element::children() made.
                const auto s = static_cast<Element&>(*w).states();
                if (s && hasState(*s, ATSPI_STATE_ACTIVE)) return AXElementRef(w);
            }
            return std::nullopt;
        }
        if (name == QLatin1String("AXMenuBar")) {
            if (auto bar = menuBar(*root)) return bar;
            return std::nullopt;
        }
        return std::nullopt;
    }

    bool setAttribute(const QString&, const AXValue&) override { return false; }
    bool perform(const QString&) override { return false; }
    void setMessagingTimeout(double seconds) override { m_timeout = std::max(1, static_cast<int>(seconds * 1000)); }

private:
    // The application's root object on the bus, found by its process id: the bus name seen for it
    // before when it still belongs to the process, else a look over the registry's applications.
    std::shared_ptr<Element> rootElement() {
        QString known;
        {
            std::lock_guard lock(m_directory->mutex);
            const auto it = m_directory->services.find(m_pid);
            if (it != m_directory->services.end()) known = it->second;
        }
        // A remembered name may be gone or belong to another process by now, so its owner is
        // checked first. That costs one lookup instead of a walk over the registered applications.
        if (!known.isEmpty() && m_bus->pidOf(known) == m_pid)
            return std::make_shared<Element>(m_bus, Ref{known, kRootPath}, m_timeout);

        const auto apps = firstArgument(m_bus->call(kRegistry, kRootPath, kAccessible, QStringLiteral("GetChildren"), {}, m_timeout));
        if (!apps) return nullptr;
        std::map<qint64, QString> seen;
        for (const Ref& app : refsOf(*apps)) {
            if (!app.valid()) continue;
            const qint64 pid = m_bus->pidOf(app.service);
            // The first bus name listed for a process is kept. A process id of 0 means unknown and
            // is skipped, so failed lookups don't end up in the map.
            if (pid > 0 && !seen.contains(pid)) seen[pid] = app.service;
        }
        {
            std::lock_guard lock(m_directory->mutex);
            // Replaces the whole map rather than adding to it, so processes no longer registered
            // drop out. The names found for other processes spare their Application objects the
            // same walk.
            m_directory->services = seen;
        }
        const auto it = seen.find(m_pid);
        if (it == seen.end()) return nullptr;
        return std::make_shared<Element>(m_bus, Ref{it->second, kRootPath}, m_timeout);
    }

    std::vector<AXElementRef> windowList(Element& root) {
        std::vector<AXElementRef> out;
        for (const auto& child : root.children()) {
            auto& el = static_cast<Element&>(*child);
            // Costs one request per child. A child whose role can't be read is left out of the
            // windows.
            const auto r = el.role();
            if (r && isWindowRole(*r)) out.push_back(child);
        }
        return out;
    }

    // The first menu bar near the top of the active window, else of any window.
    AXElementRef menuBar(Element& root) {
        auto windows = windowList(root);
        // Brings active windows to the front and otherwise keeps the order, so a menu bar in the
        // active window is found before one elsewhere.
        std::stable_partition(windows.begin(), windows.end(), [](const AXElementRef& w) {
            const auto s = static_cast<Element&>(*w).states();
            return s && hasState(*s, ATSPI_STATE_ACTIVE);
        });
        for (const auto& w : windows) {
            std::vector<AXElementRef> level{w};
            // Searches level by level, so a shallower menu bar wins over a deeper one. The three
            // rounds cover the window's children, grandchildren and great-grandchildren; the limit
            // keeps a window with a large tree from costing a request for each object in it.
            for (int depth = 0; depth < 3 && !level.empty(); ++depth) {
                std::vector<AXElementRef> next;
                for (const auto& el : level) {
                    for (const auto& child : static_cast<Element&>(*el).children()) {
                        const auto r = static_cast<Element&>(*child).role();
                        if (r && isMenuBarRole(*r)) return child;
                        next.push_back(child);
                    }
                }
                level = std::move(next);
            }
        }
        return nullptr;
    }

    std::shared_ptr<AtspiBus> m_bus;
    std::shared_ptr<ServiceDirectory> m_directory;
    // Fixed for the object's life. It is matched by number alone, so a later process given the
    // same id would be taken for this one.
    qint64 m_pid;
    std::atomic<int> m_timeout{kDefaultTimeoutMs};
};

}  // namespace

AtspiAccessibility::AtspiAccessibility()
    : m_bus(std::make_shared<AtspiBus>()), m_directory(std::make_shared<ServiceDirectory>()) {}
AtspiAccessibility::~AtspiAccessibility() = default;

bool AtspiAccessibility::isTrusted() { return m_bus->enabled(); }

// Blocks the caller while the bus comes up, checking again about every 100 ms until kTrustWaitMs
// has passed. False can therefore mean that the switch was refused or just that the bus was slow;
// a later call may find it on.
bool AtspiAccessibility::requestTrust() {
    if (m_bus->enabled()) return true;
    if (!m_bus->setEnabled(true)) return false;
    // The switch reads as on at once; the bus itself may need a moment after its first launch.
    const auto deadline = Clock::now() + std::chrono::milliseconds(kTrustWaitMs);
    while (!m_bus->enabled()) {
        if (Clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return true;
}

// Returns an element for any id, never null; an unknown process shows as missing attributes. The
// element shares ownership of the bus and directory, so it may outlive this object.
AXElementRef AtspiAccessibility::application(qint64 pid) {
    return std::make_shared<Application>(m_bus, m_directory, pid);
}

}  // namespace pellora::platform::linux_backend
