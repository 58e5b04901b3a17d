#pragma once

#include "core/Scheduler.h"

#include <QImage>
#include <QObject>
#include <QPixmap>
#include <QRect>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QPainter;
class QPointF;
class QWidget;
class QWindow;

namespace pellora {

namespace platform {
class KeptPictures;
}

// A still vinyl disc: grooves, an optional light rim, a centre label with the cover (or a plain
// orange-red label) and the spindle hole. Sizes in design points.
struct VinylRecord {
    QImage artwork;
    double size = 0;    // outer diameter
    double label = 0.38;  // the label's diameter as a fraction of `size`
    bool rim = false;

    // Draws the disc centred on `centre`, turned clockwise by `angle` degrees, at `scale` pixels
    // per point.
    void paint(QPainter& p, const QPointF& centre, double scale, double angle = 0) const;

    // The grooved disc without its label: it looks the same at every angle.
    void paintBody(QPainter& p, const QPointF& centre, double scale) const;
    // The label and the spindle hole, turned by `angle` degrees: all of the record that shows turning.
    void paintLabel(QPainter& p, const QPointF& centre, double scale, double angle = 0) const;

    // The label drawn once into a picture of `scale` pixels per point (at the device's pixel
    // ratio), for a record that turns: each frame then only draws this picture rotated over a
    // still body.
    QPixmap labelPicture(double scale, double devicePixelRatio) const;
    // Draws a picture made by picture() centred on `centre`, turned by `angle` degrees.
    static void paintPicture(QPainter& p, const QPixmap& picture, const QPointF& centre, double angle);

    // Line widths and the hole, in points: each has a floor so that small records still show it.
    static double grooveWidth(double size);
    static double rimWidth(double size);
    static double spindle(double size);
};

// Pictures of a turning record a redraw's turn apart, each drawn on first use: showing a frame is
// then one copy instead of a smooth rotation. At 33.3 turns a minute and 30 redraws a second each
// redraw turns the record by 6.66 degrees, one picture: the first turn (1.8 s) draws them all, and
// from then on the record costs only copies.
class TurnedFrames {
public:
    static constexpr int kSteps = 54;
    // Frames larger than this in all are not kept: at() gives nothing and they are drawn each time.
    static constexpr qint64 kBudget = 4 << 20;

    // The frame nearest `angle`, `pixels` large; `draw` paints one at the angle it is given,
    // in logical pixels. Null when such frames would not fit the budget.
    const QPixmap* at(double angle, const QSize& pixels, double devicePixelRatio, bool opaque,
                      const std::function<void(QPainter&, double)>& draw);
    void clear() { m_frames.clear(); }
    // Which of the frames at() gives for `angle`.
    static int index(double angle);

private:
    std::vector<QPixmap> m_frames;
    QSize m_pixels;
    double m_ratio = 0;
};

// Opaque frames of a widget that the display also keeps (where it can): showing one is then a
// single copy into the widget's window, without a repaint and without sending its pixels again.
// That holds only while all of the widget shows and nothing lies over it; otherwise show() says
// false and the widget repaints as usual.
class DisplayFrames {
public:
    DisplayFrames();
    ~DisplayFrames();
    DisplayFrames(const DisplayFrames&) = delete;
    DisplayFrames& operator=(const DisplayFrames&) = delete;

    // Shows frame `index` (of TurnedFrames::kSteps) in `widget`'s place; `frame` draws it, at the
    // widget's size in device pixels, when the display doesn't hold it yet.
    bool show(QWidget& widget, int index, const std::function<QImage()>& frame);
    // The frames changed: what the display holds is let go.
    void clear();

    // Whether nothing hides any part of `widget` in its window: it is shown, no ancestor clips it,
    // no shown widget is stacked over it, and no effect changes how it is drawn.
    static bool uncovered(const QWidget& widget);

private:
    std::unique_ptr<platform::KeptPictures> m_kept;
    const QWindow* m_window = nullptr;
    QSize m_pixels;
};

// 33.3 revolutions a minute in degrees a second, as both spinning records turn.
constexpr double kRecordDegreesPerSecond = 33.3 * 360 / 60;

// The turning of a record: its angle is computed from the clock (the scheduler's), never stepped,
// so it can be drawn at any moment. While it turns and its view is visible it asks that view to
// redraw at most 30 times a second; otherwise nothing runs.
class SpinningRecord : public QObject {
    Q_OBJECT
public:
    SpinningRecord(QWidget* view, double degreesPerSecond = kRecordDegreesPerSecond);

    // The view appeared (starting to turn when playing) or went away (no more redraws).
    void setShown(bool shown);
    void setPlaying(bool playing);
    bool playing() const { return m_playing; }
    bool turning() const { return m_since.has_value(); }
    // Whether redraws are being asked for.
    bool animating() const { return m_frames.isActive(); }
    // The part of the view the turning disc covers (in the view's pixels); frames redraw only
    // that. Empty: the whole view.
    void setArea(const QRect& area) { m_area = area; }
    // Shows a frame without a repaint when it can (true); a frame it didn't show is repainted.
    std::function<bool()> showFrame;

    // Degrees, not reduced modulo 360.
    double angle(Scheduler::TimePoint at) const;
    double angle() const { return angle(Scheduler::current().now()); }

private:
    void updateFrames();

    void frame();

    QWidget* m_view;
    QRect m_area;
    double m_speed;
    bool m_playing = false;
    bool m_shown = false;
    double m_base = 0;
    std::optional<Scheduler::TimePoint> m_since;
    QTimer m_frames;
};

}  // namespace pellora
