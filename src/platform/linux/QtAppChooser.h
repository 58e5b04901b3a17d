#pragma once

#include "platform/linux/DesktopEntries.h"

#include <QDialog>
#include <QStringList>

#include <vector>

class QListWidget;
class QPushButton;

namespace pellora::platform::linux_backend {

// The chooser of installed applications: one row per application, its icon and name, sorted by
// name; several can be picked. "Add" is enabled while something is picked.
class QtAppChooser : public QDialog {
    Q_OBJECT
public:
    explicit QtAppChooser(std::vector<DesktopEntry> apps, QWidget* parent = nullptr);

    // The applications a menu shows: the visible entries of every applications folder, without
    // NoDisplay ones, by name.
    static std::vector<DesktopEntry> installedApplications();

    // The picked entries' files, in the list's order.
    QStringList chosen() const;
    QListWidget* list() const { return m_list; }
    QPushButton* addButton() const { return m_add; }

private:
    QListWidget* m_list;
    QPushButton* m_add;
};

}  // namespace pellora::platform::linux_backend
