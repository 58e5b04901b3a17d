#pragma once

#include <QObject>
#include <QPoint>
#include <QSizeF>
#include <QString>

#include <functional>

namespace pellora {

// What the dashboard's views read and change of the notch panel's model: the panel's model is
// one of these, so the dashboard needs nothing of the launcher. Main thread only; every setter
// notifies only on a real change.
class DashboardState : public QObject {
    Q_OBJECT

public:
    explicit DashboardState(QObject* parent = nullptr) : QObject(parent) {}

    // True shows the record crate in place of the to-do list and the shelf.
    bool library() const { return m_library; }
    // The notch's size in points.
    QSizeF notch() const { return m_notch; }
    // The notch-size setting the island draws its design points at.
    double scale() const { return m_scale; }

    void setLibrary(bool v);
    void setNotch(QSizeF v);
    void setScale(double v);

    // Set once by the application's start-up; callers do nothing when one is not set.
    std::function<void()> onSearch;
    std::function<void()> onOpenSettings;
    // Where no tray shows the status menu, the island offers it: whether it does now, and opening
    // it at a screen point.
    std::function<bool()> menuInIsland;
    std::function<void(const QPoint&)> onOpenMenu;
    // How the launcher's key is named: the one in effect, which may stand in for the stored one.
    std::function<QString()> launcherKey;

signals:
    void libraryChanged();
    void notchChanged();
    void scaleChanged();

protected:
    bool m_library = false;
    QSizeF m_notch{190, 32};
    double m_scale = 1.0;
};

}  // namespace pellora
