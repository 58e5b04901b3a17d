#include "dashboard/NoteRow.h"

#include "dashboard/DashboardButton.h"
#include "ui/Design.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>

namespace pellora {

namespace {
// Spaces and tabs only: a line break can't be typed into the field anyway.
bool blank(const QString& text) {
    for (QChar c : text)
        if (c != u' ' && c != u'\t') return false;
    return true;
}
}  // namespace

NoteRow::NoteRow(Notes& notes, const Note& note, double scale, QWidget* parent)
    : QWidget(parent),
      m_notes(notes),
      m_note(note),
      m_scale(scale),
      m_tick(new DashboardButton(QStringLiteral("circle"), 13, {16, 16}, this)),
      m_field(new QLineEdit(this)),
      m_doneText(new QLabel(this)),
      m_delete(new DashboardButton(QStringLiteral("xmark"), 9, {14, 14}, this)) {
    design::applyDarkPalette(this);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(design::px(4, scale), design::px(3, scale), design::px(4, scale), design::px(3, scale));
    row->setSpacing(design::px(7, scale));
    m_tick->setScale(scale);
    m_delete->setScale(scale);
    m_delete->setColor(design::secondary());
    m_delete->setToolTip(QStringLiteral("Delete"));
    m_delete->setAccessibleName(QStringLiteral("Delete"));
    m_delete->hide();
    m_field->setFrame(false);
    m_field->setFont(design::font(12, QFont::Normal, scale));
    m_field->setPlaceholderText(QString());
    m_field->setAccessibleName(QStringLiteral("Task"));
    QFont struck = design::font(12, QFont::Normal, scale);
    struck.setStrikeOut(true);
    m_doneText->setFont(struck);
    m_doneText->setTextFormat(Qt::PlainText);
    design::setTextColor(m_doneText, design::secondary());
    row->addWidget(m_tick);
    row->addWidget(m_field, 1);
    row->addWidget(m_doneText, 1);
    row->addWidget(m_delete);

    connect(m_tick, &QAbstractButton::clicked, this, [this] { emit tickClicked(m_note.id); });
    connect(m_delete, &QAbstractButton::clicked, this, [this] { m_notes.remove(m_note.id); });
    connect(m_field, &QLineEdit::textEdited, this, [this](const QString& text) { m_notes.setText(m_note.id, text); });
    connect(m_field, &QLineEdit::returnPressed, this, [this] {
        if (blank(m_field->text())) m_notes.remove(m_note.id);
    });
    refresh();
}

void NoteRow::setNote(const Note& note) {
    m_note = note;
    refresh();
}

void NoteRow::refresh() {
    const bool done = m_note.done;
    m_tick->setSymbol(done ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("circle"));
    m_tick->setColor(done ? design::green() : design::secondary());
    m_tick->setAccessibleName(done ? QStringLiteral("Mark as not done") : QStringLiteral("Mark as done"));
    setAccessibleName(m_note.text);
    setAccessibleDescription(done ? QStringLiteral("done") : QStringLiteral("to do"));
    m_field->setVisible(!done);
    m_doneText->setVisible(done);
    // Only when it differs, so the caret of an edit in progress stays where it is.
    if (m_field->text() != m_note.text) {
        m_field->setText(m_note.text);
        // A long task shows its beginning unless it is being edited.
        if (!m_field->hasFocus()) m_field->setCursorPosition(0);
    }
    elideDone();
}

void NoteRow::elideDone() {
    const int w = std::max(0, m_doneText->width());
    m_doneText->setText(QFontMetrics(m_doneText->font()).elidedText(m_note.text, Qt::ElideRight, w));
    m_doneText->setToolTip(m_note.text);
}

void NoteRow::resizeEvent(QResizeEvent*) { elideDone(); }

void NoteRow::setHovering(bool hovering) {
    if (m_hovering == hovering) return;
    m_hovering = hovering;
    m_delete->setVisible(hovering);
    update();
}

void NoteRow::enterEvent(QEnterEvent*) { setHovering(true); }
void NoteRow::leaveEvent(QEvent*) { setHovering(false); }

void NoteRow::paintEvent(QPaintEvent*) {
    if (!m_hovering) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(design::white(0.06));
    p.drawRoundedRect(QRectF(rect()), 6 * m_scale, 6 * m_scale);
}

void NoteRow::copy() const {
    QGuiApplication::clipboard()->setText(m_note.text);
}

void NoteRow::contextMenuEvent(QContextMenuEvent* e) {
    QMenu menu(this);
    const QUuid id = m_note.id;
    Notes* notes = &m_notes;
    // The row may be gone once the store changed: the actions hold only the id and the store.
    menu.addAction(m_note.done ? QStringLiteral("Mark as not done") : QStringLiteral("Mark as done"), notes,
                   [notes, id] { notes->toggle(id); });
    menu.addAction(QStringLiteral("Copy"), this, &NoteRow::copy);
    menu.addSeparator();
    menu.addAction(QStringLiteral("Delete"), notes, [notes, id] { notes->remove(id); });
    menu.exec(e->globalPos());
}

}  // namespace pellora
