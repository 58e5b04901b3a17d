#pragma once

#include "assistant/Action.h"

#include <QString>
#include <QWidget>

#include <memory>

class QLabel;

namespace pellora {

// The floating window in which a planned task is reviewed: the one way from the launcher and the
// chat into the task agent. Main thread only.
class TaskWindow {
public:
    static TaskWindow& shared();
    static void resetShared();  // tests

    // While the current run is still running, brings its window to the front and refuses (false);
    // otherwise starts a new run in review for the plan and the request (the text without its
    // mode prefix), shows it and answers true.
    bool show(const TaskPlan& plan, const QString& request);

    // Made by the first show that takes a plan; kept when closed.
    QWidget* panel() const { return m_panel.get(); }

    static constexpr int kWidth = 380;
    // 44 points per step plus 210, at most 560.
    static int height(std::size_t steps);

private:
    TaskWindow() = default;

    std::unique_ptr<QWidget> m_panel;
    QLabel* m_title = nullptr;
    QLabel* m_steps = nullptr;
};

}  // namespace pellora
