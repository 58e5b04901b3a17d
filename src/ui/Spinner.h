/*
 * Declares a widget that animates itself with its own timer while shown.
 */
#pragma once

#include <QWidget>

namespace pellora {

// A small spinning progress indicator.
class Spinner : public QWidget {
    Q_OBJECT
public:
    explicit Spinner(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent*) override;
    void showEvent(QShowEvent*) override;
    void hideEvent(QHideEvent*) override;
    void timerEvent(QTimerEvent*) override;

private:
    // The running timer's id, 0 when there is none.
    int m_timer = 0;
    int m_step = 0;
};

}  // namespace pellora
