/*
 * Shows one step of a task's plan as a row and writes the user's comment back to the run. sync()
 * is the centre: it finds the step by id and sets the child widgets' content, colours and
 * visibility from it and from the row's two flags, editable and commenting. Typing goes from the
 * field straight into the run, and comparing texts in both directions keeps a sync from counting
 * as an edit. Nothing here listens to the run, so a change made there shows only after the next
 * sync().
 */
#include "tasks/StepRow.h"

#include "core/ShownText.h"
#include "tasks/InlineMarkdown.h"
#include "tasks/TaskGlyphs.h"
#include "ui/Design.h"
#include "ui/Spinner.h"
#include "ui/SymbolView.h"

#include <QAbstractTextDocumentLayout>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QTextBlock>
#include <QTextLayout>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace pellora {

namespace {

using task_glyphs::setColor;
using task_glyphs::sized;

// Spaces and tabs at both ends; line breaks stay.
QString trimSpacesAndTabs(const QString& s) {
    // The range [from, to) shrinks from both ends. For text of blanks alone, from reaches to and
    // the result is empty; a lone line break is kept.
    qsizetype from = 0, to = s.size();
    while (from < to && (s[from] == u' ' || s[from] == u'\t')) ++from;
    while (to > from && (s[to - 1] == u' ' || s[to - 1] == u'\t')) --to;
    return s.mid(from, to - from);
}

}  // namespace

CommentField::CommentField(QWidget* parent) : QPlainTextEdit(parent) {
    setPlaceholderText(QStringLiteral("Comment for this step…"));
    setFont(sized(12));
    setFrameShape(QFrame::NoFrame);
    setTabChangesFocus(true);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // With no margin of its own, the document is as high as its lines. The padding comes from the
    // viewport margins, whose 5 above and 5 below are the 10 in sizeHint().
    document()->setDocumentMargin(0);
    setViewportMargins(8, 5, 8, 5);
    QPalette p = palette();
    QColor fill = p.color(QPalette::WindowText);
    fill.setAlphaF(0.07f);
    p.setColor(QPalette::Base, Qt::transparent);
    setPalette(p);
    // The style sheet's "#comment" selector matches this name, which keeps the rule off the
    // field's child widgets.
    setObjectName(QStringLiteral("comment"));
    // Only red, green and blue are taken from fill. The 18 is its alpha written out: 0.07 × 255 =
    // 17.85.
    setStyleSheet(QStringLiteral("#comment { background: rgba(%1, %2, %3, 18); border: none; border-radius: 6px; }")
                      .arg(fill.red())
                      .arg(fill.green())
                      .arg(fill.blue()));
    // Both signals are needed: typing changes the text, while a new width can wrap the same text
    // onto more or fewer lines without any edit.
    connect(this, &QPlainTextEdit::textChanged, this, &CommentField::fitLines);
    connect(document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
            &CommentField::fitLines);
    fitLines();
}

QSize CommentField::sizeHint() const {
    // One to four lines of text, the rest scrolls.
    int lines = 0;
    // Counts wrapped lines, not paragraphs: one short paragraph and one wrapped onto three lines
    // make 4. A block not laid out yet reports no lines and counts as one.
    for (QTextBlock b = document()->begin(); b.isValid(); b = b.next())
        lines += std::max(1, b.layout() ? b.layout()->lineCount() : 1);
    lines = std::clamp(lines, 1, 4);
    // At a line spacing of 15, three lines give 45 + 12 = 57.
    return QSize(120, lines * fontMetrics().lineSpacing() + 10 + 2);
}

void CommentField::fitLines() {
    const int h = sizeHint().height();
    // Setting the height can change the layout and lead back here; doing nothing for an equal
    // height ends that circle.
    if (h != height()) setFixedHeight(h);
}

void CommentField::keyPressEvent(QKeyEvent* e) {
    // Return ends the editing; Shift or Alt with Return still breaks the line.
    if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) &&
        !(e->modifiers() & (Qt::ShiftModifier | Qt::AltModifier))) {
        // Losing the focus runs focusOutEvent(), which tells the row through focusLost. The key
        // isn't passed on, so no line break gets into the comment.
        clearFocus();
        return;
    }
    QPlainTextEdit::keyPressEvent(e);
}

void CommentField::focusOutEvent(QFocusEvent* e) {
    // The base class finishes first, because a listener to focusLost may hide this field.
    QPlainTextEdit::focusOutEvent(e);
    emit focusLost();
}

StepIcon::StepIcon(QWidget* parent) : QWidget(parent), m_spinner(new Spinner(this)) {
    setFixedSize(20, 20);
    // Centred in the box: 3 + 14 + 3 = 20.
    m_spinner->setGeometry(3, 3, 14, 14);
    m_spinner->hide();
}

void StepIcon::set(TaskRun::StepState state, int id) {
    m_state = state;
    m_id = id;
    // The spinner is a child widget that draws itself, so paintEvent() leaves the box empty while
    // it runs.
    m_spinner->setVisible(state == TaskRun::StepState::running);
    update();
}

// paintEvent() uses this text too: as the number inside the ring while pending, and as the
// symbol's name once the step is done, failed or skipped.
QString StepIcon::shown() const {
    switch (m_state) {
    case TaskRun::StepState::pending: return QString::number(m_id);
    case TaskRun::StepState::running: return QStringLiteral("spinner");
    case TaskRun::StepState::done: return QStringLiteral("checkmark.circle.fill");
    case TaskRun::StepState::failed: return QStringLiteral("xmark.circle.fill");
    case TaskRun::StepState::skipped: return QStringLiteral("minus.circle");
    }
    return {};
}

QColor StepIcon::color() const {
    switch (m_state) {
    case TaskRun::StepState::done: return task_glyphs::readable(design::green(), this);
    case TaskRun::StepState::failed: return task_glyphs::readable(design::red(), this);
    // Of the remaining states only skipped is painted with this; the pending ring and number fetch
    // the same colour themselves.
    default: return task_glyphs::secondary(this);
    }
}

void StepIcon::paintEvent(QPaintEvent*) {
    if (m_state == TaskRun::StepState::running) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (m_state == TaskRun::StepState::pending) {
        const QRectF frame(1, 1, 18, 18);
        QColor ring = task_glyphs::secondary(this);
        // Halves whatever alpha the colour already has, so the ring stays fainter than the number
        // inside it.
        ring.setAlphaF(ring.alphaF() * 0.5f);
        p.setPen(QPen(ring, 1));
        // A pen one unit wide is drawn half on each side of its path. Moved in by 0.5, the path
        // runs from 1.5 to 18.5 and the stroke ends exactly at the frame's edges, 1 and 19.
        p.drawEllipse(frame.adjusted(0.5, 0.5, -0.5, -0.5));
        p.setPen(task_glyphs::secondary(this));
        p.setFont(sized(10, QFont::DemiBold));
        p.drawText(frame, Qt::AlignCenter, shown());
        return;
    }
    task_glyphs::draw(p, shown(), QRectF(1.5, 1.5, 17, 17), color());
}

// The run must not be null, since the first sync() below already reads it. Members are set up in
// the order the class declares them, so m_commentBox has to stay declared before the glyph and the
// label that take it as their parent.
StepRow::StepRow(std::shared_ptr<TaskRun> run, int stepId, bool editable, QWidget* parent)
    : QWidget(parent),
      m_run(std::move(run)),
      m_id(stepId),
      m_editable(editable),
      m_icon(new StepIcon(this)),
      m_text(new QLabel(this)),
      m_button(new QToolButton(this)),
      m_field(new CommentField(this)),
      m_commentBox(new QWidget(this)),
      m_commentGlyph(task_glyphs::view(QStringLiteral("text.bubble"), QColor(), 12, m_commentBox)),
      m_commentLabel(new QLabel(m_commentBox)),
      m_note(new QLabel(this)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    row->addWidget(m_icon, 0, Qt::AlignTop | Qt::AlignHCenter);

    auto* column = new QVBoxLayout;
    column->setContentsMargins(0, 1, 0, 0);
    column->setSpacing(3);
    row->addLayout(column, 1);

    auto* textLine = new QHBoxLayout;
    textLine->setSpacing(6);
    // Plain text, so that markup in a step's text is shown as written and not rendered. The
    // comment label does the same.
    m_text->setTextFormat(Qt::PlainText);
    m_text->setWordWrap(true);
    m_text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_text->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    textLine->addWidget(m_text, 1, Qt::AlignTop);
    m_button->setAutoRaise(true);
    m_button->setToolTip(QStringLiteral("Comment on this step"));
    m_button->setIconSize(QSize(14, 14));
    m_button->setCursor(Qt::PointingHandCursor);
    m_button->setStyleSheet(QStringLiteral("QToolButton { border: none; padding: 0; }"));
    textLine->addWidget(m_button, 0, Qt::AlignTop);
    column->addLayout(textLine);

    column->addWidget(m_field);

    auto* commentLine = new QHBoxLayout(m_commentBox);
    commentLine->setContentsMargins(0, 0, 0, 0);
    commentLine->setSpacing(4);
    commentLine->addWidget(m_commentGlyph, 0, Qt::AlignTop);
    m_commentLabel->setTextFormat(Qt::PlainText);
    m_commentLabel->setWordWrap(true);
    QFont italic = sized(11);
    italic.setItalic(true);
    m_commentLabel->setFont(italic);
    commentLine->addWidget(m_commentLabel, 1);
    column->addWidget(m_commentBox);

    // The one label with rich text, as sync() fills it with the HTML made from the note's inline
    // Markdown.
    m_note->setTextFormat(Qt::RichText);
    m_note->setWordWrap(true);
    m_note->setFont(sized(11));
    m_note->setTextInteractionFlags(Qt::TextBrowserInteraction);
    m_note->setOpenExternalLinks(true);
    column->addWidget(m_note);

    connect(m_button, &QToolButton::clicked, this, &StepRow::beginComment);
    connect(m_field, &QPlainTextEdit::textChanged, this, [this] {
        const QString typed = m_field->toPlainText();
        // When sync() fills the field, this runs too, but the texts are then equal and nothing is
        // written. If the step is gone from the run, the typed text is not stored.
        if (const auto* s = step(); s && s->comment != typed) m_run->setComment(m_id, typed);
    });
    connect(m_field, &CommentField::focusLost, this, &StepRow::fieldLostFocus);
    sync();
}

// The pointer leads into the run's own list of steps, so it is fetched anew for each use and not
// kept. It is null when no step has this id.
const TaskRun::Step* StepRow::step() const {
    for (const auto& s : m_run->steps())
        if (s.id == m_id) return &s;
    return nullptr;
}

void StepRow::setEditable(bool editable) {
    if (m_editable == editable) return;
    m_editable = editable;
    sync();
}

void StepRow::beginComment() {
    // Set before sync(), which shows the field for an empty comment only while this flag is on.
    m_commenting = true;
    sync();
    // The field exists only after this turn.
    QTimer::singleShot(0, m_field, [field = m_field] {
        // The timer is tied to the field and dropped if the field is destroyed first. By the time
        // it fires the row may have stopped being editable, and a hidden field is left without
        // focus.
        if (field->isVisible()) field->setFocus(Qt::OtherFocusReason);
    });
}

void StepRow::fieldLostFocus() {
    const auto* s = step();
    if (!s) return;
    // With an empty comment the sync hides the field and brings the button back; a field with text
    // stays open.
    if (trimSpacesAndTabs(s->comment).isEmpty()) m_commenting = false;
    sync();
}

void StepRow::changeEvent(QEvent* e) {
    QWidget::changeEvent(e);
    // Label colours and the button's icon are worked out from the palette inside sync(), so a
    // switch between light and dark needs another run.
    if (e->type() == QEvent::PaletteChange) sync();
}

void StepRow::sync() {
    const auto* s = step();
    // Without its step the row keeps its last look.
    if (!s) return;
    const bool running = s->state == TaskRun::StepState::running;
    const bool skipped = s->state == TaskRun::StepState::skipped;
    const QColor secondary = task_glyphs::secondary(this);

    m_icon->set(s->state, s->id);

    QFont textFont = sized(13, running ? QFont::DemiBold : QFont::Normal);
    textFont.setStrikeOut(skipped);
    m_text->setFont(textFont);
    setColor(m_text, skipped ? secondary : palette().color(QPalette::WindowText));
    // The plan is approved as it reads: what could dress a step up (a direction override, an
    // invisible character joining nothing) is written out. Where a command a task runs is
    // confirmed, it is shown character for character.
    if (const QString shown = text::withVisibleDisguises(s->text); m_text->text() != shown) m_text->setText(shown);

    const bool hasComment = !s->comment.isEmpty();
    m_button->setIcon(task_glyphs::icon(QStringLiteral("text.bubble"), secondary, 14));
    // In an editable row this condition is the exact opposite of the field's below, so one of the
    // two is visible and never both. A row that isn't editable shows neither, and has the label if
    // there is a comment.
    m_button->setVisible(m_editable && !m_commenting && !hasComment);

    const bool field = m_editable && (m_commenting || hasComment);
    // setPlainText() moves the cursor to the start and clears the undo history, so it must not run
    // while the user types and the texts already agree.
    if (m_field->toPlainText() != s->comment) m_field->setPlainText(s->comment);
    m_field->setVisible(field);

    const bool label = !m_editable && hasComment;
    m_commentGlyph->setSymbol(QStringLiteral("text.bubble"), secondary);
    setColor(m_commentLabel, secondary);
    m_commentLabel->setText(s->comment);
    m_commentBox->setVisible(label);

    if (s->note) {
        m_note->setText(inline_markdown::toHtml(*s->note));
        setColor(m_note, s->state == TaskRun::StepState::failed ? task_glyphs::readable(design::red(), this) : secondary);
    }
    // Visibility depends on the note being set, not on its text: an empty note still shows the
    // label. Without a note the old text stays in the label, hidden.
    m_note->setVisible(s->note.has_value());
}

}  // namespace pellora
