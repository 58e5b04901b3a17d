#pragma once

#include "preferences/FormParts.h"
#include "preferences/WheelSectionRow.h"

#include <functional>

class QPushButton;

namespace pellora {

// "Shortcut wheel": the two switches, then one row per slice of the wheel and "Add slice".
class ShortcutWheelSection : public form::FormSection {
    Q_OBJECT
public:
    // At most this many slices can be made here.
    static constexpr int kMostSlices = 6;

    explicit ShortcutWheelSection(QWidget* parent = nullptr);

    // The application picker of the rows' add buttons.
    std::function<QStringList()> chooseApps;

    QPushButton* addSliceButton() const { return m_addSlice; }
    std::vector<WheelSectionRow*> sliceRows() const;

private:
    void refresh();

    form::RowStack* m_list;
    std::map<QUuid, QPointer<WheelSectionRow>> m_rows;
    QPushButton* m_addSlice;
};

}  // namespace pellora
