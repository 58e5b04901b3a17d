#include "wheels/WheelStore.h"

#include "core/Settings.h"
#include "platform/Platform.h"
#include "ui/Design.h"
#include "ui/Toast.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QPixmap>
#include <QStandardPaths>

#include <algorithm>
#include <memory>

namespace pellora {

namespace {

const QString kEntrySuffix = QStringLiteral(".desktop");

std::unique_ptr<WheelStore>& sharedSlot() {
    static std::unique_ptr<WheelStore> s;
    return s;
}

// A key of the entry's "[Desktop Entry]" group, untranslated; empty when missing or unreadable.
QString entryValue(const QString& path, const QString& key) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) return {};
    bool inEntry = false;
    const QString prefix = key + u'=';
    while (!f.atEnd()) {
        const QString line = QString::fromUtf8(f.readLine()).trimmed();
        if (line.startsWith(u'[')) inEntry = line == QLatin1String("[Desktop Entry]");
        else if (inEntry && line.startsWith(prefix)) return line.mid(prefix.size()).trimmed();
    }
    return {};
}

QString whereItIs(const WheelApp& app) { return WheelStore::url(app).value_or(app.path); }

// The app's icon on the wheel: the generic application tile when the theme has none.
QIcon wheelIcon(const WheelApp& app) {
    static const QIcon generic = [] {
        const QIcon themed = QIcon::fromTheme(QStringLiteral("application-x-executable"));
        if (!themed.isNull()) return themed;
        QPixmap pixmap(64, 64);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        design::drawSymbol(p, QStringLiteral("app"), QRectF(0, 0, 64, 64), Qt::white);
        p.end();
        return QIcon(pixmap);
    }();
    const QIcon own = WheelStore::icon(app);
    return own.isNull() ? generic : own;
}

}  // namespace

WheelStore::WheelStore() : m_sections(Settings::shared().wheelSections()) {}

WheelStore& WheelStore::shared() {
    auto& s = sharedSlot();
    if (!s) s.reset(new WheelStore());
    return *s;
}

void WheelStore::resetShared() { sharedSlot().reset(); }

void WheelStore::setSections(std::vector<WheelSection> sections) {
    m_sections = std::move(sections);
    emit sectionsChanged();
    Settings::shared().setWheelSections(m_sections);
}

void WheelStore::add(const QStringList& paths, const QUuid& id) {
    const auto slice = [&] {
        return std::find_if(m_sections.begin(), m_sections.end(), [&](const WheelSection& s) { return s.id == id; });
    };
    if (slice() == m_sections.end()) return;
    for (const QString& path : paths) {
        if (!path.endsWith(kEntrySuffix)) continue;
        const QFileInfo info(path);
        WheelApp app{path, std::nullopt};
        if (info.isReadable()) app.bundleID = info.fileName().chopped(kEntrySuffix.size());
        auto sections = m_sections;
        auto& apps = sections[slice() - m_sections.begin()].apps;
        if (std::find(apps.begin(), apps.end(), app) != apps.end()) continue;
        apps.push_back(app);
        setSections(std::move(sections));
    }
}

QStringList WheelStore::chooseApps() {
    const auto& dialogs = platform::services().dialogs;
    return dialogs ? dialogs->chooseApplications() : QStringList();
}

std::optional<QString> WheelStore::url(const WheelApp& app) {
    if (app.bundleID) {
        const QString found = QStandardPaths::locate(QStandardPaths::ApplicationsLocation, *app.bundleID + kEntrySuffix);
        if (!found.isEmpty()) return found;
    }
    if (QFileInfo::exists(app.path)) return app.path;
    return std::nullopt;
}

QIcon WheelStore::icon(const WheelApp& app) {
    const QString name = entryValue(whereItIs(app), QStringLiteral("Icon"));
    if (name.isEmpty()) return {};
    if (QDir::isAbsolutePath(name)) return QIcon(name);
    return QIcon::fromTheme(name);
}

QString WheelStore::displayName(const WheelApp& app) {
    const QString path = whereItIs(app);
    QString name = entryValue(path, QStringLiteral("Name"));
    if (name.isEmpty()) {
        name = QFileInfo(path).fileName();
        if (name.endsWith(kEntrySuffix)) name.chop(kEntrySuffix.size());
    }
    return name.remove(QStringLiteral(".app"));
}

QString WheelStore::title(const WheelSection& section) {
    if (section.apps.empty()) return QStringLiteral("Empty");
    const QString first = displayName(section.apps.front());
    if (section.apps.size() == 1) return first;
    return first + QStringLiteral(" + ") + QString::number(section.apps.size() - 1);
}

void WheelStore::addFromPicker() {
    const QStringList chosen = appChooser ? appChooser() : QStringList();
    if (chosen.isEmpty()) return;
    const auto isEmpty = [](const WheelSection& s) { return s.apps.empty(); };
    if (std::none_of(m_sections.begin(), m_sections.end(), isEmpty)) {
        if (m_sections.size() > 5) return;
        auto list = m_sections;
        list.push_back(WheelSection{});
        setSections(std::move(list));
    }
    const QUuid id = std::find_if(m_sections.begin(), m_sections.end(), isEmpty)->id;
    add(chosen, id);
    // Only an app that really went in is announced.
    const auto slice = std::find_if(m_sections.begin(), m_sections.end(), [&](const WheelSection& s) { return s.id == id; });
    if (slice == m_sections.end() || slice->apps.empty()) return;
    Toast::shared().show(QStringLiteral("Added to the wheel. Hold Alt to use it, or add more in Preferences."), false, false);
}

WheelPage WheelStore::appPage(bool offerAdd) {
    WheelPage page{QStringLiteral("Apps"), {}, false};
    for (const WheelSection& section : m_sections) {
        if (section.apps.empty()) continue;
        WheelSlot::Apps look;
        for (const WheelApp& app : section.apps) look.icons.push_back(wheelIcon(app));
        WheelSlot slot;
        slot.title = title(section);
        slot.look = std::move(look);
        slot.run = [section] { WheelStore::open(section); };
        page.slotList.push_back(std::move(slot));
    }
    if (offerAdd && page.slotList.empty()) {
        WheelSlot slot;
        slot.title = QStringLiteral("Add an app");
        slot.look = WheelSlot::Symbol{QStringLiteral("plus.circle.fill"), QStringLiteral("Add app")};
        slot.run = [] { WheelStore::shared().addFromPicker(); };
        page.slotList.push_back(std::move(slot));
    }
    return page;
}

}  // namespace pellora
