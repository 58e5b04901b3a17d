#include "dashboard/DashboardView.h"

#include "dashboard/DashboardState.h"
#include "dashboard/NowPlaying.h"
#include "ui/Design.h"

#include <QPainter>

namespace pellora {

namespace {
constexpr double kHeight = 176;  // design points
}

DashboardView::DashboardView(DashboardState& model, NowPlaying& player, QWidget* parent)
    : QWidget(parent), m_model(model), m_player(player) {
    connect(&m_model, &DashboardState::libraryChanged, this, qOverload<>(&QWidget::update));
    connect(&m_player, &NowPlaying::trackChanged, this, qOverload<>(&QWidget::update));
}

void DashboardView::setScale(double scale) {
    m_scale = scale;
    updateGeometry();
    update();
}

int DashboardView::heightForWidth(int) const { return design::px(kHeight, m_scale); }

QSize DashboardView::sizeHint() const { return {design::px(720, m_scale), heightForWidth(0)}; }

void DashboardView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double s = m_scale;
    const QRectF area = QRectF(rect()).adjusted(22 * s, 6 * s, -22 * s, -16 * s);
    auto box = [&](const QRectF& r, const QString& title, const QString& note) {
        p.setPen(QPen(design::white(0.08), 1));
        p.setBrush(design::white(0.05));
        p.drawRoundedRect(r, 12 * s, 12 * s);
        p.setPen(design::secondary());
        p.setFont(design::font(11, QFont::DemiBold, s));
        p.drawText(r.adjusted(12 * s, 10 * s, -12 * s, 0), Qt::AlignLeft | Qt::AlignTop, title);
        p.setFont(design::font(12, QFont::Normal, s));
        p.drawText(r, Qt::AlignCenter, note);
    };
    const double gap = 12 * s;
    const double deckWidth = 200 * s;
    box(QRectF(area.left(), area.top(), deckWidth, area.height()), QStringLiteral("Now playing"),
        m_player.track() ? m_player.track()->title : QStringLiteral("Nothing playing"));
    const QRectF rest(area.left() + deckWidth + gap, area.top(), area.width() - deckWidth - gap, area.height());
    if (m_model.library()) {
        box(rest, QStringLiteral("Library"), QStringLiteral("No records yet"));
    } else {
        const double half = (rest.width() - gap) / 2;
        box(QRectF(rest.left(), rest.top(), half, rest.height()), QStringLiteral("To-do"), QStringLiteral("Nothing to do"));
        box(QRectF(rest.left() + half + gap, rest.top(), half, rest.height()), QStringLiteral("Shelf"),
            QStringLiteral("Drop files here"));
    }
}

}  // namespace pellora
