/*
 * Stacks the preference sections in one scrolling column. The constructor makes every section
 * once, and Qt's parent chain then owns them, so the stored pointers stay good as long as the view
 * does. After that the view only passes a callback down to the notch section and, at each show,
 * rereads what may have changed outside the application.
 */
#include "preferences/PreferencesView.h"

#include "assistant/MemoryNotes.h"
#include "preferences/LauncherSection.h"
#include "preferences/MemoryNotesSection.h"
#include "preferences/MusicLibrarySection.h"
#include "preferences/NotchSection.h"
#include "preferences/ShortcutWheelSection.h"
#include "preferences/SpotifySection.h"
#include "preferences/VersionRow.h"

#include <QVBoxLayout>

namespace pellora {

PreferencesView::PreferencesView(ShortcutRecorder& recorder, QWidget* parent) : QScrollArea(parent) {
    setFrameShape(QFrame::NoFrame);
    // The content follows the viewport's width, which is why no horizontal scroll bar is needed.
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget;
    content->setBackgroundRole(QPalette::Window);
    auto* v = new QVBoxLayout(content);
    v->setContentsMargins(20, 20, 20, 24);
    v->setSpacing(22);

    auto* version = new form::FormSection(QString());
    m_version = new VersionRow;
    version->addRow(m_version);
    m_notch = new NotchSection;
    m_launcher = new LauncherSection(recorder);
    m_notes = new MemoryNotesSection;
    m_wheel = new ShortcutWheelSection;
    m_spotify = new SpotifySection;
    m_library = new MusicLibrarySection;
    for (QWidget* section : std::initializer_list<QWidget*>{version, m_notch, m_launcher, m_notes, m_wheel, m_spotify,
                                                            m_library})
        v->addWidget(section);
    // Spare height collects below the last section instead of spreading the sections apart.
    v->addStretch(1);
    setWidget(content);
}

// Replaces the previous callback, as the section holds just one.
void PreferencesView::setNotchScaleChanged(std::function<void(bool preview)> changed) {
    m_notch->notchScaleChanged = std::move(changed);
}

void PreferencesView::showEvent(QShowEvent* event) {
    QScrollArea::showEvent(event);
    MemoryNotes::shared().reload();
    m_spotify->refresh();
}

}  // namespace pellora
