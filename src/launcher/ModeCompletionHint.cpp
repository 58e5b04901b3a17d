#include "launcher/ModeCompletionHint.h"

#include "assistant/AssistantMode.h"
#include "core/Text.h"
#include "ui/Design.h"
#include "ui/TextView.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace pellora {

ModeCompletionHint::ModeCompletionHint(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void ModeCompletionHint::setText(const QString& text) {
    if (m_text == text) return;
    m_text = text;
    update();
}

void ModeCompletionHint::setFont(double size, QFont::Weight weight, double scale) {
    m_size = size;
    m_weight = weight;
    m_scale = scale;
    update();
}

void ModeCompletionHint::setLeftInset(int px) {
    m_leftInset = px;
    update();
}

QString ModeCompletionHint::shownCompletion() const {
    auto c = assistant_mode::completion(m_text);
    return c ? text::trimmed(*c) : QString();
}

bool ModeCompletionHint::completeOnTab(const QKeyEvent& event, QWidget* window) {
    if (event.type() != QEvent::KeyPress || event.key() != Qt::Key_Tab) return false;
    if (event.modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    QWidget* view = text_view::focused(window);
    if (!view) return false;
    auto c = assistant_mode::completion(text_view::text(view));
    if (!c) return false;
    text_view::append(view, *c);
    return true;
}

void ModeCompletionHint::paintEvent(QPaintEvent*) {
    const QString tail = shownCompletion();
    if (tail.isEmpty()) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QFont f = design::font(m_size, m_weight, m_scale);
    const QFontMetricsF fm(f);
    p.setFont(f);
    // The typed part is drawn invisibly: only its width matters, so the tail starts where the
    // field's text ends.
    double x = m_leftInset + fm.horizontalAdvance(m_text);
    const double baseline = (height() - fm.height()) / 2 + fm.ascent();
    // The field's placeholder colour: light on the dark island, dark in a light window.
    const QColor secondary = palette().color(QPalette::PlaceholderText);
    QColor faint = secondary;
    faint.setAlphaF(faint.alphaF() * 0.7);
    p.setPen(faint);
    p.drawText(QPointF(x, baseline), tail);
    x += fm.horizontalAdvance(tail) + 8 * m_scale;

    const QFont capFont = design::font(std::max(m_size * 0.45, 10.0), QFont::Medium, m_scale);
    const QFontMetricsF cm(capFont);
    const QString cap = QStringLiteral("tab");
    const QRectF capRect(x, (height() - cm.height()) / 2 - 1 * m_scale, cm.horizontalAdvance(cap) + 10 * m_scale,
                         cm.height() + 2 * m_scale);
    QColor outline = secondary;
    outline.setAlphaF(outline.alphaF() * 0.5);
    p.setPen(QPen(outline, 1));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(capRect.adjusted(0.5, 0.5, -0.5, -0.5), 4 * m_scale, 4 * m_scale);
    p.setFont(capFont);
    p.setPen(secondary);
    p.drawText(capRect, Qt::AlignCenter, cap);
}

}  // namespace pellora
