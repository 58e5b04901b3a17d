#pragma once

#include "core/Scheduler.h"

#include <QTimer>
#include <QWidget>

#include <optional>

namespace pellora {

class LineLimitedLabel;
class NowPlaying;
class DashboardButton;
struct Track;

// Under the turntable: the playing position as a thin bar (no time labels), previous,
// play/pause and next, and the player's one-line status. The position is extrapolated from the
// last poll, so the bar moves between polls; it redraws twice a second while a track plays.
// Sizes in design points at the notch-size scale; as wide as its column.
class Transport : public QWidget {
    Q_OBJECT
public:
    explicit Transport(NowPlaying& player, QWidget* parent = nullptr);

    void setScale(double scale);

    // Seconds into the track at `now`: the polled position plus the time since the poll while it
    // plays, never past the duration.
    static double progress(const Track& track, Scheduler::TimePoint polledAt, Scheduler::TimePoint now);
    // The status line: the player's message, else the hint for a track that can't be controlled.
    static std::optional<QString> messageText(const NowPlaying& player);

    bool showsProgress() const;
    bool refreshing() const { return m_tick.isActive(); }
    DashboardButton* previousButton() const { return m_previous; }
    DashboardButton* playButton() const { return m_play; }
    DashboardButton* nextButton() const { return m_next; }
    LineLimitedLabel* messageLabel() const { return m_message; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void showEvent(QShowEvent*) override;
    void hideEvent(QHideEvent*) override;

private:
    void refresh();
    void layoutParts();
    void updateBar();
    double barHeight() const;

    NowPlaying& m_player;
    double m_scale = 1;
    DashboardButton* m_previous;
    DashboardButton* m_play;
    DashboardButton* m_next;
    LineLimitedLabel* m_message;
    QTimer m_tick;  // drawing only
};

}  // namespace pellora
