#include "tasks/TaskWindow.h"

#include "platform/Platform.h"
#include "tasks/TaskRun.h"

#include <QCursor>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

namespace pellora {

namespace {

std::unique_ptr<TaskWindow>& sharedSlot() {
    static std::unique_ptr<TaskWindow> s;
    return s;
}

QPoint pointerLocation() {
    if (const auto& pointer = platform::services().pointer)
        if (auto state = pointer->state()) return state->location;
    return QCursor::pos();
}

}  // namespace

TaskWindow& TaskWindow::shared() {
    auto& s = sharedSlot();
    if (!s) s.reset(new TaskWindow());
    return *s;
}

void TaskWindow::resetShared() { sharedSlot().reset(); }

int TaskWindow::height(std::size_t steps) { return int(std::min<std::size_t>(steps * 44 + 210, 560)); }

bool TaskWindow::show(const TaskPlan& plan, const QString& request) {
    if (auto current = TaskRun::current(); current && current->isRunning()) {
        if (m_panel && m_panel->isVisible()) m_panel->raise();
        return false;
    }
    auto run = TaskRun::create(plan, request);

    if (!m_panel) {
        m_panel = std::make_unique<QWidget>();
        m_panel->setWindowTitle(QStringLiteral("Pellora Task"));
        m_panel->setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint);
        m_panel->setAttribute(Qt::WA_QuitOnClose, false);
        m_panel->setMinimumSize(320, 260);
        auto* column = new QVBoxLayout(m_panel.get());
        m_title = new QLabel;
        m_title->setTextFormat(Qt::PlainText);
        m_title->setWordWrap(true);
        QFont bold = m_title->font();
        bold.setBold(true);
        m_title->setFont(bold);
        m_steps = new QLabel;
        m_steps->setTextFormat(Qt::PlainText);
        m_steps->setWordWrap(true);
        m_steps->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        column->addWidget(m_title);
        column->addWidget(m_steps, 1);
    }
    // The plan as the AI wrote it, as plain text.
    m_title->setText(run->title());
    QStringList lines;
    for (const auto& step : run->steps()) lines << QString::number(step.id) + QStringLiteral(". ") + step.text;
    m_steps->setText(lines.join(u'\n'));

    // The top right corner of the screen under the pointer, 16 points in from its edges.
    QScreen* screen = QGuiApplication::screenAt(pointerLocation());
    if (!screen) screen = QGuiApplication::primaryScreen();
    const int h = height(run->steps().size());
    if (screen) {
        const QRect visible = screen->availableGeometry();
        m_panel->setGeometry(visible.x() + visible.width() - kWidth - 16, visible.y() + 16, kWidth, h);
    } else {
        m_panel->resize(kWidth, h);
    }
    m_panel->show();
    m_panel->raise();
    m_panel->activateWindow();
    return true;
}

}  // namespace pellora
