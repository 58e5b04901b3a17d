#pragma once

#include <QWidget>

namespace pellora {

class DashboardState;
class NowPlaying;

// The dashboard below the notch. It shows the music library while the model's `library` flag is
// set, else the player, the to-do list and the shelf; until their views arrive it draws their
// empty places.
class DashboardView : public QWidget {
    Q_OBJECT
public:
    DashboardView(DashboardState& model, NowPlaying& player, QWidget* parent = nullptr);

    void setScale(double scale);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    DashboardState& m_model;
    NowPlaying& m_player;
    double m_scale = 1;
};

}  // namespace pellora
