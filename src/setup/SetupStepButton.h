#pragma once

#include "setup/SetupStep.h"

#include <QAbstractButton>

namespace pellora {

// A step in the setup guide's sidebar: its badge (a green check once done), its title (bold while
// it is the step on screen) on a highlight while current. Every step can be picked at any time.
class SetupStepButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit SetupStepButton(SetupStep step, QWidget* parent = nullptr);

    void setState(bool current, bool done);
    bool isCurrent() const { return m_current; }
    bool isDone() const { return m_done; }
    SetupStep step() const { return m_step; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    SetupStep m_step;
    bool m_current = false;
    bool m_done = false;
};

}  // namespace pellora
