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
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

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

// The answer: plain text that wraps long words and URLs anywhere, selectable, as high as it is
// up to a limit, scrolling beyond it. It never takes the keyboard, which stays with the prompt.
class AnswerText : public QTextEdit {
public:
    explicit AnswerText(QWidget* parent) : QTextEdit(parent) {
        setReadOnly(true);
        setTextInteractionFlags(Qt::TextSelectableByMouse);
        setFocusPolicy(Qt::NoFocus);
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        document()->setDocumentMargin(0);
        viewport()->setAutoFillBackground(false);
        setStyleSheet(QStringLiteral(
            "QTextEdit { background: transparent; }"
            "QScrollBar:vertical { width: 6px; background: transparent; margin: 0; }"
            "QScrollBar::handle:vertical { background: rgba(255,255,255,64); border-radius: 3px; min-height: 24px; }"
            "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
            "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: transparent; }"));
        connect(verticalScrollBar(), &QAbstractSlider::actionTriggered, this, [this] { m_scrolled = true; });
    }

    void setAnswer(const QString& text, double lineSpacing) {
        m_text = text;
        m_lineSpacing = lineSpacing;
        setPlainText(text);
        spaceLines(*document());
        m_scrolled = false;
        verticalScrollBar()->setValue(0);
        updateGeometry();
    }
    void setLimit(int pixels) {
        if (pixels == m_limit) return;
        m_limit = pixels;
        updateGeometry();
    }
    int limit() const { return m_limit; }
    int natural() const { return m_natural; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override {
        // Measured on a copy: the shown document keeps its own layout.
        QTextDocument measure;
        measure.setDefaultFont(font());
        measure.setDocumentMargin(0);
        QTextOption option = measure.defaultTextOption();
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        measure.setDefaultTextOption(option);
        measure.setPlainText(m_text);
        spaceLines(measure);
        measure.setTextWidth(width);
        m_natural = int(std::ceil(measure.size().height()));
        return std::min(m_natural, m_limit);
    }
    QSize sizeHint() const override { return {width(), heightForWidth(width())}; }
    QSize minimumSizeHint() const override { return {0, 0}; }

protected:
    void resizeEvent(QResizeEvent* e) override {
        QTextEdit::resizeEvent(e);
        // Resizing keeps the caret in view, which may scroll; an answer the user has not
        // scrolled shows from its start.
        if (!m_scrolled) verticalScrollBar()->setValue(0);
    }

private:
    void spaceLines(QTextDocument& doc) const {
        QTextCursor all(&doc);
        all.select(QTextCursor::Document);
        QTextBlockFormat format;
        format.setLineHeight(m_lineSpacing, QTextBlockFormat::LineDistanceHeight);
        all.mergeBlockFormat(format);
    }

    QString m_text;
    double m_lineSpacing = 3;
    int m_limit = QWIDGETSIZE_MAX;
    mutable int m_natural = 0;
    bool m_scrolled = false;
};

AnswerCard::AnswerCard(QWidget* parent)
    : QWidget(parent),
      m_questionSymbol(new SymbolView("questionmark.bubble", design::secondary(), this)),
      m_question(new LineLimitedLabel(this)),
      m_hairline(new Hairline(this)),
      m_answer(new AnswerText(this)),
      m_earlier(new QLabel(this)),
      m_open(new PlainButton(QStringLiteral("Open in window"), this)),
      m_copy(new PlainButton(QStringLiteral("Copy"), this)) {
    m_question->setTextFormat(Qt::PlainText);
    m_question->setMaxLines(2);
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
QTextEdit* AnswerCard::answerView() const { return m_answer; }

void AnswerCard::setAnswerLimit(int pixels) {
    if (pixels == m_answer->limit()) return;
    m_answer->setLimit(pixels);
    layout()->invalidate();
    updateGeometry();
}
int AnswerCard::answerLimit() const { return m_answer->limit(); }
int AnswerCard::answerNaturalHeight() const { return m_answer->natural(); }
int AnswerCard::answerShownHeight() const { return std::min(m_answer->natural(), m_answer->limit()); }

QString AnswerCard::earlierText(int earlier) {
    if (earlier <= 0) return {};
    if (earlier == 1) return QStringLiteral("1 earlier question");
    return QString::number(earlier) + QStringLiteral(" earlier questions");
}

void AnswerCard::setExchange(const QString& question, const QString& answer, int earlier) {
    m_question->setText(question);
    m_answerText = answer;
    m_answer->setAnswer(answer, 3 * m_scale);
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
    m_answer->setAnswer(m_answerText, 3 * s);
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
