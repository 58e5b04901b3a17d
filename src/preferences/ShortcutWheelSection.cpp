/*
 * Edits the wheel's two switches and its list of slices. The switches write straight to the
 * settings, while the slices live in the shared WheelStore. Data runs in a circle: a change goes
 * to the store, its sectionsChanged signal calls refresh, and refresh brings the rows in line with
 * the store. The section therefore keeps no slice data of its own, only the row widgets by id.
 */
#include "preferences/ShortcutWheelSection.h"

#include "core/Settings.h"
#include "platform/Platform.h"
#include "preferences/SymbolButton.h"
#include "wheels/WheelStore.h"

#include <QPushButton>

namespace pellora {

// chooseApps starts as the store's picker but is a plain member, so a caller can put another in
// its place.
ShortcutWheelSection::ShortcutWheelSection(QWidget* parent)
    : form::FormSection(QStringLiteral("Shortcut wheel"), parent), chooseApps(&WheelStore::chooseApps) {
    auto& settings = Settings::shared();
    form::ToggleSwitch* wheel = nullptr;
    form::ToggleSwitch* smart = nullptr;
    addRow(form::switchRow(QStringLiteral("Hold Alt to open the shortcut wheel at the pointer"), settings.wheelEnabled(),
                           &wheel));
    addRow(form::switchRow(QStringLiteral("With files copied in the file manager, open the smart wheel to convert, "
                                          "compress or share them"),
                           settings.smartWheelEnabled(), &smart));
    // The smart wheel keeps its own value while the wheel is off.
    smart->setEnabled(wheel->isChecked());
    // toggled reports changes only, so the smart switch's first enabled state had to be set
    // separately above.
    connect(wheel, &QAbstractButton::toggled, this, [smart](bool on) {
        Settings::shared().d().set(QStringLiteral("wheelEnabled"), on);
        smart->setEnabled(on);
    });
    connect(smart, &QAbstractButton::toggled, this,
            [](bool on) { Settings::shared().d().set(QStringLiteral("smartWheelEnabled"), on); });
    // Where the session's keys can't be watched the wheel never opens: the switches say why, off
    // and disabled, and the settings keep their values for a session where it can.
    const auto& input = platform::services().sessionInput;
    // With no input service the reason stays empty, and the switches are left as they are.
    if (const QString reason = input ? input->unavailableReason() : QString(); !reason.isEmpty())
        form::explainUnavailable({wheel, smart}, reason, *this);

    // The list and the button must both exist before the first refresh, which uses them without a
    // null check.
    m_list = new form::RowStack;
    addRow(m_list);
    QBoxLayout* h = nullptr;
    QWidget* buttons = form::row(&h);
    m_addSlice = new QPushButton(QStringLiteral("Add slice"), buttons);
    m_addSlice->setAutoDefault(false);
    m_addSlice->setIcon(symbolIcon(QStringLiteral("plus"), *m_addSlice));
    h->addWidget(m_addSlice);
    h->addStretch(1);
    addRow(buttons);
    // Works on a copy of the list and hands the whole of it back. The slice limit isn't checked
    // here; it rests on refresh disabling the button.
    connect(m_addSlice, &QPushButton::clicked, this, [] {
        auto& store = WheelStore::shared();
        auto sections = store.sections();
        sections.push_back(WheelSection{});
        store.setSections(std::move(sections));
    });

    setFooter({
        QStringLiteral("Hold Alt on its own, move the pointer toward a slice and let go to open its apps, or bring "
                       "them back if they're already open. A slice can hold several apps; they all open together. Add "
                       "apps with + or drag them here from the file manager. Empty slices don't show on the wheel."),
        QStringLiteral("With files copied in the file manager, the wheel shows formats to convert them to; press ") +
            QChar(0x60) +
            QStringLiteral(" (left of 1) while holding Alt for more formats, then actions like Compress and Share. "
                           "Results are saved next to the originals. Some formats use FFmpeg, LibreOffice, Pandoc, "
                           "calibre, Ghostscript or ImageMagick when installed; their slices say what to install."),
    });

    // The signal covers later changes only, so the first rows come from the direct call that
    // follows.
    connect(&WheelStore::shared(), &WheelStore::sectionsChanged, this, &ShortcutWheelSection::refresh);
    refresh();
}

std::vector<WheelSectionRow*> ShortcutWheelSection::sliceRows() const {
    return form::rowsOf<WheelSectionRow>(*m_list);
}

void ShortcutWheelSection::refresh() {
    const auto& sections = WheelStore::shared().sections();
    form::keepRows<WheelSectionRow, WheelSection>(
        *m_list, m_rows, sections,
        [this](const WheelSection& slice, int i) {
            // The row gets a wrapper, not a copy of chooseApps, so a picker set later also reaches
            // rows already made. An empty picker acts like choosing nothing.
            return new WheelSectionRow(i, slice, [this] { return chooseApps ? chooseApps() : QStringList(); });
        },
        [](WheelSectionRow& row, const WheelSection& slice, int i) { row.setSection(i, slice); });
    // With five slices the button still works; with six or more it is disabled. Stored slices
    // beyond the limit are still handed to the list.
    m_addSlice->setEnabled(int(sections.size()) < kMostSlices);
}

}  // namespace pellora
