/*
 * Paints the wheel from its model: a ring of slices around a centre disc, or a list of rows under
 * a header. The model's signals start one of two animations or ask for a repaint, and paintEvent()
 * reads the animations' current values, so nothing about a frame is stored between paints. One
 * animation grows the content in when the wheel is shown; the other moves the highlight from the
 * previous slot to the selected one through highlight(). Sizes and angles come from wheel_metrics,
 * which the trigger also uses to find the slot under the pointer, so the painting has to keep to
 * them.
 */
#include "wheels/WheelView.h"

#include "ui/Design.h"
#include "wheels/WheelMetrics.h"
#include "wheels/WheelSymbols.h"

#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace pellora {

namespace {

namespace m = wheel_metrics;

// The ultra-thin material's stand-in: no blur here, a dim translucent grey.
QColor material() { return QColor(44, 44, 50, 150); }

// Blends each channel, alpha included: 10 and 20 at t = 0.5 give 15. `t` isn't clamped;
// highlight() keeps it between 0 and 1.
QColor mix(const QColor& a, const QColor& b, double t) {
    const auto lerp = [t](double x, double y) { return int(std::lround(x + (y - x) * t)); };
    return QColor(lerp(a.red(), b.red()), lerp(a.green(), b.green()), lerp(a.blue(), b.blue()),
                  lerp(a.alpha(), b.alpha()));
}

// The lines of `text` wrapped at `width`; `fits` is false when a word is wider than the width.
QStringList wrap(const QString& text, const QFont& font, double width, bool* fits) {
    QTextLayout layout(text, font);
    QTextOption option(Qt::AlignHCenter);
    // Breaks inside a word that is too wide, so the number of lines alone doesn't show that a word
    // was split; the loop over the words below finds that out.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QStringList lines;
    *fits = true;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // The width has to be set before textStart() and textLength() are read, as this is what
        // lays the line out.
        line.setLineWidth(width);
        lines << text.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    const QFontMetricsF fm(font);
    for (const QString& w : text.split(u' ', Qt::SkipEmptyParts))
        if (fm.horizontalAdvance(w) > width) *fits = false;
    return lines;
}

// Draws a text in at most `maxLines` lines of `width`, each centred under `topCentre`, shrinking
// down to `minScale` of the font's size before cutting the last line. Returns the height used;
// without a painter it only measures.
double drawFitted(QPainter* p, const QString& text, QFont font, double width, int maxLines, double minScale,
                  const QPointF& topCentre, Qt::TextElideMode elide = Qt::ElideRight) {
    // Needs a font sized in pixels; for one sized in points pixelSize() is -1.
    const int base = font.pixelSize();
    QStringList lines;
    // Steps down by 5 % of the base size: 13 px with a minimum of 0.7 is tried at 13, 12, 12, 11,
    // 10, 10 and 9. A minimum of 1.0 makes a single pass with no shrinking. The max() holds the
    // size at the minimum should rounding errors in the steps take the scale just below it.
    for (double scale = 1.0;; scale -= 0.05) {
        font.setPixelSize(std::max(1, int(std::lround(base * std::max(scale, minScale)))));
        bool fits = true;
        lines = wrap(text, font, width, &fits);
        if ((fits && lines.size() <= maxLines) || scale <= minScale) break;
    }
    const QFontMetricsF fm(font);
    if (lines.size() > maxLines) {
        QStringList kept = lines.mid(0, maxLines);
        // All that is left over goes into the last line before it is cut: of five lines with room
        // for three, lines three to five are joined and elided.
        kept.last() = fm.elidedText(lines.mid(maxLines - 1).join(u' '), elide, width);
        lines = kept;
    } else if (!lines.isEmpty()) {
        lines.last() = fm.elidedText(lines.last(), elide, width);
    }
    // Measuring runs the same fitting as drawing, so a caller that passes the same arguments twice
    // gets the height the text will really take.
    if (!p) return fm.height() * lines.size();
    p->setFont(font);
    double y = topCentre.y();
    for (const QString& line : lines) {
        p->drawText(QRectF(topCentre.x() - width / 2, y, width, fm.height()), Qt::AlignHCenter | Qt::AlignTop, line);
        y += fm.height();
    }
    return y - topCentre.y();
}

}  // namespace

WheelView::WheelView(WheelModel& model, QWidget* parent) : QWidget(parent), m_model(model) {
    setAttribute(Qt::WA_TranslucentBackground);
    setAccessibleName(QStringLiteral("Wheel"));
    m_appear.setDuration(kAppearMs);
    m_appear.setStartValue(0.0);
    m_appear.setEndValue(1.0);
    m_appear.setEasingCurve(QEasingCurve::OutBack);  // a spring that settles with a little overshoot
    m_move.setDuration(kHighlightMs);
    m_move.setStartValue(0.0);
    m_move.setEndValue(1.0);
    m_move.setEasingCurve(QEasingCurve::OutCubic);
    // The animations do nothing but ask for repaints; their values are read while painting.
    connect(&m_appear, &QVariantAnimation::valueChanged, this, [this] { update(); });
    connect(&m_move, &QVariantAnimation::valueChanged, this, [this] { update(); });
    connect(&m_model, &WheelModel::changed, this, &WheelView::modelChanged);
    connect(&m_model, &WheelModel::selectedChanged, this, &WheelView::selectionChanged);
    // The content grows in when shown; a hidden panel is gone at once, with nothing to animate.
    connect(&m_model, &WheelModel::shownChanged, this, [this] {
        // Stopped first because start() has no effect on a running animation; a wheel shown again
        // mid-way has to grow from the start.
        m_appear.stop();
        if (m_model.shown()) m_appear.start();
        update();
    });
    // The page the model already holds sent no signal to this view, so its description is set
    // here.
    modelChanged();
}

// Jumps to the final picture: with both animations stopped, the content is drawn at full size if
// shown, and the selected slot is fully highlighted with no other one fading out.
void WheelView::settle() {
    m_appear.stop();
    m_move.stop();
    m_previous.reset();
    m_last = m_model.selected();
    update();
}

void WheelView::modelChanged() {
    const WheelPage* page = m_model.currentPage();
    setAccessibleDescription(page ? page->title : QString());
    update();
}

void WheelView::selectionChanged() {
    // m_last still holds the selection before this change, which is the slot that has to fade out;
    // the order of these two lines matters.
    m_previous = m_last;
    m_last = m_model.selected();
    m_move.stop();
    m_move.start();
    const auto slotList = m_model.slotList();
    const auto sel = m_model.selected();
    const WheelPage* page = m_model.currentPage();
    QString description = page ? page->title : QString();
    // The range is checked because the slots may have changed since the index was chosen. The
    // description then reads as the page's title, a colon and the slot's title.
    if (sel && *sel >= 0 && *sel < int(slotList.size())) description += QStringLiteral(": ") + slotList[*sel].title;
    setAccessibleDescription(description);
    update();
}

// How strongly slot `i` is highlighted, from 0 to 1. Going from slot 2 to slot 5, at t = 0.25 slot
// 5 has 0.25 and slot 2 has 0.75. With nothing selected, an empty optional equals no index, so
// just the fading slot has a value.
double WheelView::highlight(int i) const {
    const bool running = m_move.state() == QAbstractAnimation::Running;
    const double t = running ? m_move.currentValue().toDouble() : 1.0;
    if (m_model.selected() == i) return t;
    if (running && m_previous == i) return 1.0 - t;
    return 0.0;
}

QString WheelView::hint(const WheelModel& model) {
    QStringList parts;
    const auto& pages = model.pages();
    if (pages.size() >= 2) {
        // Names the page that the key leads to, wrapping as the trigger's nextPage() does: from
        // the last of three pages it is page 0.
        const auto next = std::size_t(model.page() + 1) % pages.size();
        parts << QStringLiteral("Alt+` ") + pages[next].title;
    }
    if (model.isList() && model.query().isEmpty()) parts << QStringLiteral("type to search");
    return parts.join(QStringLiteral("  \u00b7  "));
}

void WheelView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // Once the animation has stopped, the model alone decides between fully there and not drawn at
    // all.
    const double appear = m_appear.state() == QAbstractAnimation::Running ? m_appear.currentValue().toDouble()
                                                                          : (m_model.shown() ? 1.0 : 0.0);
    if (appear <= 0) return;
    // The easing overshoots past 1, which opacity can't follow. The scale below isn't clamped and
    // shows it: 0.5 gives 0.85, 1 gives 1, and 1.1 would give 1.03.
    p.setOpacity(std::clamp(appear, 0.0, 1.0));
    const double scale = 0.7 + 0.3 * appear;
    const auto slotList = m_model.slotList();
    const bool list = m_model.isList();
    // The point that stays put while the content grows: the middle of the top edge for a list, the
    // centre for a ring.
    const QPointF anchor = list ? QPointF(width() / 2.0, 0) : QPointF(width() / 2.0, height() / 2.0);
    p.translate(anchor);
    p.scale(scale, scale);
    p.translate(-anchor);
    if (list) paintList(p, slotList);
    else paintRing(p, slotList);
}

void WheelView::paintRing(QPainter& p, const std::vector<WheelSlot>& slotList) {
    const QPointF c(width() / 2.0, height() / 2.0);
    const QRectF box(c.x() - m::ringSide / 2, c.y() - m::ringSide / 2, m::ringSide, m::ringSide);
    const int n = int(slotList.size());
    const double span = m::span(n), gap = m::gapFor(n);

    // The background disc, masked to the annulus.
    QPainterPath annulus = WheelSlice{0, 360, m::ringInner, m::ringOuter}.path(box);
    // Two circles in one path: odd-even filling makes the inner one a hole.
    annulus.setFillRule(Qt::OddEvenFill);
    // The clip is for the background only; the restore below lifts it before the slices and the
    // centre are drawn.
    p.save();
    p.setClipPath(annulus);
    const QRectF disc(c.x() - m::ringBackground / 2, c.y() - m::ringBackground / 2, m::ringBackground,
                      m::ringBackground);
    p.setPen(Qt::NoPen);
    p.setBrush(material());
    p.drawEllipse(disc);
    p.setBrush(QColor(0, 0, 0, int(0.35 * 255)));
    p.drawEllipse(disc);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(design::white(0.12), 1));
    // Half a pixel inwards, so the one pixel wide outline lies inside the disc.
    p.drawEllipse(disc.adjusted(0.5, 0.5, -0.5, -0.5));
    p.restore();

    for (int i = 0; i < n; ++i) {
        const double h = highlight(i);
        // Degrees clockwise from the top, where slice 0 is centred.
        const double mid = i * span;
        // The gap comes off both sides of a slice, so neighbours are two gaps apart: with a span
        // of 90 and a gap of 2, slice 0 runs from -43 to 43 and slice 1 from 47 to 133.
        QPainterPath sector = WheelSlice{mid - span / 2 + gap, mid + span / 2 - gap, m::sliceInner, m::sliceOuter}.path(box);
        sector.setFillRule(Qt::OddEvenFill);
        p.fillPath(sector, mix(design::white(0.06), QColor(10, 132, 255, int(0.85 * 255)), h));
        const double rad = mid * M_PI / 180.0;
        // Sine for x and minus cosine for y, because the angle starts at the top and y grows
        // downwards: at 90 degrees the look sits straight to the right of the centre.
        const QPointF at(c.x() + m::lookRadius * std::sin(rad), c.y() - m::lookRadius * std::cos(rad));
        p.save();
        // Multiplied by the painter's own opacity, which carries the fade-in. A dimmed slot goes
        // from 0.4 to full as the highlight reaches it.
        p.setOpacity(p.opacity() * (slotList[i].dimmed ? 0.4 + 0.6 * h : 1.0));
        paintLook(p, slotList[i], at, h);
        p.restore();
    }
    paintCentre(p, c, slotList);
}

// Shows the selected slot's title, else the page's header, else, when there are no slots, the
// invitation to add apps.
void WheelView::paintCentre(QPainter& p, const QPointF& c, const std::vector<WheelSlot>& slotList) {
    const QRectF disc(c.x() - m::centreDisc / 2, c.y() - m::centreDisc / 2, m::centreDisc, m::centreDisc);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, int(0.7 * 255)));
    p.drawEllipse(disc);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(design::white(0.15), 1));
    p.drawEllipse(disc.adjusted(0.5, 0.5, -0.5, -0.5));

    const auto sel = m_model.selected();
    const QRectF inner = disc.adjusted(8, 8, -8, -8);
    p.setPen(Qt::white);
    if (sel && *sel >= 0 && *sel < int(slotList.size())) {
        const QString& title = slotList[*sel].title;
        const QFont f = design::font(11, QFont::DemiBold, 1);
        // Measured first to centre the text vertically; both calls need the same font, width and
        // limits, or the text sits off centre.
        const double h = drawFitted(nullptr, title, f, inner.width(), 3, 0.7, QPointF());
        drawFitted(&p, title, f, inner.width(), 3, 0.7, QPointF(inner.center().x(), inner.center().y() - h / 2));
    } else if (!slotList.empty()) {
        paintHeader(p, inner);
    } else {
        const QFont f = design::font(10, QFont::DemiBold, 1);
        const QString text = QStringLiteral("Add apps in Preferences");
        const double h = drawFitted(nullptr, text, f, inner.width(), 3, 0.7, QPointF());
        drawFitted(&p, text, f, inner.width(), 3, 0.7,
                   QPointF(inner.center().x(), inner.center().y() - h / 2));
    }
}

// Draws the title, then the query or the subject, then the hint, as one block centred in `box`.
// The heights are added up before anything is drawn, so a line added below has to be counted here
// too.
void WheelView::paintHeader(QPainter& p, const QRectF& box) {
    const WheelPage* page = m_model.currentPage();
    const QFont titleFont = design::font(13, QFont::DemiBold, 1);
    const QFont queryFont = design::font(10, QFont::DemiBold, 1);
    const QFont subjectFont = design::font(9, QFont::Normal, 1);
    const QFont hintFont = design::font(9, QFont::Medium, 1);
    const bool showQuery = m_model.isList() && !m_model.query().isEmpty();
    const bool showSubject = !showQuery && m_model.subject().has_value();
    // A list keeps the hint's line even when the hint is empty, as on a single page with a query
    // typed; the height of the block then doesn't depend on the hint's text.
    const bool showHint = m_model.pages().size() > 1 || m_model.isList();
    const double spacing = 2;
    double height = QFontMetricsF(titleFont).height();
    if (showQuery) height += spacing + QFontMetricsF(queryFont).height();
    if (showSubject) height += spacing + QFontMetricsF(subjectFont).height();
    if (showHint) height += spacing + QFontMetricsF(hintFont).height();

    double y = box.center().y() - height / 2;
    const double x = box.center().x();
    p.setPen(Qt::white);
    y += drawFitted(&p, page ? page->title : QString(), titleFont, box.width(), 1, 0.7, QPointF(x, y)) + spacing;
    if (showQuery) {
        const QFontMetricsF fm(queryFont);
        const double glyph = fm.height() * 0.9;
        // Cut on the left, so the end of the query, where the typing goes on, stays visible.
        const QString q = fm.elidedText(m_model.query(), Qt::ElideLeft, box.width() - glyph - 3);
        const double w = glyph + 3 + fm.horizontalAdvance(q);
        // Glyph, gap and text are centred as one: a glyph of 10 and a text of 47 make 60, starting
        // 30 left of the middle.
        const double left = x - w / 2;
        wheel_symbols::draw(p, QStringLiteral("magnifyingglass"), QRectF(left, y + (fm.height() - glyph) / 2, glyph, glyph),
                            design::accent());
        p.setPen(design::accent());
        p.setFont(queryFont);
        p.drawText(QRectF(left + glyph + 3, y, w, fm.height()), Qt::AlignLeft | Qt::AlignTop, q);
        y += fm.height() + spacing;
    } else if (showSubject) {
        p.setPen(design::white(0.6));
        // Not shrunk, but cut in the middle, which keeps the start of a file name and its
        // extension.
        y += drawFitted(&p, *m_model.subject(), subjectFont, box.width(), 1, 1.0, QPointF(x, y), Qt::ElideMiddle) + spacing;
    }
    if (showHint) {
        p.setPen(design::white(0.5));
        const QString h = hint(m_model);
        if (!h.isEmpty()) drawFitted(&p, h, hintFont, box.width(), 1, 1.0, QPointF(x, y));
    }
}

void WheelView::paintLook(QPainter& p, const WheelSlot& slot, const QPointF& at, double big) {
    if (const auto* apps = std::get_if<WheelSlot::Apps>(&slot.look)) {
        paintIcons(p, apps->icons, at, big);
        return;
    }
    // std::get throws for any other kind of look, so a new kind needs a branch here and in
    // paintList().
    const auto& symbol = std::get<WheelSlot::Symbol>(slot.look);
    const double side = 19 + 3 * big;
    const QFont label = design::font(10, QFont::DemiBold, 1);
    const double labelHeight = QFontMetricsF(label).height();
    // Symbol, a gap of 3 and label are centred on `at` together: with a side of 19 and a label 12
    // high, the block is 34 high, starts 17 above `at`, and the label starts 5 below it.
    const double top = at.y() - (side + 3 + labelHeight) / 2;
    wheel_symbols::draw(p, symbol.name, QRectF(at.x() - side / 2, top, side, side), Qt::white);
    p.setPen(Qt::white);
    drawFitted(&p, symbol.label, label, 60, 1, 0.7, QPointF(at.x(), top + side + 3));
}

// Draws up to three icons as an overlapping stack; with none it draws nothing.
void WheelView::paintIcons(QPainter& p, const std::vector<QIcon>& icons, const QPointF& at, double big) {
    const int k = std::min<int>(3, int(icons.size()));
    const double t = std::max(k - 1, 0);
    // More icons are drawn smaller: 40, 34 and 28 for one, two and three, each 6 larger when fully
    // highlighted.
    const double side = 40 + 6 * big - 6 * t;
    // Back to front: the last icon (upper right) behind, the first (lower left) in front.
    for (int i = k - 1; i >= 0; --i) {
        // Spreads the icons evenly around `at`: three lie at -12, 0 and 12 across and 3, 0 and -3
        // down, and a single one exactly on it.
        const QPointF c(at.x() + 12 * (i - t / 2), at.y() - 3 * (i - t / 2));
        const QRectF box(c.x() - side / 2, c.y() - side / 2, side, side);
        p.save();
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, int(0.35 * 255 * 0.4)));
        // A faint shadow, one pixel larger on each side and one lower, that sets an icon off from
        // the one behind it.
        p.drawRoundedRect(box.translated(0, 1).adjusted(-1, -1, 1, 1), side * 0.22, side * 0.22);
        p.restore();
        // Asked for in device pixels so the icon stays sharp on a scaled screen: a side of 40 at a
        // ratio of 1.5 needs 60. The empty source rectangle below stands for the whole pixmap.
        const int px = int(std::ceil(side * devicePixelRatioF()));
        p.drawPixmap(box, icons[std::size_t(i)].pixmap(QSize(px, px)), QRectF());
    }
}

void WheelView::paintList(QPainter& p, const std::vector<WheelSlot>& slotList) {
    const int n = int(slotList.size());
    // The height follows from the number of rows, as does the size the trigger asks for with
    // listSize().
    const QRectF panel(0, 0, m::listWidth, m::listHeight(n));
    QPainterPath shape;
    shape.addRoundedRect(panel.adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
    p.fillPath(shape, material());
    p.fillPath(shape, QColor(0, 0, 0, int(0.45 * 255)));
    p.strokePath(shape, QPen(design::white(0.12), 1));

    const QRectF content = panel.adjusted(m::listPadding, m::listPadding, -m::listPadding, -m::listPadding);
    paintHeader(p, QRectF(content.left(), content.top(), content.width(), m::listHeader));
    // Rows start right under the header and follow each other without gaps; the trigger looks up
    // the row with wheel_metrics::row(), so a shift here has to be made there too.
    double y = content.top() + m::listHeader;
    // A query that matches nothing leaves no rows; the message takes the place of the first one.
    if (n == 0) {
        p.setPen(design::white(0.6));
        const QFont f = design::font(12, QFont::Normal, 1);
        const QFontMetricsF fm(f);
        const QString line = QStringLiteral("No format matches \u201c") + m_model.query() + QStringLiteral("\u201d");
        p.setFont(f);
        p.drawText(QRectF(content.left(), y, content.width(), m::rowHeight), Qt::AlignCenter,
                   fm.elidedText(line, Qt::ElideMiddle, content.width()));
        return;
    }
    const QFont titleFont = design::font(13, QFont::Medium, 1);
    const QFontMetricsF fm(titleFont);
    for (int i = 0; i < n; ++i, y += m::rowHeight) {
        const double h = highlight(i);
        const QRectF row(content.left(), y, content.width(), m::rowHeight);
        p.save();
        if (h > 0) {
            QPainterPath r;
            r.addRoundedRect(row, 7, 7);
            // The highlight fades through its alpha: at h = 0.5 it is int(0.85 * 255 * 0.5) = 108.
            // It is drawn before the opacity is lowered, so a dimmed row doesn't weaken it.
            p.fillPath(r, QColor(10, 132, 255, int(0.85 * 255 * h)));
        }
        p.setOpacity(p.opacity() * (slotList[i].dimmed ? 0.45 + 0.55 * h : 1.0));
        const QRectF icon(row.left() + 10, row.top(), 20, row.height());
        if (const auto* apps = std::get_if<WheelSlot::Apps>(&slotList[i].look)) {
            // A row has room for the first icon only. Without any, the column stays blank and the
            // title still lines up with the others.
            if (!apps->icons.empty()) {
                const QRectF box(icon.center().x() - 9, icon.center().y() - 9, 18, 18);
                p.drawPixmap(box, apps->icons.front().pixmap(QSize(36, 36)), QRectF());
            }
        } else {
            const auto& symbol = std::get<WheelSlot::Symbol>(slotList[i].look);
            wheel_symbols::draw(p, symbol.name, QRectF(icon.center().x() - 7, icon.center().y() - 7, 14, 14), Qt::white);
        }
        p.setPen(Qt::white);
        p.setFont(titleFont);
        // Leaves 10 on both sides of the title: in a row from 0 to 300 the icon takes 10 to 30 and
        // the title 40 to 290.
        const QRectF text(icon.right() + 10, row.top(), row.right() - 10 - icon.right() - 10, row.height());
        p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter, fm.elidedText(slotList[i].title, Qt::ElideRight, text.width()));
        p.restore();
    }
}

}  // namespace pellora
