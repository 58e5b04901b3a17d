#include "setup/SetupBlocks.h"

#include "setup/SetupSymbols.h"
#include "ui/Spinner.h"

#include <QBoxLayout>
#include <QFrame>
#include <QPainter>
#include <QPushButton>

namespace pellora::setup_blocks {

QFont textFont(int px, QFont::Weight weight) {
    QFont f;
    f.setPixelSize(px);
    f.setWeight(weight);
    return f;
}

QColor secondary(const QWidget* w) {
    QColor c = w ? w->palette().color(QPalette::WindowText) : QColor(Qt::black);
    c.setAlphaF(0.58);
    return c;
}

QColor accent(const QWidget* w) { return w ? w->palette().color(QPalette::Highlight) : QColor(0, 122, 255); }
QColor green() { return QColor(40, 180, 80); }
QColor red() { return QColor(230, 60, 50); }
QColor orange() { return QColor(240, 140, 0); }

void setTextColor(QWidget* w, const QColor& c) {
    // A label inside a button draws with the button's text role.
    QPalette p = w->palette();
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) p.setColor(group, role, c);
    w->setPalette(p);
}

QLabel* label(const QString& text, const QFont& f, bool muted, bool wrap) {
    auto* l = new QLabel(text);
    l->setTextFormat(Qt::PlainText);
    l->setFont(f);
    l->setWordWrap(wrap);  // which also makes its height follow its width
    if (muted) setTextColor(l, secondary(l));
    return l;
}

QWidget* divider(Qt::Orientation orientation) {
    auto* line = new QFrame;
    line->setFrameShape(orientation == Qt::Horizontal ? QFrame::HLine : QFrame::VLine);
    line->setFrameShadow(QFrame::Plain);
    QColor c = line->palette().color(QPalette::WindowText);
    c.setAlphaF(0.12);
    setTextColor(line, c);
    return line;
}

void makeProminent(QPushButton* button) {
    QPalette p = button->palette();
    const QColor fill = accent(button);
    for (auto group : {QPalette::Active, QPalette::Inactive}) {
        p.setColor(group, QPalette::Button, fill);
        p.setColor(group, QPalette::ButtonText, Qt::white);
    }
    button->setPalette(p);
}

void roomyButtons(QWidget* window) {
    // Padding alone keeps the style's own button drawing.
    window->setStyleSheet(QStringLiteral("QPushButton { padding: 4px 12px; }"));
}

void addInset(QBoxLayout* layout, QWidget* w, int top) {
    // Inside the widget, so that a hidden one leaves no gap.
    w->setContentsMargins(0, top, 0, 0);
    layout->addWidget(w);
}

QLabel* noticeLabel() {
    auto* notice = label(QString(), textFont(kCaption), true, true);
    notice->hide();
    return notice;
}

void showNotice(QLabel* notice, const std::optional<QString>& reason) {
    notice->setText(reason.value_or(QString()));
    notice->setVisible(reason.has_value());
}

namespace {

// What a state symbol says to a screen reader; other symbols are named by their users.
QString spoken(const QString& symbol) {
    if (symbol == QLatin1String("checkmark.circle.fill")) return QStringLiteral("Done");
    if (symbol == QLatin1String("xmark.circle.fill")) return QStringLiteral("Refused");
    if (symbol == QLatin1String("exclamationmark.circle")) return QStringLiteral("No answer");
    if (symbol == QLatin1String("circle")) return QStringLiteral("Not done");
    return symbol;
}

}  // namespace

Symbol::Symbol(QString name, QColor color, int side, int frame, QWidget* parent)
    : QWidget(parent), m_name(std::move(name)), m_color(color), m_side(side) {
    setFixedSize(std::max(side, frame), side);
    setAccessibleName(spoken(m_name));
}

void Symbol::setSymbol(const QString& name, const QColor& color) {
    if (m_name == name && m_color == color) return;
    m_name = name;
    m_color = color;
    setAccessibleName(spoken(name));
    update();
}

void Symbol::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QRectF box((width() - m_side) / 2.0, 0, m_side, m_side);
    setup_symbols::draw(p, m_name, box, m_color);
}

void Backdrop::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor c = palette().color(QPalette::WindowText);
    c.setAlphaF(0.04);
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawRoundedRect(QRectF(rect()), m_radius, m_radius);
}

Spinner* progressSpinner() {
    auto* spinner = new Spinner;
    spinner->setFixedSize(16, 16);
    spinner->setAccessibleName(QStringLiteral("Working"));
    return spinner;
}

QWidget* header(const QString& title, const QString& text) {
    auto* w = new QWidget;
    auto* l = new QVBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 18);
    l->setSpacing(8);
    l->addWidget(label(title, textFont(24, QFont::DemiBold)));
    l->addWidget(label(text, textFont(14), true, true));
    return w;
}

QWidget* feature(const QString& symbol, const QString& title, const QString& text, QLabel** textLabel) {
    auto* w = new QWidget;
    auto* l = new QHBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(12);
    auto* icon = new Symbol(symbol, accent(w), 20, 28);
    icon->setAccessibleName(title);
    l->addWidget(icon, 0, Qt::AlignTop);
    auto* column = new QVBoxLayout;
    column->setSpacing(2);
    column->addWidget(label(title, textFont(14, QFont::DemiBold)));
    auto* body = label(text, textFont(13), true, true);
    if (textLabel) *textLabel = body;
    column->addWidget(body);
    l->addLayout(column, 1);
    return w;
}

StatusRow::StatusRow(const QString& title, const QString& detail, int titleSize, int padding, QWidget* parent)
    : QWidget(parent) {
    auto* l = new QHBoxLayout(this);
    l->setContentsMargins(0, padding, 0, padding);
    l->setSpacing(10);
    m_symbol = new Symbol(QStringLiteral("circle"), secondary(this), 16, 18);
    l->addWidget(m_symbol, 0, Qt::AlignVCenter);
    auto* column = new QVBoxLayout;
    column->setSpacing(1);
    m_title = label(title, textFont(titleSize, QFont::Medium));
    m_detail = label(detail, textFont(kCaption), true, true);
    m_detail->setVisible(!detail.isEmpty());
    column->addWidget(m_title);
    column->addWidget(m_detail);
    l->addLayout(column, 1);
    m_trailing = label(QString(), textFont(kCaption), true);
    m_trailing->hide();
    l->addWidget(m_trailing, 0, Qt::AlignVCenter);
    describe();
}

void StatusRow::setState(const QString& symbol, const QColor& color) {
    m_symbol->setSymbol(symbol, color);
    describe();
}

void StatusRow::setOk(bool ok) {
    if (ok) setState(QStringLiteral("checkmark.circle.fill"), green());
    else setState(QStringLiteral("circle"), secondary(this));
}

void StatusRow::setDetail(const QString& detail) {
    m_detail->setText(detail);
    m_detail->setVisible(!detail.isEmpty());
    describe();
}

void StatusRow::setTrailing(const std::optional<QString>& text) {
    m_trailing->setText(text.value_or(QString()));
    m_trailing->setVisible(text.has_value());
    describe();
}

std::optional<QString> StatusRow::trailing() const {
    if (!m_trailing->isVisibleTo(this)) return std::nullopt;
    return m_trailing->text();
}

void StatusRow::describe() {
    setAccessibleName(m_title->text());
    QStringList parts;
    if (!m_detail->text().isEmpty()) parts << m_detail->text();
    if (!m_trailing->isHidden()) parts << m_trailing->text();
    setAccessibleDescription(parts.join(QStringLiteral(", ")));
}

RowButton::RowButton(const QString& title, QWidget* parent) : QAbstractButton(parent) {
    auto* l = new QHBoxLayout(this);
    l->setContentsMargins(4, 0, 4, 0);
    m_row = new StatusRow(title, QString(), kBody, 6);
    m_row->setAttribute(Qt::WA_TransparentForMouseEvents);
    l->addWidget(m_row);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    setAccessibleName(title);
}

QSize RowButton::sizeHint() const { return layout()->sizeHint(); }

void RowButton::paintEvent(QPaintEvent*) {
    if (!underMouse() && !isDown() && !hasFocus()) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor c = palette().color(QPalette::WindowText);
    c.setAlphaF(isDown() ? 0.1 : 0.05);
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawRoundedRect(QRectF(rect()), 6, 6);
}

}  // namespace pellora::setup_blocks
