#pragma once

#include "assistant/Action.h"
#include "tasks/TaskRun.h"

#include <QMetaObject>
#include <QRect>
#include <QString>
#include <QWidget>

#include <memory>

namespace pellora {

class TaskView;

// The floating panel that hosts the task view. Closing it only hides it, and stops a run that is
// still running (or cancels one still starting); Escape closes it only once the run has ended,
// otherwise it just ends the editing of a comment.
class TaskPanel : public QWidget {
    Q_OBJECT
public:
    TaskPanel();

protected:
    void closeEvent(QCloseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
};

// The floating window in which a planned task is reviewed, followed and read: the one way from the
// launcher and the chat into the task agent. Main thread only.
class TaskWindow {
public:
    static TaskWindow& shared();
    static void resetShared();  // tests

    // While the current run is still running, brings its window to the front and refuses (false);
    // otherwise starts a new run in review for the plan and the request (the text without its
    // mode prefix), shows it in the top right corner of the screen under the pointer and answers
    // true.
    bool show(const TaskPlan& plan, const QString& request);

    // Made by the first show that takes a plan; kept when closed.
    TaskPanel* panel() const { return m_panel.get(); }
    // The content shown for the last run that show took; nullptr before.
    TaskView* view() const { return m_view; }

    static constexpr int kWidth = 380;
    static constexpr int kMargin = 16;
    static constexpr int kMaxGrowth = 130;
    // 44 points per step plus 210, at most 560.
    static int height(std::size_t steps);
    // The panel's frame in the top right corner of a screen's visible area.
    static QRect frame(const QRectF& visible, std::size_t steps);
    // How far an ended run's panel grows downwards: the room below it in its screen's visible
    // area, at most 130 points, none when there is no room.
    static int growth(const QRect& panel, const QRectF& visible);

private:
    TaskWindow() = default;
    void phaseChanged(TaskRun& run);
    void grow();

    std::unique_ptr<TaskPanel> m_panel;
    TaskView* m_view = nullptr;
    QMetaObject::Connection m_phaseWatch;
    TaskRun::Phase m_watchedPhase = TaskRun::Phase::review;
};

}  // namespace pellora
