#pragma once

#include "dashboard/VinylRecord.h"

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
    const SpinningRecord& spin() const { return *m_spin; }

protected:
    void paintEvent(QPaintEvent*) override;
    void showEvent(QShowEvent*) override;
    void hideEvent(QHideEvent*) override;

private:
    void follow();

    NowPlaying& m_player;
    double m_size;
    SpinningRecord* m_spin;
    TurnedFrames m_frames;
};

}  // namespace pellora
