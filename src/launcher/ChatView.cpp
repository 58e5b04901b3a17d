/*
 * Draws a ChatSession and passes typing and sending back to it. The session holds the state: its
 * change signals lead to sync functions that read it afresh, and the constructor runs them once so
 * that a session with content shows correctly from the start. The list holds one ChatTurn per
 * exchange, in thread order, followed by the spinner. Sending and scrolling go through the
 * Scheduler with no delay, so they run after the current event and not inside it.
 */
#include "launcher/ChatView.h"

#include "core/Scheduler.h"
#include "launcher/ChatSession.h"
#include "launcher/ModeCompletionHint.h"
#include "launcher/PromptBlock.h"
#include "ui/Design.h"
#include "ui/PlainButton.h"
#include "ui/Spinner.h"
#include "ui/SymbolView.h"

#include <QClipboard>
#include <QEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace pellora {

namespace {

QColor secondaryColor(const QWidget* w) { return w->palette().color(QPalette::PlaceholderText); }

QFont systemFont(double size, QFont::Weight weight = QFont::Normal) { return design::font(size, weight, 1); }

// Spaces and tabs only: the send button's test (line breaks cannot be typed in the field).
bool blank(const QString& text) {
    // Empty text never enters the loop and counts as blank; other white space, such as a no-break
    // space, does not.
    for (QChar c : text)
        if (c != u' ' && c != u'\t') return false;
    return true;
}

}  // namespace

ChatTurn::ChatTurn(QWidget* parent)
    : QWidget(parent),
      m_symbol(new SymbolView(QStringLiteral("questionmark.bubble"), Qt::gray, this)),
      m_question(new QLabel(this)),
      m_answer(new QLabel(this)),
      m_copy(new PlainButton(QStringLiteral("Copy"), this)) {
    for (QLabel* label : {m_question, m_answer}) {
        // Left to itself, QLabel guesses the format and would render a question or answer that
        // looks like HTML.
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    }
    m_symbol->setSide(12);
    m_question->setFont(systemFont(13));
    m_answer->setFont(systemFont(15));

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto* questionRow = new QHBoxLayout;
    questionRow->setSpacing(8);
    questionRow->addWidget(m_symbol, 0, Qt::AlignTop);
    questionRow->addWidget(m_question, 1);
    column->addLayout(questionRow);
    column->addWidget(m_answer);
    column->addWidget(m_copy, 0, Qt::AlignLeft);
    connect(m_copy, &QAbstractButton::clicked, this, &ChatTurn::copy);
    // Also gives the button its first text, symbol and font and, through applyColors, colours the
    // whole turn.
    setCopied(false);
}

void ChatTurn::setExchange(const Exchange& exchange) {
    m_exchange = exchange;
    m_question->setText(exchange.question);
    m_answer->setText(exchange.answer);
}

void ChatTurn::copy() {
    // The clipboard takes ownership of the data, so it is not deleted here. The stored answer is
    // copied whole, whatever part of the label is selected.
    auto* data = new QMimeData;
    data->setText(m_exchange.answer);
    QGuiApplication::clipboard()->setMimeData(data);
    setCopied(true);
    Scheduler::current().after(seconds(kCopyReset), this, [this] { setCopied(false); });
}

void ChatTurn::setCopied(bool copied) {
    m_copied = copied;
    m_copy->setText(copied ? QStringLiteral("Copied") : QStringLiteral("Copy"));
    m_copy->setSymbol(copied ? QStringLiteral("checkmark") : QStringLiteral("doc.on.doc"));
    m_copy->setLabelFont(systemFont(11));
    applyColors();
}

// The colours are computed from the palette and then handed over as fixed values, so this has to
// run again after a palette change as well as when the copied state flips.
void ChatTurn::applyColors() {
    const QColor secondary = secondaryColor(this);
    m_symbol->setSymbol(QStringLiteral("questionmark.bubble"), secondary);
    design::setTextColor(m_question, secondary);
    m_copy->setColor(m_copied ? design::green() : secondary);
}

void ChatTurn::changeEvent(QEvent* e) {
    if (e->type() == QEvent::PaletteChange) applyColors();
    QWidget::changeEvent(e);
}

ChatView::ChatView(ChatSession& session, QWidget* parent)
    : QWidget(parent),
      m_session(session),
      m_scroll(new QScrollArea(this)),
      m_spinner(new Spinner),
      m_error(new QLabel(this)),
      m_field(new PromptField(this)),
      m_send(new PlainButton(QString(), this)) {
    setMinimumSize(420, 360);

    auto* content = new QWidget;
    // QScrollArea makes its widget fill its own background, and this role picks the colour for
    // that.
    content->setBackgroundRole(QPalette::Base);
    m_list = new QVBoxLayout(content);
    m_list->setContentsMargins(20, 20, 20, 20);
    m_list->setSpacing(18);
    m_spinner->setFixedSize(16, 16);
    // Created in the initializer list, before content existed, so it gets its parent here.
    m_spinner->setParent(content);
    m_list->addWidget(m_spinner, 0, Qt::AlignLeft);
    // Takes up the spare height below the spinner, so a short conversation stays at the top.
    m_list->addStretch(1);
    m_scroll->setWidget(content);
    // The content follows the viewport's width, so long text wraps; with the horizontal bar off it
    // could not be reached otherwise.
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Sunken);

    m_error->setTextFormat(Qt::PlainText);
    m_error->setWordWrap(true);
    m_error->setFont(systemFont(12));
    m_error->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    design::setTextColor(m_error, design::red());

    m_field->setPlaceholderText(QStringLiteral("Ask a follow-up, or start with @open, @search or @execute"));
    m_field->setFont(systemFont(15));
    m_field->hint()->setFont(15, QFont::Normal, 1);
    m_send->setSymbol(QStringLiteral("arrow.up.circle.fill"));
    m_send->setLabelFont(systemFont(20));

    auto* input = new QVBoxLayout;
    input->setContentsMargins(14, 14, 14, 14);
    input->setSpacing(6);
    input->addWidget(m_error);
    auto* row = new QHBoxLayout;
    row->setSpacing(10);
    row->addWidget(m_field, 1, Qt::AlignVCenter);
    row->addWidget(m_send, 0, Qt::AlignVCenter);
    input->addLayout(row);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_scroll, 1);
    column->addWidget(divider);
    column->addLayout(input);

    // The session answers with inputChanged, which leads to syncInput; the comparisons at both
    // ends stop the circle.
    connect(m_field, &QLineEdit::textChanged, this, [this](const QString& t) { m_session.setInput(t); });
    connect(m_field, &QLineEdit::returnPressed, this, &ChatView::sendLater);
    connect(m_send, &QAbstractButton::clicked, this, &ChatView::sendLater);
    connect(&m_session, &ChatSession::threadChanged, this, &ChatView::syncThread);
    connect(&m_session, &ChatSession::inputChanged, this, &ChatView::syncInput);
    connect(&m_session, &ChatSession::busyChanged, this, &ChatView::syncBusy);
    connect(&m_session, &ChatSession::errorChanged, this, &ChatView::syncError);
    syncThread();
    syncInput();
    syncBusy();
    syncError();
}

// Looks at the whole input, a mode prefix included. The session makes the final check on the text
// after the prefix.
bool ChatView::canSend() const { return !blank(m_session.input()); }

void ChatView::sendLater() {
    // Never sent from inside the key press: the session decides on its own turn.
    Scheduler::current().after(Scheduler::Duration(0), this, [this] { m_session.send(); });
}

void ChatView::syncThread() {
    const auto& thread = m_session.thread();
    // Taken before the loops change m_turns, so the last line can tell a grown or shrunk thread
    // from a refilled one.
    const std::size_t before = m_turns.size();
    // Turns belong to their position: a replaced conversation reuses them, "Copied" included.
    while (m_turns.size() < thread.size()) {
        auto* turn = new ChatTurn;
        // With two turns present, the third goes in at index 2 and pushes the spinner to 3, so the
        // spinner stays below the turns.
        m_list->insertWidget(int(m_turns.size()), turn);
        turn->show();  // at once, not on the layout's next turn
        m_turns.push_back(turn);
    }
    while (m_turns.size() > thread.size()) {
        // Deleting the widget also takes it out of the layout and its parent; the vector entry is
        // what remains to be dropped.
        delete m_turns.back();
        m_turns.pop_back();
    }
    // Every turn is refilled, since setThread may have replaced the conversation from its first
    // exchange on.
    for (std::size_t i = 0; i < thread.size(); ++i) m_turns[i]->setExchange(thread[i]);
    // A thread of unchanged length keeps the scroll position, and an emptied one has no turn to
    // scroll to.
    if (thread.size() != before && !m_turns.empty()) scrollToBottomOf(m_turns.back());
}

void ChatView::syncInput() {
    // setText moves the cursor to the end, so it must be skipped when the change came from typing
    // in the middle of the field.
    if (m_field->text() != m_session.input()) m_field->setText(m_session.input());
    syncSendButton();
}

void ChatView::syncBusy() {
    const bool busy = m_session.busy();
    m_spinner->setVisible(busy);
    // Disabling the field costs it the keyboard focus, which is why it is given back below once
    // the message is done. It has to be enabled again before it can take it.
    m_field->setEnabled(!busy);
    syncSendButton();
    if (busy) scrollToBottomOf(m_spinner);
    else if (isVisible()) m_field->setFocus();
}

void ChatView::syncError() {
    const auto& error = m_session.error();
    m_error->setText(error.value_or(QString()));
    // Without an error the label is hidden, not just empty, so it takes no room above the field.
    m_error->setVisible(error.has_value());
}

void ChatView::syncSendButton() {
    const bool can = canSend();
    m_send->setEnabled(can && !m_session.busy());
    // The colour follows the text alone, while a click also needs an idle session.
    m_send->setColor(can ? design::accent() : secondaryColor(this));
}

void ChatView::scrollToBottomOf(QWidget* item) {
    // After the list has laid out the new item.
    Scheduler::current().after(Scheduler::Duration(0), item, [this, item] {
        // Forces any pending layout, as the item's position and height read next would otherwise
        // be old.
        m_scroll->widget()->layout()->activate();
        const int bottom = item->y() + item->height() + m_list->contentsMargins().bottom();
        QScrollBar* bar = m_scroll->verticalScrollBar();
        // An item at y 700, 60 high, ends at 780 with the margin of 20; in a viewport 400 high the
        // bar goes to 380, which puts that end on the lower edge. Short content gives a negative
        // value, hence the clamp.
        bar->setValue(std::clamp(bottom - m_scroll->viewport()->height(), bar->minimum(), bar->maximum()));
    });
}

void ChatView::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // Later shows leave the focus where it was; the first one puts it in the message field.
    if (m_focusedOnce) return;
    m_focusedOnce = true;
    m_field->setFocus();
}

void ChatView::changeEvent(QEvent* e) {
    // The button's grey is taken from the palette, so it must be fetched again.
    if (e->type() == QEvent::PaletteChange) syncSendButton();
    QWidget::changeEvent(e);
}

}  // namespace pellora
