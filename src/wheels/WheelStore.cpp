#include "wheels/WheelStore.h"

#include "core/Settings.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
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
    QFileDialog panel;
    panel.setFileMode(QFileDialog::ExistingFiles);
    panel.setNameFilter(QStringLiteral("Applications (*.desktop)"));
    panel.setLabelText(QFileDialog::Accept, QStringLiteral("Add"));
    const QString system = QStringLiteral("/usr/share/applications");
    panel.setDirectory(QFileInfo(system).isDir() ? system : QDir::homePath());
    if (panel.exec() != QDialog::Accepted) return {};
    return panel.selectedFiles();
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

}  // namespace pellora
