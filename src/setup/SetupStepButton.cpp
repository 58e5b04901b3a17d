#include "setup/SetupStepButton.h"

#include "setup/SetupBlocks.h"
#include "setup/SetupSymbols.h"

#include <QFontMetrics>
#include <QPainter>

namespace pellora {

namespace {

constexpr int kPadH = 10;
constexpr int kPadV = 7;
constexpr int kBadge = 22;
constexpr int kBadgeSymbol = 16;
constexpr int kSpacing = 10;

}  // namespace

SetupStepButton::SetupStepButton(SetupStep step, QWidget* parent) : QAbstractButton(parent), m_step(step) {
    setText(stepTitle(step));
    setAccessibleName(stepTitle(step));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void SetupStepButton::setState(bool current, bool done) {
    if (m_current == current && m_done == done) return;
    m_current = current;
    m_done = done;
    QStringList state;
    if (current) state << QStringLiteral("current");
    state << (done ? QStringLiteral("done") : QStringLiteral("not done"));
    setAccessibleDescription(state.join(QStringLiteral(", ")));
    update();
}

QSize SetupStepButton::sizeHint() const {
    const QFontMetrics fm(setup_blocks::textFont(setup_blocks::kBody, QFont::DemiBold));
    return {kPadH * 2 + kBadge + kSpacing + fm.horizontalAdvance(text()), kPadV * 2 + std::max(kBadgeSymbol, fm.height())};
}

void SetupStepButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (m_current) {
        QColor fill = setup_blocks::accent(this);
        fill.setAlphaF(0.18);
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawRoundedRect(QRectF(rect()), 8, 8);
    } else if (hasFocus()) {
        p.setPen(QPen(setup_blocks::accent(this), 1));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    }
    const QRectF badge(kPadH + (kBadge - kBadgeSymbol) / 2.0, (height() - kBadgeSymbol) / 2.0, kBadgeSymbol, kBadgeSymbol);
    if (m_done) setup_symbols::draw(p, QStringLiteral("checkmark.circle.fill"), badge, setup_blocks::green());
    else
        setup_symbols::draw(p, stepSymbol(m_step), badge,
                            m_current ? setup_blocks::accent(this) : setup_blocks::secondary(this));
    p.setFont(setup_blocks::textFont(setup_blocks::kBody, m_current ? QFont::DemiBold : QFont::Normal));
    p.setPen(palette().color(QPalette::WindowText));
    const QRectF text(kPadH + kBadge + kSpacing, 0, width() - kPadH * 2 - kBadge - kSpacing, height());
    p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter, text.width() > 0 ? this->text() : QString());
}

}  // namespace pellora
