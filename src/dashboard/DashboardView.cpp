#include "dashboard/DashboardView.h"

#include "dashboard/DashboardState.h"
#include "dashboard/Favorites.h"
#include "dashboard/LibraryView.h"
#include "dashboard/Notes.h"
#include "dashboard/NotesView.h"
#include "dashboard/NowPlaying.h"
#include "dashboard/Phonograph.h"
#include "dashboard/Shelf.h"
#include "dashboard/ShelfView.h"
#include "dashboard/Transport.h"
#include "dashboard/VinylRecord.h"
#include "ui/Design.h"

#include <QEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace pellora {

namespace {
constexpr double kPadSide = 18;
constexpr double kPadTop = 8;
constexpr double kPadBottom = 16;
constexpr double kColumnGap = 16;
constexpr double kDeckWidth = 150;
constexpr double kShelfWidth = 210;
constexpr double kDeckGrace = 8;
constexpr double kNotesList = 112;
}  // namespace

// Over the whole row, taking no clicks: the dragged record under the pointer, shrinking a little
// over the turntable.
class DashboardView::DragOverlay : public QWidget {
public:
    explicit DragOverlay(DashboardView* owner) : QWidget(owner), m_owner(owner) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        // Shown only during a drag: the turning record beneath is then shown without repaints.
        hide();
        m_size.setDuration(250);
        m_size.setEasingCurve(QEasingCurve::OutBack);
        connect(&m_size, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
            m_drawn = v.toDouble();
            update();
        });
    }
    void follow() {
        const double wanted = m_owner->dragSize();
        if (!m_owner->drag()) {
            m_size.stop();
            m_drawn = wanted;
        } else if (wanted != m_target) {
            m_size.stop();
            m_size.setStartValue(m_drawn);
            m_size.setEndValue(wanted);
            m_size.start();
        }
        m_target = wanted;
        setVisible(m_owner->drag().has_value());
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const auto& drag = m_owner->drag();
        if (!drag) return;
        const double s = m_owner->m_scale;
        const QPointF centre = drag->point * s;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // A soft shadow, 4 points down.
        p.setPen(Qt::NoPen);
        for (int i = 4; i >= 1; --i) {
            const double r = (m_drawn / 2 + i * 2) * s;
            p.setBrush(QColor(0, 0, 0, int(0.6 * 255 / 5)));
            p.drawEllipse(centre + QPointF(0, 4 * s), r, r);
        }
        VinylRecord{drag->artwork, m_drawn, 0.38, false}.paint(p, centre, s);
    }

private:
    DashboardView* m_owner;
    QVariantAnimation m_size;
    double m_drawn = 72;
    double m_target = 72;
};

DashboardView::DashboardView(DashboardState& model, NowPlaying& player, QWidget* parent)
    : QWidget(parent),
      m_model(model),
      m_player(player),
      m_phonograph(new Phonograph(this)),
      m_transport(new Transport(player, this)),
      m_notes(new NotesView(Notes::shared(), kNotesList, this)),
      m_shelf(new ShelfView(Shelf::shared(), this)),
      m_library(new LibraryView(Favorites::shared(), this, this)),
      m_overlay(new DragOverlay(this)) {
    setAccessibleName(QStringLiteral("Dashboard"));
    m_phonograph->onToggle = [this] { m_player.playPause(); };
    m_library->onDrag = [this](std::optional<RecordDrag> drag) { setDrag(std::move(drag)); };
    m_library->onDrop = [this](const FavoritePlaylist& record, QPointF at) { drop(record, at); };
    connect(&m_model, &DashboardState::libraryChanged, this, &DashboardView::layoutParts);
    connect(&m_player, &NowPlaying::trackChanged, this, &DashboardView::follow);
    connect(&m_player, &NowPlaying::artworkChanged, this, &DashboardView::follow);
    follow();
    layoutParts();
}

void DashboardView::follow() {
    const auto& track = m_player.track();
    m_phonograph->setPlaying(track && track->playing);
    m_phonograph->setArtwork(m_player.artwork());
}

void DashboardView::setScale(double scale) {
    m_scale = scale;
    m_phonograph->setScale(scale);
    m_transport->setScale(scale);
    m_notes->setScale(scale);
    m_shelf->setScale(scale);
    m_library->setScale(scale);
    updateGeometry();
    layoutParts();
}

QRectF DashboardView::deck() const {
    const QRectF g = m_phonograph->geometry();
    return {g.topLeft() / m_scale, g.size() / m_scale};
}

void DashboardView::setDrag(std::optional<RecordDrag> drag) {
    m_drag = std::move(drag);
    m_phonograph->setHighlighted(overDeck());
    m_library->setDrag(m_drag);
    m_overlay->raise();
    m_overlay->follow();
}

bool DashboardView::overDeck() const {
    return m_drag && deck().adjusted(-kDeckGrace, -kDeckGrace, kDeckGrace, kDeckGrace).contains(m_drag->point);
}

void DashboardView::drop(const FavoritePlaylist& record, QPointF point) {
    if (deck().adjusted(-kDeckGrace, -kDeckGrace, kDeckGrace, kDeckGrace).contains(point)) m_player.play(record);
}

int DashboardView::heightForWidth(int) const {
    const double s = m_scale;
    const int deckWidth = design::px(kDeckWidth, s);
    const double deckColumn = m_phonograph->height() + 6 * s + m_transport->heightForWidth(deckWidth);
    double rest = 0;
    if (m_model.library()) {
        rest = m_library->sizeHint().height();
    } else {
        rest = std::max<double>(m_notes->sizeHint().height(), m_shelf->heightForWidth(design::px(kShelfWidth, s)));
    }
    return int(std::ceil(kPadTop * s + std::max(deckColumn, rest) + kPadBottom * s));
}

QSize DashboardView::sizeHint() const { return {design::px(720, m_scale), heightForWidth(0)}; }

bool DashboardView::event(QEvent* e) {
    // A part changed its size (a message line, a note): lay out again.
    if (e->type() == QEvent::LayoutRequest) layoutParts();
    return QWidget::event(e);
}

void DashboardView::resizeEvent(QResizeEvent*) { layoutParts(); }
// A hidden widget hears of its new size only when shown.
void DashboardView::showEvent(QShowEvent*) { layoutParts(); }

void DashboardView::layoutParts() {
    const double s = m_scale;
    const double left = kPadSide * s, top = kPadTop * s;
    const double deckWidth = kDeckWidth * s;
    m_phonograph->move(int(std::lround(left)), int(std::lround(top)));
    const double transportTop = top + m_phonograph->height() + 6 * s;
    m_transport->setGeometry(int(std::lround(left)), int(std::lround(transportTop)), int(std::lround(deckWidth)),
                             m_transport->heightForWidth(int(std::lround(deckWidth))));
    const double x = left + deckWidth + kColumnGap * s;
    const double right = width() - kPadSide * s;
    const double height = std::max(0.0, this->height() - top - kPadBottom * s);
    const bool library = m_model.library();
    m_library->setVisible(library);
    m_notes->setVisible(!library);
    m_shelf->setVisible(!library);
    if (library) {
        m_library->setGeometry(QRectF(x, top, right - x, height).toAlignedRect());
    } else {
        const double shelfWidth = kShelfWidth * s;
        const double notesWidth = std::max(0.0, right - x - kColumnGap * s - shelfWidth);
        m_notes->setGeometry(QRectF(x, top, notesWidth, height).toAlignedRect());
        m_shelf->setGeometry(QRectF(right - shelfWidth, top, shelfWidth, m_shelf->heightForWidth(0)).toAlignedRect());
    }
    m_overlay->setGeometry(rect());
    m_overlay->raise();
}

}  // namespace pellora
