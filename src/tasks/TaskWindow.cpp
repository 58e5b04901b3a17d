/*
 * Keeps one task run at a time on screen in a single reused panel. show() refuses while a run is
 * running; otherwise it cancels the current run's start, creates the new run, swaps in a fresh
 * view, places the panel and subscribes to the run's changes. phaseChanged() reduces those to real
 * phase changes and calls grow() once the run has ended. Closing works the other way: the panel's
 * closeEvent() acts on TaskRun::current(), not on a run stored here.
 */
#include "tasks/TaskWindow.h"

#include "core/PointerLocation.h"
#include "tasks/Approvals.h"
#include "tasks/TaskView.h"
#include "ui/Screens.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QPointer>
#include <QPropertyAnimation>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>
#include <cmath>

namespace pellora {

namespace {

std::unique_ptr<TaskWindow>& sharedSlot() {
    static std::unique_ptr<TaskWindow> s;
    return s;
}

// The screen the panel is on: the one holding most of it; none when it is off every screen.
std::optional<ScreenInfo> screenOf(const QRect& panel) {
    std::optional<ScreenInfo> best;
    // Starting from zero with a strict comparison leaves out screens the panel merely touches, and
    // on a tie the first screen listed wins.
    double bestArea = 0;
    for (const auto& s : screens::all()) {
        const QRectF overlap = s.frame.intersected(QRectF(panel));
        const double area = overlap.width() * overlap.height();
        if (area > bestArea) {
            bestArea = area;
            best = s;
        }
    }
    return best;
}

}  // namespace

TaskPanel::TaskPanel() {
    setWindowTitle(QStringLiteral("Pellora Task"));
    setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint);
    // Closing the panel must not count as closing the last window, which would let Qt quit the
    // application.
    setAttribute(Qt::WA_QuitOnClose, false);
    // A one-step plan opens 254 points high, and Qt holds programmatic frames to the minimum too.
    setMinimumSize(320, 254);
    resize(TaskWindow::kWidth, 400);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
}

void TaskPanel::closeEvent(QCloseEvent* e) {
    if (const auto run = TaskRun::current()) {
        if (run->isRunning())
            run->stop();
        else
            run->cancelStart();  // a run closed while it starts never starts
    }
    e->accept();  // hidden, never destroyed
}

void TaskPanel::keyPressEvent(QKeyEvent* e) {
    if (e->key() != Qt::Key_Escape) {
        QWidget::keyPressEvent(e);
        return;
    }
    // close() goes through closeEvent(), so Escape and the close button end the same way. Without
    // a current run, Escape only clears the focus.
    if (const auto run = TaskRun::current(); run && run->hasEnded()) {
        close();
    } else if (QWidget* focused = focusWidget()) {
        // Ends the editing of a comment; never closes the plan nor stops a task.
        focused->clearFocus();
    }
    e->accept();
}

void TaskPanel::mousePressEvent(QMouseEvent* e) {
    // Dragging the background moves the panel.
    if (e->button() == Qt::LeftButton && windowHandle()) windowHandle()->startSystemMove();
    QWidget::mousePressEvent(e);
}

TaskWindow& TaskWindow::shared() {
    auto& s = sharedSlot();
    if (!s) s.reset(new TaskWindow());
    return *s;
}

void TaskWindow::resetShared() { sharedSlot().reset(); }

// One step gives 254, seven give 518, and eight would give 562 and are held to 560. The cap
// applies before the narrowing to int.
int TaskWindow::height(std::size_t steps) { return int(std::min<std::size_t>(steps * 44 + 210, 560)); }

QRect TaskWindow::frame(const QRectF& visible, std::size_t steps) {
    const int h = height(steps);
    const double right = visible.x() + visible.width();
    // With a visible area at x 0, y 25 and 1440 wide, the panel's corner lands at x 1044, y 41.
    return QRect(int(std::lround(right - kWidth - kMargin)), int(std::lround(visible.y() + kMargin)), kWidth, h);
}

int TaskWindow::growth(const QRect& panel, const QRectF& visible) {
    const double room = (visible.y() + visible.height()) - (panel.y() + panel.height());
    if (room <= 0) return 0;
    // 50.7 points of room give 50, so truncation keeps the bottom edge inside the visible area;
    // 300 give 130.
    return int(std::min<double>(room, kMaxGrowth));
}

bool TaskWindow::show(const TaskPlan& plan, const QString& request) {
    if (auto current = TaskRun::current(); current && current->isRunning()) {
        if (m_panel) {
            m_panel->show();
            m_panel->raise();
        }
        return false;
    }
    // A run replaced while it was starting never starts.
    if (auto current = TaskRun::current()) current->cancelStart();
    auto run = TaskRun::create(plan, request);
    if (!m_panel) m_panel = std::make_unique<TaskPanel>();

    // Fresh content for the new run.
    delete m_view;
    // The view's close callback holds only a guarded pointer, which turns null if the panel is
    // destroyed first.
    QPointer<TaskPanel> panel = m_panel.get();
    m_view = new TaskView(run, Approvals::shared(), [panel] {
        if (panel) panel->close();
    });
    m_panel->layout()->addWidget(m_view);

    const auto screen = screens::at(pointerLocation());
    const QRect target = screen ? frame(screen->visibleFrame, run->steps().size())
                                : QRect(m_panel->pos(), QSize(kWidth, height(run->steps().size())));
    m_panel->setGeometry(target);
    m_panel->show();
    m_panel->raise();
    m_panel->activateWindow();

    // Drops the previous run's connection, otherwise its late changes would overwrite
    // m_watchedPhase and could grow the panel for the wrong run.
    QObject::disconnect(m_phaseWatch);
    m_watchedPhase = run->phase();
    // The panel is the context object, so the connection ends with it. The raw pointer avoids a
    // run that keeps itself alive through its own connection.
    m_phaseWatch = QObject::connect(run.get(), &TaskRun::changed, m_panel.get(),
                                    [this, raw = run.get()] { phaseChanged(*raw); });
    return true;
}

void TaskWindow::phaseChanged(TaskRun& run) {
    const auto phase = run.phase();
    // Without this check, each further change of an ended run would lengthen the panel again.
    if (phase == m_watchedPhase) return;
    m_watchedPhase = phase;
    if (run.hasEnded()) grow();
}

void TaskWindow::grow() {
    if (!m_panel) return;
    const QRect from = m_panel->geometry();
    // Looked up afresh because the panel may have been dragged to another screen since show()
    // placed it.
    const auto screen = screenOf(from);
    if (!screen) return;
    const int by = growth(from, screen->visibleFrame);
    if (by <= 0) return;
    // The top edge stays; the bottom comes down.
    auto* animation = new QPropertyAnimation(m_panel.get(), "geometry", m_panel.get());
    animation->setDuration(200);
    animation->setEasingCurve(QEasingCurve::OutCubic);
    animation->setStartValue(from);
    animation->setEndValue(QRect(from.x(), from.y(), from.width(), from.height() + by));
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

}  // namespace pellora
