#pragma once

#include "core/WheelSection.h"

#include <QWidget>

#include <functional>

class QHBoxLayout;
class QLabel;

namespace pellora {

// One slice of the app wheel in the preferences: its number, its apps (each with a remove badge),
// and buttons to add apps and to remove the slice. Apps dropped from the file manager are added.
class WheelSectionRow : public QWidget {
    Q_OBJECT
public:
    // `chooseApps` is the application picker.
    WheelSectionRow(int index, WheelSection section, std::function<QStringList()> chooseApps, QWidget* parent = nullptr);

    // The slice as it is now, at its position.
    void setSection(int index, const WheelSection& section);
    const WheelSection& section() const { return m_section; }
    bool targeted() const { return m_targeted; }

    // Removes every app of the slice equal to `app`.
    void remove(const WheelApp& app);
    void removeSlice();
    void addApps();

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void setTargeted(bool on);
    void fillStrip();

    int m_index;
    WheelSection m_section;
    std::function<QStringList()> m_chooseApps;
    bool m_targeted = false;
    QLabel* m_number;
    QWidget* m_strip;
    QHBoxLayout* m_apps;
};

}  // namespace pellora
