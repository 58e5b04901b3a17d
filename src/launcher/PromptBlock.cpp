#include "launcher/PromptBlock.h"

#include "launcher/AnswerCard.h"
#include "launcher/LauncherModel.h"
#include "launcher/ModeCompletionHint.h"
#include "launcher/PromptHistory.h"
#include "ui/Design.h"
#include "ui/LineLimitedLabel.h"
#include "ui/Spinner.h"
#include "ui/SymbolView.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace pellora {

namespace {
const QString kSetupStatus = QStringLiteral("Error Processing Response : Help");
const QString kHelpLink = QStringLiteral("#help");
// QLineEdit draws its text this far inside its contents rectangle.
constexpr int kLineEditMargin = 2;
}  // namespace

PromptField::PromptField(QWidget* parent) : QLineEdit(parent), m_hint(new ModeCompletionHint(this)) {
    setFrame(false);
    setAttribute(Qt::WA_MacShowFocusRect, false);
    // Drops go to the island (the shelf and the library), not into the field.
    setAcceptDrops(false);
    connect(this, &QLineEdit::textChanged, m_hint, &ModeCompletionHint::setText);
}

int PromptField::textLeft() const { return contentsRect().left() + textMargins().left() + kLineEditMargin; }

void PromptField::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Escape && !(e->modifiers() & ~Qt::KeypadModifier)) {
        emit escapePressed();
        e->accept();
        return;
    }
    QLineEdit::keyPressEvent(e);
}

void PromptField::resizeEvent(QResizeEvent* e) {
    QLineEdit::resizeEvent(e);
    m_hint->setGeometry(rect());
    m_hint->setLeftInset(textLeft());
}

PromptBlock::PromptBlock(LauncherModel& model, QWidget* parent)
    : QWidget(parent),
      m_model(model),
      m_symbol(new SymbolView("sparkle.magnifyingglass", design::secondary(), this)),
      m_field(new PromptField(this)),
      m_spinner(new Spinner(this)),
      m_card(new AnswerCard(this)),
      m_status(new LineLimitedLabel(this)) {
    design::applyDarkPalette(this);
    m_status->setTextInteractionFlags(Qt::TextBrowserInteraction);
    // Its one link, the setup error's "Help", leads into the app, not to a web page.
    connect(m_status, &QLabel::linkActivated, this, [this](const QString& link) {
        if (link == kHelpLink && m_model.onHelp) m_model.onHelp();
    });

    auto* column = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    row->addWidget(m_symbol, 0, Qt::AlignVCenter);
    row->addWidget(m_field, 1);
    row->addWidget(m_spinner, 0, Qt::AlignVCenter);
    column->addLayout(row);
    column->addWidget(m_card);
    column->addWidget(m_status);

    connect(m_field, &QLineEdit::textChanged, this, [this](const QString& t) { m_model.setText(t); });
    connect(m_field, &QLineEdit::returnPressed, this, &PromptBlock::submit);
    connect(m_field, &PromptField::escapePressed, this, [this] {
        if (m_model.onDismiss) m_model.onDismiss();
    });
    m_card->setOpenInWindow([this] {
        if (m_model.onOpenChat) m_model.onOpenChat();
    });
    connect(&m_model, &LauncherModel::textChanged, this, &PromptBlock::syncText);
    connect(&m_model, &LauncherModel::threadChanged, this, &PromptBlock::syncThread);
    connect(&m_model, &LauncherModel::statusChanged, this, &PromptBlock::syncStatus);
    connect(&m_model, &LauncherModel::isErrorChanged, this, &PromptBlock::syncStatus);
    connect(&m_model, &LauncherModel::busyChanged, this, &PromptBlock::syncBusy);
    connect(&m_model, &LauncherModel::scaleChanged, this, &PromptBlock::applyScale);
    applyScale();
    syncText();
    syncThread();
    syncStatus();
    syncBusy();
}

QString PromptBlock::statusText(const QString& status, bool* isRich) {
    if (isRich) *isRich = false;
    if (status != kSetupStatus) return status;
    if (isRich) *isRich = true;
    const qsizetype at = status.lastIndexOf(QStringLiteral("Help"));
    return status.left(at).toHtmlEscaped() + QStringLiteral("<a href=\"") + kHelpLink +
           QStringLiteral("\" style=\"color: #ff453a; text-decoration: underline;\">Help</a>") +
           status.mid(at + 4).toHtmlEscaped();
}

void PromptBlock::submit() {
    const QString text = m_field->text();
    PromptHistory::shared().add(text);
    if (m_model.onSubmit) m_model.onSubmit(text);
}

void PromptBlock::syncText() {
    if (m_field->text() != m_model.text()) m_field->setText(m_model.text());
}

void PromptBlock::syncThread() {
    const auto& thread = m_model.thread();
    m_field->setPlaceholderText(thread.empty() ? QStringLiteral("Ask anything, or start with @open, @search or @execute")
                                               : QStringLiteral("Ask a follow-up\u2026"));
    if (thread.empty()) {
        m_card->resetCopied();
        m_card->hide();
        return;
    }
    const auto& last = thread.back();
    m_card->setExchange(last.question, last.answer, int(thread.size()) - 1);
    m_card->show();
}

void PromptBlock::syncStatus() {
    const QString& status = m_model.status();
    bool rich = false;
    const QString shown = statusText(status, &rich);
    m_status->setTextFormat(rich ? Qt::RichText : Qt::PlainText);
    m_status->setText(shown);
    m_status->setMaxLines(m_model.isError() ? 3 : 6);
    design::setTextColor(m_status, m_model.isError() ? design::red() : design::secondary());
    m_status->setVisible(!status.isEmpty());
}

void PromptBlock::syncBusy() {
    const bool busy = m_model.busy();
    m_field->setEnabled(!busy);
    m_spinner->setVisible(busy);
    // A disabled field loses the keyboard; it gets it back when the request ends.
    if (!busy && m_model.expanded() && m_model.mode() == NotchMode::launcher) m_field->setFocus();
}

void PromptBlock::applyScale() {
    const double s = m_model.scale();
    auto px = [s](double v) { return design::px(v, s); };
    auto* column = static_cast<QVBoxLayout*>(layout());
    column->setContentsMargins(px(22), px(10), px(22), px(16));
    column->setSpacing(px(8));
    static_cast<QHBoxLayout*>(column->itemAt(0)->layout())->setSpacing(px(12));
    m_symbol->setSide(px(22));
    m_field->setFont(design::font(22, QFont::Light, s));
    m_field->hint()->setFont(22, QFont::Light, s);
    m_field->hint()->setLeftInset(m_field->textLeft());
    m_spinner->setFixedSize(px(16), px(16));
    m_card->setScale(s);
    m_status->setFont(design::font(13, QFont::Normal, s));
    updateGeometry();
}

}  // namespace pellora
