#pragma once

#include "core/Scheduler.h"
#include "tasks/TaskRun.h"

#include <QDateTime>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class QLabel;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

namespace pellora {

class Approvals;
class Chip;
class ElidedLabel;
class SymbolView;
class Spinner;
class StepRow;

// The whole content of the task panel for one run, from plan review to the end: the header with
// the title and the phase badge, the step rows, the activity log on demand and the footer with
// the phase's controls. Everything it shows is read from the run and the approvals queue whenever
// either changes. Main thread only.
class TaskView : public QWidget {
    Q_OBJECT
public:
    TaskView(std::shared_ptr<TaskRun> run, Approvals& approvals, std::function<void()> close,
             QWidget* parent = nullptr);
    ~TaskView() override;

    // The badge's clock: whole seconds from `from` to `to` (never negative) as minutes and seconds,
    // with no hour field ("62:05").
    static QString elapsed(const QDateTime& from, const QDateTime& to);

    const std::shared_ptr<TaskRun>& run() const { return m_run; }
    bool showActivity() const { return m_showActivity; }
    void toggleActivity();
    // Redraws everything from the run and the queue.
    void sync();

    Chip* badge() const { return m_badge; }
    QLabel* titleLabel() const { return m_title; }
    QLabel* hintLabel() const { return m_hint; }
    const std::vector<StepRow*>& rows() const { return m_rows; }
    QWidget* activityLog() const { return m_activity; }
    QScrollArea* activityScroll() const { return m_activityScroll; }
    QStringList activityLines() const;
    QPushButton* cancelButton() const { return m_cancel; }
    QPushButton* approveButton() const { return m_approve; }
    QPushButton* stopButton() const { return m_stop; }
    QPushButton* closeButton() const { return m_closeButton; }
    // The toggle of the footer shown now (running or ended); nullptr under review.
    QPushButton* activityToggle() const;
    // The running footer's line: the waiting notice or the last activity line.
    QString runningLine() const;
    bool waitingForApproval() const;
    QLabel* summaryLabel() const { return m_summary; }
    QWidget* summaryBox() const;
    QWidget* footer() const;

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void changeEvent(QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    QWidget* makeHeader();
    QWidget* makeReviewFooter();
    QWidget* makeRunningFooter();
    QWidget* makeEndFooter();
    QPushButton* makeToggle();
    void syncBadge();
    void syncActivity();
    void syncFooter();
    void scrollActivityToEnd();

    std::shared_ptr<TaskRun> m_run;
    QPointer<Approvals> m_approvals;
    std::function<void()> m_close;
    bool m_showActivity = false;
    std::unique_ptr<Scheduler::Timer> m_tick;
    qsizetype m_shownLines = -1;

    Chip* m_badge = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_hint = nullptr;
    SymbolView* m_taskGlyph = nullptr;
    QLabel* m_taskLabel = nullptr;
    std::vector<StepRow*> m_rows;
    QWidget* m_activity = nullptr;
    QScrollArea* m_activityScroll = nullptr;
    QVBoxLayout* m_activityColumn = nullptr;
    QStackedWidget* m_footers = nullptr;
    QWidget* m_reviewFooter = nullptr;
    QWidget* m_runningFooter = nullptr;
    QWidget* m_endFooter = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_approve = nullptr;
    QPushButton* m_stop = nullptr;
    QPushButton* m_closeButton = nullptr;
    QPushButton* m_runningToggle = nullptr;
    QPushButton* m_endToggle = nullptr;
    SymbolView* m_shield = nullptr;
    QLabel* m_waiting = nullptr;
    Spinner* m_spinner = nullptr;
    Spinner* m_startSpinner = nullptr;
    ElidedLabel* m_lastLine = nullptr;
    QScrollArea* m_summaryScroll = nullptr;
    QLabel* m_summary = nullptr;
};

}  // namespace pellora
