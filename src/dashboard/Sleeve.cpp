#include "dashboard/Sleeve.h"

#include "dashboard/ArtworkCache.h"
#include "dashboard/DashboardSymbols.h"
#include "dashboard/Favorites.h"
#include "dashboard/NowPlaying.h"
#include "dashboard/VinylRecord.h"
#include "ui/Design.h"

#include <QContextMenuEvent>
#include <QFontMetricsF>
#include <QLinearGradient>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace pellora {

namespace {
constexpr double kPeek = 16;
constexpr double kMinDrag = 4;
constexpr double kTitle = 9;
constexpr double kSubtitle = 8;

QString title(const FavoritePlaylist& r) { return r.name.isEmpty() ? r.value : r.name; }
bool hasSubtitle(const FavoritePlaylist& r) { return r.subtitle && !r.subtitle->isEmpty(); }

void removeRecord(const QUuid& id) {
    auto items = Favorites::shared().items();
    std::erase_if(items, [&](const FavoritePlaylist& r) { return r.id == id; });
    Favorites::shared().setItems(std::move(items));
}

QString placeholderSymbol(FavoritePlaylist::Source source) {
    switch (source) {
    case FavoritePlaylist::Source::appleMusic: return QStringLiteral("music.note");
    case FavoritePlaylist::Source::spotify: return QStringLiteral("music.note.list");
    case FavoritePlaylist::Source::link: return QStringLiteral("link");
    }
    return QStringLiteral("link");
}
}  // namespace

Sleeve::Sleeve(const FavoritePlaylist& record, QWidget* space, double scale, QWidget* parent)
    : QWidget(parent), m_record(record), m_space(space), m_scale(scale) {
    setFixedSize(sizeHint());
    setToolTip(QStringLiteral("Drag onto the turntable to play"));
    setAccessibleName(title(record));
    setAccessibleDescription(hasSubtitle(record) ? *record.subtitle : QString());
    m_slide.setDuration(300);
    m_slide.setEasingCurve(QEasingCurve::OutBack);
    connect(&m_slide, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_tucked = v.toDouble();
        update();
    });
}

void Sleeve::setRecord(const FavoritePlaylist& record) {
    if (m_record == record) return;
    const bool newCover = m_record.artwork != record.artwork;
    m_record = record;
    setFixedSize(sizeHint());
    setAccessibleName(title(record));
    setAccessibleDescription(hasSubtitle(record) ? *record.subtitle : QString());
    if (newCover) {
        m_art = QImage();
        m_coverAsked = false;  // asked again when next drawn
    }
    update();
}

QSize Sleeve::sizeHint() const {
    double h = kCover + 3 + 12;
    if (hasSubtitle(m_record)) h += 3 + 11;
    return {design::px(kCover + kPeek, m_scale), design::px(h, m_scale)};
}

void Sleeve::setLifted(bool lifted) {
    if (m_lifted == lifted) return;
    m_lifted = lifted;
    m_slide.stop();
    if (!isVisible()) {
        m_tucked = lifted ? 1 : 0;
        update();
        return;
    }
    m_slide.setStartValue(m_tucked);
    m_slide.setEndValue(lifted ? 1.0 : 0.0);
    m_slide.start();
}

QPointF Sleeve::inSpace(const QPointF& local) const {
    const QPointF p = m_space ? mapTo(m_space, local) : local;
    return p / m_scale;
}

void Sleeve::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return e->ignore();
    m_pressAt = e->position();
    m_dragging = false;
}

void Sleeve::mouseMoveEvent(QMouseEvent* e) {
    if (!m_pressAt) return;
    if (!m_dragging && QLineF(*m_pressAt, e->position()).length() < kMinDrag * m_scale) return;
    if (!m_dragging) {
        m_dragging = true;
        setCursor(Qt::ClosedHandCursor);
    }
    if (onDrag) onDrag(RecordDrag{m_record, m_art, inSpace(e->position())});
}

void Sleeve::mouseReleaseEvent(QMouseEvent* e) {
    m_pressAt.reset();
    if (!m_dragging) return;
    m_dragging = false;
    unsetCursor();
    const FavoritePlaylist record = m_record;
    const QPointF at = inSpace(e->position());
    if (onDrag) onDrag(std::nullopt);
    if (onDrop) onDrop(record, at);
}

void Sleeve::mouseDoubleClickEvent(QMouseEvent*) { play(); }

void Sleeve::play() const { NowPlaying::shared().play(m_record); }

void Sleeve::removeFromLibrary() const { removeRecord(m_record.id); }

void Sleeve::contextMenuEvent(QContextMenuEvent* e) {
    QMenu menu(this);
    const FavoritePlaylist record = m_record;
    // The sleeve is rebuilt once the library changes: the actions hold copies, not the sleeve.
    menu.addAction(QStringLiteral("Play"), &NowPlaying::shared(), [record] { NowPlaying::shared().play(record); });
    menu.addAction(QStringLiteral("Remove from library"), &Favorites::shared(), [id = record.id] { removeRecord(id); });
    menu.exec(e->globalPos());
}

void Sleeve::paintEvent(QPaintEvent*) {
    // The cover is asked for when the sleeve is first drawn: only sleeves scrolled into view
    // download theirs.
    if (!m_coverAsked) {
        m_coverAsked = true;
        artwork_cache::image(m_record.artwork, this, [this](QImage image) {
            m_art = std::move(image);
            update();
        });
    }
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const double s = m_scale;
    const double disc = kCover - 4;
    // The vinyl: out beside the sleeve at rest, tucked in and faded while lifted.
    const double offset = kPeek * (1 - m_tucked);
    p.save();
    p.setOpacity(std::clamp(1 - m_tucked, 0.0, 1.0));
    VinylRecord{m_art, disc, 0.38, false}.paint(p, QPointF((offset + kCover / 2) * s, kCover / 2 * s), s);
    p.restore();

    const QRectF face(0, 0, kCover * s, kCover * s);
    QPainterPath clip;
    clip.addRoundedRect(face, 4 * s, 4 * s);
    // A soft shadow two points to the right.
    for (int i = 3; i >= 1; --i) {
        QPainterPath shadow;
        shadow.addRoundedRect(face.translated(2 * s, 0).adjusted(-i * s, -i * s, i * s, i * s), (4 + i) * s, (4 + i) * s);
        p.fillPath(shadow, QColor(0, 0, 0, int(0.5 * 255 / 4)));
    }
    p.save();
    p.setClipPath(clip);
    if (!m_art.isNull()) {
        const QSizeF fitted = QSizeF(m_art.size()).scaled(face.size(), Qt::KeepAspectRatioByExpanding);
        QRectF target(QPointF(), fitted);
        target.moveCenter(face.center());
        p.drawImage(target, m_art);
    } else {
        QLinearGradient g(face.topLeft(), face.bottomRight());
        g.setColorAt(0, QColor::fromRgbF(0.24f, 0.24f, 0.24f));
        g.setColorAt(1, QColor::fromRgbF(0.14f, 0.14f, 0.14f));
        p.fillRect(face, g);
        const double sym = 18 * s;
        dashboard_symbols::draw(p, placeholderSymbol(m_record.source),
                                QRectF(face.center().x() - sym / 2, face.center().y() - sym / 2, sym, sym), design::secondary());
    }
    p.restore();

    const double w = width();
    double y = (kCover + 3) * s;
    QFont tf = design::font(kTitle, QFont::Medium, s);
    p.setFont(tf);
    p.setPen(Qt::white);
    p.drawText(QRectF(0, y, w, 12 * s), Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetricsF(tf).elidedText(title(m_record), Qt::ElideRight, w));
    if (hasSubtitle(m_record)) {
        y += (12 + 3) * s;
        QFont sf = design::font(kSubtitle, QFont::Normal, s);
        p.setFont(sf);
        p.setPen(design::secondary());
        p.drawText(QRectF(0, y, w, 11 * s), Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetricsF(sf).elidedText(*m_record.subtitle, Qt::ElideRight, w));
    }
}

}  // namespace pellora
