#pragma once

#include "dashboard/VinylRecord.h"

#include <QImage>
#include <QPixmap>
#include <QPointF>
#include <QSizeF>
#include <QVariantAnimation>
#include <QWidget>

#include <functional>
#include <optional>

namespace pellora {

// The dashboard's turntable: a wooden plinth, the playing track's record turning under a fixed
// sheen, and a tonearm that rests on the record while music plays and beside it otherwise. The
// arm can be dragged: set down on the record it starts playback, lifted off it pauses.
// Geometry in design points (150 × 128, a 112-point disc, the arm's pivot at (134, 16)), drawn
// at the notch-size scale.
class Phonograph : public QWidget {
    Q_OBJECT
public:
    static constexpr QSizeF kSize{150, 128};
    static constexpr double kDisc = 112;
    static constexpr double kLabel = 0.38;
    static constexpr QPointF kDiscCentre{8 + kDisc / 2, (kSize.height() - kDisc) / 2 + kDisc / 2};
    static constexpr QPointF kPivot{134, 16};

    explicit Phonograph(QWidget* parent = nullptr);

    void setScale(double scale);
    void setPlaying(bool playing);
    void setArtwork(const QImage& artwork);
    void setHighlighted(bool highlighted);
    bool playing() const { return m_playing; }
    bool highlighted() const { return m_highlighted; }

    // Called when a drag of the arm asks for playback to start or pause.
    std::function<void()> onToggle;

    // Degrees clockwise: 20 on the record while playing, 0 beside it.
    double restAngle() const { return m_playing ? 20 : 0; }
    std::optional<double> dragAngle() const { return m_dragAngle; }
    double armAngle() const { return m_dragAngle.value_or(restAngle()); }
    const SpinningRecord& record() const { return *m_spin; }

    // Whether a point (in the turntable's points) lies on the arm, thickened to 16 points.
    bool onArm(const QPointF& point) const;
    // The arm's drag in the turntable's points: each move, then the release.
    void armDragChanged(const QPointF& location);
    void armDragEnded();

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void showEvent(QShowEvent*) override;
    void hideEvent(QHideEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void leaveEvent(QEvent*) override;

private:
    class LabelSpot;
    friend class LabelSpot;
    struct DragStart {
        double pointer;
        double arm;
    };

    QPointF toPoints(const QPointF& px) const { return px / m_scale; }
    void settleArm(int durationMs, double overshoot);
    void describe();
    void paintStill(QPainter& p) const;
    static void paintSheen(QPainter& p, const QPointF& centre);
    QPixmap layer(const std::function<void(QPainter&)>& draw) const;
    void makeLayers();
    // The label's square as it shows at `angle`: the still disc, the turned label, the sheen.
    void paintTurning(QPainter& p, double angle) const;
    void paintLabelSpot(QWidget& spot);
    // Where the headshell reaches over the label's square while the arm rests on the record.
    void paintHeadshellCorner(QPainter& p) const;
    // A turning frame of the label's square shown without a repaint, when the display can.
    bool showLabelFrame();
    const QPixmap* labelFrame(double angle);

    double m_scale = 1;
    bool m_playing = false;
    bool m_highlighted = false;
    QImage m_artwork;
    // Drawn once, made again when the cover, the scale or the edge's highlight changes.
    QPixmap m_disc;
    QPixmap m_still;
    double m_stillGlow = -1;
    QPixmap m_sheen;
    QPixmap m_arm;
    double m_armDrawnAt = -1000;
    QRect m_armBounds;  // in pixels
    TurnedFrames m_frames;  // the label's square
    DisplayFrames m_shown;  // the same with the headshell's corner, kept by the display
    LabelSpot* m_label;
    std::optional<double> m_dragAngle;
    std::optional<DragStart> m_dragStart;
    std::optional<QPointF> m_pressAt;  // a press on the arm, before it moved 2 points
    SpinningRecord* m_spin;
    // Drawing only: the arm's drawn angle springing to rest, the edge's highlight fading.
    QVariantAnimation m_armMotion;
    double m_drawnArm = 0;
    QVariantAnimation m_glow;
    double m_drawnGlow = 0;
};

}  // namespace pellora
