#include "dashboard/Transport.h"

#include "dashboard/NowPlaying.h"
#include "dashboard/DashboardButton.h"
#include "ui/Design.h"
#include "ui/LineLimitedLabel.h"

#include <QPainter>

#include <algorithm>
#include <chrono>

namespace pellora {

namespace {
constexpr double kSpacing = 4;
constexpr double kBar = 4;
constexpr double kButton = 22;
constexpr double kButtonGap = 18;
}  // namespace

Transport::Transport(NowPlaying& player, QWidget* parent)
    : QWidget(parent),
      m_player(player),
      m_previous(new DashboardButton(QStringLiteral("backward.fill"), 13, {kButton, kButton}, this)),
      m_play(new DashboardButton(QStringLiteral("play.fill"), 18, {kButton, kButton}, this)),
      m_next(new DashboardButton(QStringLiteral("forward.fill"), 13, {kButton, kButton}, this)),
      m_message(new LineLimitedLabel(this)) {
    setAccessibleName(QStringLiteral("Transport"));
    m_previous->setAccessibleName(QStringLiteral("Previous track"));
    m_next->setAccessibleName(QStringLiteral("Next track"));
    m_message->setMaxLines(2);
    m_message->setWordWrap(true);
    m_message->setTextFormat(Qt::PlainText);
    m_message->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    design::setTextColor(m_message, design::secondary());
    connect(m_previous, &QAbstractButton::clicked, this, [this] { m_player.step(NowPlaying::TrackStep::previous); });
    connect(m_play, &QAbstractButton::clicked, this, [this] { m_player.playPause(); });
    connect(m_next, &QAbstractButton::clicked, this, [this] { m_player.step(NowPlaying::TrackStep::next); });
    connect(&m_player, &NowPlaying::trackChanged, this, &Transport::refresh);
    connect(&m_player, &NowPlaying::messageChanged, this, &Transport::refresh);
    connect(&m_player, &NowPlaying::polled, this, &Transport::updateBar);
    m_tick.setInterval(500);
    connect(&m_tick, &QTimer::timeout, this, &Transport::updateBar);
    setScale(1);
}

double Transport::progress(const Track& track, Scheduler::TimePoint polledAt, Scheduler::TimePoint now) {
    const double elapsed = track.playing ? std::chrono::duration<double>(now - polledAt).count() : 0;
    return std::min(track.duration, track.position + elapsed);
}

std::optional<QString> Transport::messageText(const NowPlaying& player) {
    if (player.message()) return player.message();
    const auto& track = player.track();
    // The players here all report their state and take the transport; a track that doesn't
    // names its application.
    if (track && !track->controllable)
        return QStringLiteral("Play state and controls aren't available for ") + track->app.name +
               QStringLiteral(" on this system");
    return std::nullopt;
}

bool Transport::showsProgress() const { return m_player.track() && m_player.track()->duration > 0; }

void Transport::setScale(double scale) {
    m_scale = scale;
    for (DashboardButton* b : {m_previous, m_play, m_next}) b->setScale(scale);
    m_message->setFont(design::font(9, QFont::Normal, scale));
    refresh();
}

void Transport::refresh() {
    const auto& track = m_player.track();
    m_play->setSymbol(track && track->playing ? QStringLiteral("pause.fill") : QStringLiteral("play.fill"));
    m_play->setAccessibleName(track && track->playing ? QStringLiteral("Pause") : QStringLiteral("Play"));
    const bool bright = track && track->controllable;
    for (DashboardButton* b : {m_previous, m_play, m_next}) {
        b->setEnabled(track.has_value());
        b->setOpacity(bright ? 1.0 : 0.35);
    }
    const auto text = messageText(m_player);
    m_message->setText(text.value_or(QString()));
    m_message->setVisible(text.has_value());
    if (isVisible() && track && track->playing && track->duration > 0) m_tick.start();
    else m_tick.stop();
    updateGeometry();
    layoutParts();
    update();
}

void Transport::updateBar() {
    // Only the bar moves: the buttons under the same widget stay as drawn.
    if (showsProgress()) update(0, 0, width(), int(std::ceil(barHeight())));
}

double Transport::barHeight() const { return showsProgress() ? kBar * m_scale : 0; }

int Transport::heightForWidth(int width) const {
    double h = barHeight() > 0 ? barHeight() + kSpacing * m_scale : 0;
    h += kButton * m_scale;
    if (!m_message->isHidden()) h += kSpacing * m_scale + m_message->heightForWidth(width);
    return int(std::ceil(h));
}

QSize Transport::sizeHint() const {
    const int w = design::px(150, m_scale);
    return {w, heightForWidth(w)};
}

void Transport::resizeEvent(QResizeEvent*) { layoutParts(); }

void Transport::showEvent(QShowEvent*) { refresh(); }
void Transport::hideEvent(QHideEvent*) { m_tick.stop(); }

void Transport::layoutParts() {
    double y = barHeight() > 0 ? barHeight() + kSpacing * m_scale : 0;
    const double b = kButton * m_scale, gap = kButtonGap * m_scale;
    double x = (width() - (3 * b + 2 * gap)) / 2;
    for (DashboardButton* button : {m_previous, m_play, m_next}) {
        button->move(int(std::lround(x)), int(std::lround(y)));
        x += b + gap;
    }
    y += b + kSpacing * m_scale;
    m_message->setGeometry(0, int(std::lround(y)), width(), m_message->heightForWidth(width()));
}

void Transport::paintEvent(QPaintEvent*) {
    if (!showsProgress()) return;
    const Track& track = *m_player.track();
    const double value = progress(track, m_player.polledAt(), Scheduler::current().now());
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double h = barHeight();
    const QRectF bar(0, 0, width(), h);
    p.setPen(Qt::NoPen);
    p.setBrush(design::white(0.16));
    p.drawRoundedRect(bar, h / 2, h / 2);
    const double fraction = std::clamp(value / track.duration, 0.0, 1.0);
    if (fraction > 0) {
        p.setBrush(design::white(0.8));
        p.drawRoundedRect(QRectF(0, 0, std::max(h, width() * fraction), h), h / 2, h / 2);
    }
}

}  // namespace pellora
