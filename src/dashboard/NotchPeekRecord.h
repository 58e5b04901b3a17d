#pragma once

#include "dashboard/VinylRecord.h"

#include <QColor>
#include <QWidget>

namespace pellora {

class NowPlaying;

// The small record beside the collapsed notch with the playing track's cover; it turns while the
// track plays and stands still otherwise (also without a track). Sizes in pixels.
class NotchPeekRecord : public QWidget {
    Q_OBJECT
public:
    NotchPeekRecord(NowPlaying& player, double size, QWidget* parent = nullptr);

    void setRecordSize(double size);
    double recordSize() const { return m_size; }
    // The one colour under all of the record's square, or none (invalid). Over a known colour the
    // frames are whole squares, which the display can keep and show without repaints.
    void setBackdrop(const QColor& colour);
    const SpinningRecord& spin() const { return *m_spin; }

protected:
    void paintEvent(QPaintEvent*) override;
    void showEvent(QShowEvent*) override;
    void hideEvent(QHideEvent*) override;

private:
    void follow();
    bool showFrame();
    const QPixmap* frame(double angle);

    NowPlaying& m_player;
    double m_size;
    SpinningRecord* m_spin;
    QColor m_backdrop;
    QPixmap m_body;
    TurnedFrames m_frames;
    DisplayFrames m_shown;
};

}  // namespace pellora
