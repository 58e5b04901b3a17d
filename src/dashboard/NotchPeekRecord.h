#pragma once

#include <QTimer>
#include <QWidget>

namespace pellora {

class NowPlaying;

// The record beside the collapsed notch while music plays; it turns while the track plays.
class NotchPeekRecord : public QWidget {
    Q_OBJECT
public:
    NotchPeekRecord(NowPlaying& player, double size, QWidget* parent = nullptr);

    void setRecordSize(double size);
    double recordSize() const { return m_size; }

protected:
    void paintEvent(QPaintEvent*) override;
    void showEvent(QShowEvent*) override;
    void hideEvent(QHideEvent*) override;

private:
    void updateSpin();

    NowPlaying& m_player;
    double m_size;
    double m_angle = 0;
    QTimer m_spin;  // drawing only
};

}  // namespace pellora
