#pragma once

#include "core/WheelSection.h"

#include <QIcon>
#include <QObject>
#include <QStringList>
#include <QUuid>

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

    // The modal picker of applications; the chosen entries in the picker's order, empty when
    // cancelled.
    static QStringList chooseApps();

    // Where the app is now: its entry by identifier first, else the stored path when a file is
    // there.
    static std::optional<QString> url(const WheelApp& app);
    // The entry's icon; null when it names none the theme has.
    static QIcon icon(const WheelApp& app);
    // The entry's name (the file name where it has none), without ".app".
    static QString displayName(const WheelApp& app);

signals:
    void sectionsChanged();

private:
    WheelStore();

    std::vector<WheelSection> m_sections;
};

}  // namespace pellora
