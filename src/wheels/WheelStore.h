#pragma once

#include "core/WheelSection.h"
#include "wheels/WheelModel.h"

#include <QIcon>
#include <QObject>
#include <QStringList>
#include <QUuid>

#include <functional>
#include <optional>
#include <vector>

namespace pellora {

// The app wheel's slices: one shared list, read from the settings once and stored whole at every
// assignment. An application here is a desktop entry; its bundle identifier is the desktop-file id.
// Main thread only.
class WheelStore : public QObject {
    Q_OBJECT
public:
    static WheelStore& shared();
    static void resetShared();  // tests

    const std::vector<WheelSection>& sections() const { return m_sections; }
    // Publishes the list, then stores it with the settings.
    void setSections(std::vector<WheelSection> sections);

    // Appends the applications among `paths` to the slice `id`, one assignment per app added;
    // other files and apps the slice already holds are skipped.
    void add(const QStringList& paths, const QUuid& id);

    // The desktop's chooser of installed applications (by name and icon); the chosen entries in
    // its order, empty when cancelled or where none can be shown.
    static QStringList chooseApps();
    // Asks for apps (through `appChooser`) and puts them into the first empty slice, making one
    // while there are at most five; a toast confirms when an app went in.
    void addFromPicker();
    // The picker addFromPicker asks; chooseApps unless a test puts another.
    std::function<QStringList()> appChooser = &WheelStore::chooseApps;

    // The "Apps" ring: one slot per slice with apps, in order; with none and `offerAdd`, the one
    // "Add an app" slot.
    WheelPage appPage(bool offerAdd);
    // Opens every app of the slice, last first, one after the other; an app that was already
    // running has its front window brought under the pointer.
    static void open(const WheelSection& section);

    // Where the app is now: its entry by identifier first, else the stored path when a file is
    // there.
    static std::optional<QString> url(const WheelApp& app);
    // The entry's icon; null when it names none the theme has.
    static QIcon icon(const WheelApp& app);
    // The entry's name (the file name where it has none), without ".app".
    static QString displayName(const WheelApp& app);
    // "Empty", the app's name, or the first app's name, " + " and how many more.
    static QString title(const WheelSection& section);

signals:
    void sectionsChanged();

private:
    WheelStore();

    std::vector<WheelSection> m_sections;
};

}  // namespace pellora
