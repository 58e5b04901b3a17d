#include "launcher/AnswerCard.h"

#include "core/Scheduler.h"
#include "ui/Design.h"
#include "ui/LineLimitedLabel.h"
#include "ui/PlainButton.h"
#include "ui/SymbolView.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace pellora {

namespace {

constexpr double kCopyReset = 1.8;

class Hairline : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), design::white(0.1));
    }
};

}  // namespace

AnswerCard::AnswerCard(QWidget* parent)
    : QWidget(parent),
      m_questionSymbol(new SymbolView("questionmark.bubble", design::secondary(), this)),
      m_question(new LineLimitedLabel(this)),
      m_hairline(new Hairline(this)),
      m_answer(new QLabel(this)),
      m_earlier(new QLabel(this)),
      m_open(new PlainButton(QStringLiteral("Open in window"), this)),
      m_copy(new PlainButton(QStringLiteral("Copy"), this)) {
    m_question->setTextFormat(Qt::PlainText);
    m_question->setMaxLines(2);
    m_answer->setTextFormat(Qt::PlainText);
    m_answer->setWordWrap(true);
    m_answer->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_answer->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_earlier->setTextFormat(Qt::PlainText);
    m_open->setSymbol("macwindow");
    m_open->hide();

    auto* column = new QVBoxLayout(this);
    auto* questionRow = new QHBoxLayout;
    questionRow->addWidget(m_questionSymbol, 0, Qt::AlignTop);
    questionRow->addWidget(m_question, 1);
    column->addLayout(questionRow);
    column->addWidget(m_hairline);
    column->addWidget(m_answer);
    auto* footer = new QHBoxLayout;
    footer->addWidget(m_earlier);
    footer->addStretch(1);
    footer->addWidget(m_open);
    footer->addWidget(m_copy);
    column->addLayout(footer);

    connect(m_open, &QAbstractButton::clicked, this, [this] {
        if (m_openInWindow) m_openInWindow();
    });
    connect(m_copy, &QAbstractButton::clicked, this, &AnswerCard::copy);
    applyStyle();
}

QLabel* AnswerCard::questionLabel() const { return m_question; }
QLabel* AnswerCard::answerLabel() const { return m_answer; }

QString AnswerCard::earlierText(int earlier) {
    if (earlier <= 0) return {};
    if (earlier == 1) return QStringLiteral("1 earlier question");
    return QString::number(earlier) + QStringLiteral(" earlier questions");
}

void AnswerCard::setExchange(const QString& question, const QString& answer, int earlier) {
    m_question->setText(question);
    m_answerText = answer;
    m_answer->setText(answer);
    m_earlier->setText(earlierText(earlier));
    m_earlier->setVisible(earlier > 0);
    updateGeometry();
}

void AnswerCard::setOpenInWindow(std::function<void()> action) {
    m_openInWindow = std::move(action);
    m_open->setVisible(bool(m_openInWindow));
}

void AnswerCard::setScale(double scale) {
    m_scale = scale;
    applyStyle();
}

void AnswerCard::copy() {
    // A fresh mime object holding only the text replaces whatever the clipboard held.
    auto* data = new QMimeData;
    data->setText(m_answerText);
    QGuiApplication::clipboard()->setMimeData(data);
    setCopied(true);
    // Every press schedules its own reset, so a second press does not prolong the first.
    Scheduler::current().after(seconds(kCopyReset), this, [this] { setCopied(false); });
}

void AnswerCard::resetCopied() { setCopied(false); }

void AnswerCard::setCopied(bool copied) {
    m_copied = copied;
    m_copy->setText(copied ? QStringLiteral("Copied") : QStringLiteral("Copy"));
    m_copy->setSymbol(copied ? "checkmark" : "doc.on.doc");
    m_copy->setLabelFont(design::font(11, copied ? QFont::DemiBold : QFont::Normal, m_scale));
    m_copy->setColor(copied ? design::green() : design::secondary());
}

void AnswerCard::applyStyle() {
    const double s = m_scale;
    auto* column = static_cast<QVBoxLayout*>(layout());
    const int inset = design::px(14, s);
    // The card sits 4 points below the row above it.
    column->setContentsMargins(inset, inset + design::px(4, s), inset, inset);
    column->setSpacing(design::px(10, s));
    auto* questionRow = static_cast<QHBoxLayout*>(column->itemAt(0)->layout());
    questionRow->setSpacing(design::px(8, s));
    auto* footer = static_cast<QHBoxLayout*>(column->itemAt(3)->layout());
    footer->setSpacing(design::px(14, s));

    m_questionSymbol->setSide(design::px(14, s));
    m_question->setFont(design::font(13, QFont::Normal, s));
    design::setTextColor(m_question, design::secondary());
    m_hairline->setFixedHeight(std::max(1, design::px(1, s)));
    m_answer->setFont(design::font(17, QFont::Medium, s));
    design::setTextColor(m_answer, Qt::white);
    m_earlier->setFont(design::font(11, QFont::Normal, s));
    design::setTextColor(m_earlier, design::secondary());
    m_open->setLabelFont(design::font(11, QFont::Normal, s));
    m_open->setColor(design::secondary());
    setCopied(m_copied);
    updateGeometry();
}

void AnswerCard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double top = 4 * m_scale;
    const QRectF card = QRectF(rect()).adjusted(0.5, top + 0.5, -0.5, -0.5);
    const double r = 12 * m_scale;
    p.setPen(QPen(design::white(0.08), 1));
    p.setBrush(design::white(0.07));
    p.drawRoundedRect(card, r, r);
}

}  // namespace pellora
