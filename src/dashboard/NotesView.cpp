/*
 * Builds the to-do column and keeps it in step with the Notes model it refers to. Typing, Return,
 * "Clear done" and ticks only call the model; its itemsChanged and draftChanged signals bring the
 * result back to the widgets. refresh() matches the rows to the tasks by id, while setScale()
 * sizes everything and drops the rows so that refresh() makes them anew. A tick also passes
 * through m_ticking, which refresh() hands to the list along with the new order.
 */
#include "dashboard/NotesView.h"

#include "dashboard/DashboardSymbols.h"
#include "dashboard/NoteList.h"
#include "dashboard/NoteRow.h"
#include "dashboard/Notes.h"
#include "dashboard/ScrollStyle.h"
#include "ui/Design.h"
#include "ui/PlainButton.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace pellora {

namespace {
// Alpha 77 of 255 is about 30 % opacity.
QColor tertiary() { return QColor(235, 235, 245, 77); }
}  // namespace

NotesView::NotesView(Notes& notes, double listHeight, QWidget* parent)
    : QWidget(parent), m_notes(notes), m_listHeight(listHeight) {
    setAccessibleName(QStringLiteral("Notes"));
    design::applyDarkPalette(this);
    build();
    connect(&m_notes, &Notes::itemsChanged, this, &NotesView::refresh);
    connect(&m_notes, &Notes::draftChanged, this, [this] {
        // Typing comes back here through setDraft(); setting an equal text again would throw the
        // cursor to the end and clear the field's undo history.
        if (m_add->text() != m_notes.draft()) m_add->setText(m_notes.draft());
    });
    // Must follow build(), whose widgets it uses without a check; it also makes the first rows
    // through refresh().
    setScale(1);
}

void NotesView::build() {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    auto* header = new QHBoxLayout;
    m_title = new QLabel(QStringLiteral("Notes"), this);
    design::setTextColor(m_title, design::secondary());
    m_count = new QLabel(this);
    design::setTextColor(m_count, tertiary());
    m_clearDone = new PlainButton(QStringLiteral("Clear done"), this);
    m_clearDone->setColor(design::secondary());
    m_clearDone->setAccessibleName(QStringLiteral("Clear done"));
    header->addWidget(m_title);
    header->addWidget(m_count);
    header->addStretch(1);
    header->addWidget(m_clearDone);
    column->addLayout(header);

    m_addRow = new QWidget(this);
    auto* add = new QHBoxLayout(m_addRow);
    m_plus = new QLabel(m_addRow);
    m_add = new QLineEdit(m_addRow);
    m_add->setFrame(false);
    m_add->setPlaceholderText(QStringLiteral("Add a task…"));
    m_add->setAccessibleName(QStringLiteral("Add a task"));
    // The field's background is painted by this view, so its focus changes have to be seen here.
    m_add->installEventFilter(this);
    add->addWidget(m_plus);
    add->addWidget(m_add, 1);
    column->addWidget(m_addRow);
    // textEdited reports only the user's edits, so the setText() in the constructor doesn't come
    // back as a new draft.
    connect(m_add, &QLineEdit::textEdited, this, [this](const QString& text) { m_notes.setDraft(text); });
    connect(m_add, &QLineEdit::returnPressed, this, [this] {
        // No text is passed: each edit has already put it in the model as the draft.
        m_notes.add();
        m_add->setFocus(Qt::OtherFocusReason);  // ready for the next task
    });
    connect(m_clearDone, &QAbstractButton::clicked, this, [this] { m_notes.clearDone(); });

    m_empty = new QLabel(QStringLiteral("Nothing to do yet"), this);
    m_empty->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    design::setTextColor(m_empty, tertiary());
    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    // Made without a parent because setWidget() takes ownership.
    m_rowsBox = new NoteList;
    m_scroll->setWidget(m_rowsBox);
    design::applyDarkPalette(m_scroll);
    scroll_style::thin(m_scroll);
    column->addWidget(m_empty);
    column->addWidget(m_scroll);
    column->addStretch(1);
}

void NotesView::setScale(double scale) {
    m_scale = scale;
    auto* column = static_cast<QVBoxLayout*>(layout());
    column->setSpacing(design::px(6, scale));
    m_title->setFont(design::font(11, QFont::DemiBold, scale));
    m_count->setFont(design::font(10, QFont::Normal, scale));
    m_clearDone->setLabelFont(design::font(11, QFont::Normal, scale));
    m_plus->setPixmap(dashboard_symbols::pixmap(QStringLiteral("plus"), 11, design::secondary(), scale));
    m_add->setFont(design::font(12, QFont::Normal, scale));
    auto* add = static_cast<QHBoxLayout*>(m_addRow->layout());
    add->setContentsMargins(design::px(9, scale), design::px(6, scale), design::px(9, scale), design::px(6, scale));
    add->setSpacing(design::px(6, scale));
    m_empty->setFont(design::font(11, QFont::Normal, scale));
    // The same height as the list, so swapping one for the other doesn't move the column.
    m_empty->setFixedHeight(design::px(m_listHeight, scale));
    m_scroll->setFixedHeight(design::px(m_listHeight, scale));
    m_rowsBox->setSpacing(design::px(2, scale));
    // Rows are made at a scale: a new one needs new rows.
    for (auto& [id, row] : m_rows) {
        // deleteLater() waits for the event loop, so the old row is hidden at once.
        row->hide();
        row->deleteLater();
    }
    m_rows.clear();
    refresh();
}

std::vector<NoteRow*> NotesView::rows() const {
    std::vector<NoteRow*> out;
    // The cast holds because refresh() gives the list nothing but NoteRows.
    for (QWidget* row : m_rowsBox->rows()) out.push_back(static_cast<NoteRow*>(row));
    return out;
}

void NotesView::refresh() {
    const auto& items = m_notes.items();
    int open = 0, done = 0;
    // Two open tasks and one done give open = 2 and done = 1: "2 to do", with "Clear done" shown.
    for (const Note& n : items) (n.done ? done : open)++;
    m_count->setText(QString::number(open) + QStringLiteral(" to do"));
    m_count->setVisible(open > 0);
    m_clearDone->setVisible(done > 0);
    m_empty->setVisible(items.empty());
    m_scroll->setVisible(!items.empty());

    // Rows live as long as their tasks, so an edit in progress keeps its field.
    std::map<QUuid, NoteRow*> kept;
    const auto sorted = m_notes.sorted();
    for (const Note& n : sorted) {
        auto it = m_rows.find(n.id);
        NoteRow* row = nullptr;
        if (it != m_rows.end()) {
            row = it->second;
            row->setNote(n);
            // Taking kept rows out leaves only those whose task is gone. With rows A, B and tasks
            // B, C: B moves to kept, C is made, and A stays behind to be deleted below.
            m_rows.erase(it);
        } else {
            row = new NoteRow(m_notes, n, m_scale, m_rowsBox);
            connect(row, &NoteRow::tickClicked, this, &NotesView::tick);
        }
        kept[n.id] = row;
    }
    for (auto& [id, row] : m_rows) {
        row->hide();
        row->deleteLater();
    }
    m_rows = std::move(kept);
    std::vector<QWidget*> order;
    // Uses the same sorted list as the loop above, so every id has its row and the lookup adds no
    // null entry.
    for (const Note& n : sorted) order.push_back(m_rows[n.id]);
    m_rowsBox->setRows(order, m_ticking);
    // A child added to a parent already on screen stays hidden until shown.
    for (QWidget* row : order) row->show();
}

void NotesView::tick(const QUuid& id) {
    m_ticking = true;
    // The flag is up only during this call, so a refresh from any other change passes false to the
    // list.
    m_notes.toggle(id);
    m_ticking = false;
}

bool NotesView::eventFilter(QObject* watched, QEvent* event) {
    // Only asks for a repaint; the event still reaches the field.
    if (watched == m_add && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) update();
    return QWidget::eventFilter(watched, event);
}

// The width is fixed by design, 292 points at the scale; the height comes from the layout.
QSize NotesView::sizeHint() const { return {design::px(292, m_scale), QWidget::sizeHint().height()}; }

void NotesView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(design::white(m_add->hasFocus() ? 0.1 : 0.06));
    // m_addRow is a direct child, so its geometry is already in this view's coordinates. The
    // corner radius follows the scale: 8 at 1, 12 at 1.5.
    p.drawRoundedRect(QRectF(m_addRow->geometry()), 8 * m_scale, 8 * m_scale);
}

}  // namespace pellora
