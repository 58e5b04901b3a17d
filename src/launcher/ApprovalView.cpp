#include "launcher/ApprovalView.h"

#include "core/ShownText.h"
#include "launcher/AppLookup.h"
#include "tasks/Approvals.h"
#include "ui/Design.h"
#include "ui/LineLimitedLabel.h"
#include "ui/PlainButton.h"
#include "ui/SymbolView.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QRegularExpression>
#include <QShortcut>
#include <QVBoxLayout>

namespace pellora {

namespace {

// The rounded box behind the message (with its accent bar) and behind the detail.
class Box : public QWidget {
public:
    Box(double radius, bool accentBar, QWidget* parent) : QWidget(parent), m_radius(radius), m_bar(accentBar) {}
    double scale = 1;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(design::white(0.08));
        p.drawRoundedRect(QRectF(rect()), m_radius * scale, m_radius * scale);
        if (m_bar) {
            p.setBrush(design::accent());
            const QRectF bar(1 * scale, 8 * scale, 3 * scale, height() - 16 * scale);
            p.drawRoundedRect(bar, 1.5 * scale, 1.5 * scale);
        }
    }

private:
    double m_radius;
    bool m_bar;
};

// The desktop theme's icon for applications, else a drawn one.
QPixmap genericAppIcon(int side) {
    const QIcon themed = QIcon::fromTheme(QStringLiteral("application-x-executable"));
    if (!themed.isNull()) return themed.pixmap(side, side);
    QPixmap pm(side, side);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    design::drawSymbol(p, "app", QRectF(0, 0, side, side), Qt::white);
    return pm;
}

// Trailing punctuation is not part of an address ("see example.com.").
qsizetype trimTrailing(const QString& s, qsizetype start, qsizetype length) {
    static const QString trailing = QStringLiteral(".,;:!?'\")]}");
    while (length > 0 && trailing.contains(s[start + length - 1])) --length;
    return length;
}

}  // namespace

ApprovalView::Linked ApprovalView::linked(const QString& text) {
    Linked out;
    out.text = text;
    static const QRegularExpression detector(
        QStringLiteral("(?<url>\\b(?:https?|ftp)://[^\\s<>\"]+)"
                       "|(?<mail>\\b[A-Za-z0-9._%+-]+@[A-Za-z0-9-]+(?:\\.[A-Za-z0-9-]+)*\\.[A-Za-z]{2,}\\b)"
                       "|(?<www>\\bwww\\.[^\\s<>\"]+)"
                       "|(?<domain>\\b[A-Za-z0-9-]+(?:\\.[A-Za-z0-9-]+)*\\.(?:com|org|net|io|dev|app|edu|gov|co|me|info|de|uk|fr|eu)\\b(?:/[^\\s<>\"]*)?)"),
        QRegularExpression::CaseInsensitiveOption);
    auto it = detector.globalMatch(text);
    while (it.hasNext()) {
        const auto m = it.next();
        Linked::Link link;
        link.start = m.capturedStart();
        link.length = trimTrailing(text, link.start, m.capturedLength());
        const QString found = text.mid(link.start, link.length);
        if (!m.captured("url").isEmpty()) link.url = QUrl(found);
        else if (!m.captured("mail").isEmpty()) link.url = QUrl(QStringLiteral("mailto:") + found);
        else link.url = QUrl(QStringLiteral("http://") + found);
        if (link.length > 0 && link.url.isValid()) out.links.push_back(link);
    }
    return out;
}

QString ApprovalView::Linked::html() const {
    QString out;
    qsizetype at = 0;
    auto plain = [](const QString& s) { return s.toHtmlEscaped().replace('\n', QStringLiteral("<br>")); };
    for (const auto& l : links) {
        out += plain(text.mid(at, l.start - at));
        out += QStringLiteral("<a href=\"") + l.url.toString(QUrl::FullyEncoded).toHtmlEscaped() +
               QStringLiteral("\" style=\"color: white;\">") + plain(text.mid(l.start, l.length)) + QStringLiteral("</a>");
        at = l.start + l.length;
    }
    out += plain(text.mid(at));
    return out;
}

ApprovalView::ApprovalView(Approvals& approvals, QWidget* parent)
    : QWidget(parent),
      m_approvals(approvals),
      m_body(new QWidget(this)),
      m_shield(new SymbolView("exclamationmark.shield.fill", design::orange(), m_body)),
      m_context(new QLabel(m_body)),
      m_more(new QLabel(m_body)),
      m_appRow(new QWidget(m_body)),
      m_appIcon(new QLabel(m_appRow)),
      m_appName(new QLabel(m_appRow)),
      m_recipient(new QLabel(m_appRow)),
      m_question(new QLabel(m_body)),
      m_messageBox(new Box(10, true, m_body)),
      m_message(new LineLimitedLabel(m_messageBox)),
      m_detailBox(new Box(8, false, m_body)),
      m_detail(new LineLimitedLabel(m_detailBox)),
      m_decline(new PlainButton(QStringLiteral("Don't allow"), m_body)),
      m_allow(new PlainButton(QString(), m_body)) {
    for (QLabel* l : {m_context, m_more, m_appName, m_recipient, m_question}) l->setTextFormat(Qt::PlainText);
    m_question->setWordWrap(true);
    m_message->setTextFormat(Qt::RichText);
    m_message->setMaxLines(12);
    m_message->setTextInteractionFlags(Qt::TextBrowserInteraction);
    m_message->setOpenExternalLinks(true);
    m_detail->setTextFormat(Qt::PlainText);
    m_detail->setMaxLines(6);
    m_detail->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_decline->setCapsule(std::nullopt, design::white(0.25));
    m_allow->setCapsule(design::accent(), std::nullopt);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_body);

    auto* column = new QVBoxLayout(m_body);
    auto* header = new QHBoxLayout;
    header->addWidget(m_shield);
    header->addWidget(m_context, 1);
    header->addWidget(m_more);
    column->addLayout(header);

    auto* appRow = new QHBoxLayout(m_appRow);
    appRow->setContentsMargins(0, 0, 0, 0);
    auto* names = new QVBoxLayout;
    names->setSpacing(1);
    names->addWidget(m_appName);
    names->addWidget(m_recipient);
    appRow->addWidget(m_appIcon);
    appRow->addLayout(names, 1);
    column->addWidget(m_appRow);
    column->addWidget(m_question);

    auto* messageLayout = new QVBoxLayout(m_messageBox);
    messageLayout->addWidget(m_message);
    column->addWidget(m_messageBox);
    auto* detailLayout = new QVBoxLayout(m_detailBox);
    detailLayout->addWidget(m_detail);
    column->addWidget(m_detailBox);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_decline);
    buttons->addWidget(m_allow);
    column->addLayout(buttons);

    connect(m_decline, &QAbstractButton::clicked, this, [this] { m_approvals.answer(false); });
    connect(m_allow, &QAbstractButton::clicked, this, [this] { m_approvals.answer(true); });
    // The cancel and default actions; they work only while the card is shown.
    auto* cancel = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(cancel, &QShortcut::activated, m_decline, &QAbstractButton::click);
    for (auto key : {Qt::Key_Return, Qt::Key_Enter}) {
        auto* ok = new QShortcut(QKeySequence(key), this);
        connect(ok, &QShortcut::activated, m_allow, &QAbstractButton::click);
    }
    connect(&m_approvals, &Approvals::queueChanged, this, &ApprovalView::refresh);
    applyStyle();
    refresh();
}

bool ApprovalView::isEmptyCard() const { return m_approvals.current() == nullptr; }

void ApprovalView::setScale(double scale) {
    m_scale = scale;
    applyStyle();
    refresh();
}

void ApprovalView::refresh() {
    const Approvals::Request* r = m_approvals.current();
    m_body->setVisible(r != nullptr);
    if (!r) {
        updateGeometry();
        return;
    }
    // Everything on the card is what the user allows: a direction override or an invisible
    // character that could dress it up (from the model, a window title or a desktop entry) is
    // written out, so that what "Run" or "Send" allows reads as it is; ordinary writing (emoji,
    // joiners inside words) reads as written. The detail, a command as often as not, is shown
    // character for character.
    using text::withVisibleDisguises;
    m_context->setText(withVisibleDisguises(r->context));
    const auto count = m_approvals.queue().size();
    m_more->setText(QStringLiteral("+") + QString::number(qulonglong(count) - 1) + QStringLiteral(" more"));
    m_more->setVisible(count >= 2);

    // A recipient without an app is not shown anywhere.
    m_appRow->setVisible(r->app.has_value());
    if (r->app) {
        const int side = design::px(30, m_scale);
        const auto found = AppLookup::find(*r->app);
        QPixmap icon;
        if (found && !found->icon.isNull()) icon = found->icon.pixmap(side, side);
        if (icon.isNull()) icon = genericAppIcon(side);
        m_appIcon->setPixmap(icon.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation));
        m_appIcon->setFixedSize(side, side);
        m_appName->setText(withVisibleDisguises(found ? found->name : *r->app));
        m_recipient->setVisible(r->recipient.has_value());
        if (r->recipient) m_recipient->setText(QStringLiteral("To ") + withVisibleDisguises(*r->recipient));
    }
    m_question->setText(withVisibleDisguises(r->question));
    m_messageBox->setVisible(r->message.has_value());
    if (r->message) m_message->setText(linked(withVisibleDisguises(*r->message)).html());
    m_detailBox->setVisible(!r->detail.isEmpty());
    m_detail->setText(text::withVisibleControls(r->detail));
    m_allow->setText(r->allow);
    m_allow->updateGeometry();
    updateGeometry();
}

void ApprovalView::applyStyle() {
    const double s = m_scale;
    auto px = [s](double v) { return design::px(v, s); };
    design::applyDarkPalette(this);
    auto* column = static_cast<QVBoxLayout*>(m_body->layout());
    column->setContentsMargins(px(22), px(10), px(22), px(16));
    column->setSpacing(px(10));
    static_cast<QHBoxLayout*>(column->itemAt(0)->layout())->setSpacing(px(7));
    m_appRow->layout()->setSpacing(px(10));
    static_cast<QHBoxLayout*>(column->itemAt(column->count() - 1)->layout())->setSpacing(px(10));

    m_shield->setSide(px(13));
    m_context->setFont(design::font(11, QFont::DemiBold, s));
    design::setTextColor(m_context, design::secondary());
    m_more->setFont(design::font(11, QFont::Normal, s));
    design::setTextColor(m_more, design::secondary());
    m_appName->setFont(design::font(13, QFont::DemiBold, s));
    design::setTextColor(m_appName, Qt::white);
    m_recipient->setFont(design::font(12, QFont::Normal, s));
    design::setTextColor(m_recipient, design::secondary());
    m_question->setFont(design::font(16, QFont::DemiBold, s));
    design::setTextColor(m_question, Qt::white);

    static_cast<Box*>(m_messageBox)->scale = s;
    m_messageBox->layout()->setContentsMargins(px(15), px(10), px(12), px(10));
    m_message->setFont(design::font(13, QFont::Normal, s));
    design::setTextColor(m_message, design::white(0.92));
    static_cast<Box*>(m_detailBox)->scale = s;
    m_detailBox->layout()->setContentsMargins(px(9), px(9), px(9), px(9));
    m_detail->setFont(design::monospaceFont(12, s));
    design::setTextColor(m_detail, design::white(0.85));

    m_decline->setLabelFont(design::font(13, QFont::Normal, s));
    m_decline->setColor(Qt::white);
    m_decline->setPadding(px(12), px(6));
    m_allow->setLabelFont(design::font(13, QFont::DemiBold, s));
    m_allow->setColor(Qt::white);
    m_allow->setPadding(px(14), px(6));
    updateGeometry();
}

}  // namespace pellora
