/*
 * Builds the widgets of a grouped settings form and paints them in the colours of the palette.
 * Callers make rows with row, labeledRow or switchRow, which fix the padding, and hand them to a
 * section, whose box stacks them in a vertical layout. Painting reads that layout back: the
 * separators are placed by the geometry it gave the rows, so a row only takes part once it has
 * been added. Box, separators and switches look up the palette at each paint, while setTint works
 * out a label's colour once and stores it in the label.
 */
#include "preferences/FormParts.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace pellora::form {

namespace {

// Also the left inset of the separators, so that a line starts where the row's content does;
// headers and footers use half of it.
constexpr int kRowPaddingH = 12;
constexpr int kRowPaddingV = 7;
constexpr double kBoxRadius = 8;

bool isDark(const QWidget& w) { return w.palette().color(QPalette::Window).lightnessF() < 0.5; }

// Blends channel by channel: t = 0 gives a, t = 1 gives b. Alpha is not carried over, so the
// result is opaque. Black text on a white window at 0.45 gives 0.45 in each channel, a middle
// grey.
QColor mix(const QColor& a, const QColor& b, double t) {
    return QColor::fromRgbF(a.redF() * (1 - t) + b.redF() * t, a.greenF() * (1 - t) + b.greenF() * t,
                            a.blueF() * (1 - t) + b.blueF() * t);
}

}  // namespace

// Secondary and accent come from the palette itself; red and orange are fixed pairs, the lighter
// one for dark windows.
QColor color(const QWidget& w, Tint tint) {
    const bool dark = isDark(w);
    switch (tint) {
    case Tint::secondary:
        return mix(w.palette().color(QPalette::WindowText), w.palette().color(QPalette::Window), 0.45);
    case Tint::red: return dark ? QColor(255, 105, 97) : QColor(200, 30, 30);
    case Tint::orange: return dark ? QColor(255, 159, 10) : QColor(184, 94, 0);
    case Tint::accent: return w.palette().color(QPalette::Highlight);
    }
    // Each enumerator returns above, so this serves only a value outside the enum.
    return w.palette().color(QPalette::WindowText);
}

QFont captionFont() {
    QFont f = QApplication::font();
    f.setPointSizeF(f.pointSizeF() * 0.85);
    return f;
}

QFont headlineFont() {
    QFont f = QApplication::font();
    f.setWeight(QFont::DemiBold);
    return f;
}

QLabel* label(const QString& text, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    // The default format guesses from the text, and anything that looks like markup would be
    // rendered as such.
    l->setTextFormat(Qt::PlainText);
    return l;
}

// The colour is worked out from the widget's present palette. For secondary that includes its own
// WindowText, so a second call on the same widget fades the text further.
void setTint(QWidget* w, Tint tint) {
    QPalette p = w->palette();
    const QColor c = color(*w, tint);
    // The disabled group is left alone, so a disabled label still turns grey.
    for (auto group : {QPalette::Active, QPalette::Inactive}) p.setColor(group, QPalette::WindowText, c);
    w->setPalette(p);
}

QLabel* caption(const QString& text, Tint tint, QWidget* parent) {
    auto* l = label(text, parent);
    l->setFont(captionFont());
    l->setWordWrap(true);
    setTint(l, tint);
    return l;
}

// Without margins or spacing the rows touch, which leaves the distance between them to their own
// padding and lets a separator sit right on the boundary.
RowStack::RowStack(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
}

// The cast holds because the constructor installs a QVBoxLayout; the layout must not be exchanged
// for another kind.
QVBoxLayout* RowStack::rows() const { return static_cast<QVBoxLayout*>(layout()); }

void RowStack::addRow(QWidget* row) { rows()->addWidget(row); }

void RowStack::paintEvent(QPaintEvent*) {
    QPainter p(this);
    QColor line = palette().color(QPalette::WindowText);
    line.setAlphaF(0.12);
    p.setPen(QPen(line, 1));
    const QWidget* previous = nullptr;
    // Only a visible row becomes `previous`, so hidden ones leave no double line: with A, a hidden
    // B and C, one line is drawn, above C.
    for (int i = 0; i < layout()->count(); ++i) {
        QWidget* w = layout()->itemAt(i)->widget();
        if (!w || w->isHidden()) continue;
        if (previous) {
            // The middle of the pixel row just above the widget: a row whose top is 40 gets its
            // line at 39.5.
            const double y = w->geometry().top() - 0.5;
            p.drawLine(QPointF(kRowPaddingH, y), QPointF(width(), y));
        }
        previous = w;
    }
}

// The inner block ends the first painter before the base class opens its own, as a widget can't
// have two active at once. The box goes first, or its fill would cover the separators.
void FormBox::paintEvent(QPaintEvent* e) {
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor border = palette().color(QPalette::WindowText);
        border.setAlphaF(0.14);
        p.setPen(QPen(border, 1));
        p.setBrush(palette().color(QPalette::Base));
        // Half a pixel inwards puts the one-pixel border on whole pixels inside the widget instead
        // of being cut at its edge.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kBoxRadius, kBoxRadius);
    }
    RowStack::paintEvent(e);
}

FormSection::FormSection(const QString& header, QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    if (!header.isEmpty()) {
        auto* h = label(header, this);
        h->setFont(headlineFont());
        h->setContentsMargins(kRowPaddingH / 2, 0, 0, 0);
        layout->addWidget(h);
    }
    m_box = new FormBox(this);
    layout->addWidget(m_box);
    m_footer = caption(QString(), Tint::secondary, this);
    m_footer->setContentsMargins(kRowPaddingH / 2, 0, kRowPaddingH / 2, 0);
    m_footer->hide();
    layout->addWidget(m_footer);
}

// An empty list hides the label, so that it takes no space under the box.
void FormSection::setFooter(const QStringList& paragraphs) {
    m_footer->setText(paragraphs.join(QStringLiteral("\n\n")));
    m_footer->setVisible(!paragraphs.isEmpty());
}

// The widget may be made without a parent; adding it to a section's layout gives it one. `layout`
// may be null when the caller doesn't need it.
QWidget* row(QBoxLayout** layout, QWidget* parent) {
    auto* w = new QWidget(parent);
    auto* h = new QHBoxLayout(w);
    h->setContentsMargins(kRowPaddingH, kRowPaddingV, kRowPaddingH, kRowPaddingV);
    h->setSpacing(8);
    if (layout) *layout = h;
    return w;
}

QWidget* labeledRow(const QString& text, const QList<QWidget*>& content) {
    QBoxLayout* h = nullptr;
    QWidget* w = row(&h);
    h->addWidget(label(text, w));
    h->addStretch(1);
    for (QWidget* c : content) {
        h->addWidget(c);
        // The text names the content only when there is a single widget without a name; several
        // would all be announced alike.
        if (c->accessibleName().isEmpty() && content.size() == 1) c->setAccessibleName(text);
    }
    return w;
}

QWidget* labeledRow(const QString& text, QWidget* content) { return labeledRow(text, QList<QWidget*>{content}); }

ToggleSwitch::ToggleSwitch(const QString& accessibleName, QWidget* parent) : QAbstractButton(parent) {
    setCheckable(true);
    setAccessibleName(accessibleName);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
}

QSize ToggleSwitch::sizeHint() const { return {38, 22}; }

// At the hinted 38 by 22 the track is 36 by 18 and the knob 14 wide, its left edge at 3 when off
// and at 21 when on.
void ToggleSwitch::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF track = QRectF(rect()).adjusted(1, 2, -1, -2);
    const double r = track.height() / 2;
    QColor fill = isChecked() ? palette().color(QPalette::Highlight) : palette().color(QPalette::WindowText);
    if (!isChecked()) fill.setAlphaF(0.22);
    // Scales the alpha already chosen, so on and off stay distinct while disabled: 0.45 against
    // about 0.1.
    if (!isEnabled()) fill.setAlphaF(fill.alphaF() * 0.45);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(track, r, r);
    const double d = track.height() - 4;
    const double x = isChecked() ? track.right() - 2 - d : track.left() + 2;
    QColor knob = Qt::white;
    if (!isEnabled()) knob.setAlphaF(0.8);
    p.setBrush(knob);
    p.setPen(QPen(QColor(0, 0, 0, 40), 0.5));
    p.drawEllipse(QRectF(x, track.top() + 2, d, d));
    if (hasFocus()) {
        QColor ring = palette().color(QPalette::Highlight);
        ring.setAlphaF(0.5);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(ring, 2));
        p.drawRoundedRect(track.adjusted(-1, -1, 1, 1), r + 1, r + 1);
    }
}

QWidget* switchRow(const QString& text, bool on, ToggleSwitch** toggle) {
    QBoxLayout* h = nullptr;
    QWidget* w = row(&h);
    auto* l = label(text, w);
    l->setWordWrap(true);
    h->addWidget(l, 1);
    auto* s = new ToggleSwitch(text, w);
    // Set before the caller gets the switch, so its handlers don't hear of the initial state.
    s->setChecked(on);
    l->setBuddy(s);
    h->addWidget(s, 0, Qt::AlignVCenter);
    if (toggle) *toggle = s;
    return w;
}

void explainUnavailable(std::initializer_list<ToggleSwitch*> toggles, const QString& reason, FormSection& section) {
    for (ToggleSwitch* toggle : toggles) {
        // Turning the switch off would emit toggled, and a handler that stores the state would
        // then overwrite the user's setting.
        const QSignalBlocker quiet(toggle);
        toggle->setChecked(false);
        toggle->setEnabled(false);
        toggle->setToolTip(reason);
        toggle->setAccessibleDescription(reason);
    }
    QBoxLayout* h = nullptr;
    QWidget* note = row(&h);
    auto* why = new QLabel(reason, note);
    why->setWordWrap(true);
    // Disabled only to get the palette's grey.
    why->setEnabled(false);
    h->addWidget(why, 1);
    section.addRow(note);
}

}  // namespace pellora::form
