#include "app/StateReport.h"

#include "app/AppDelegate.h"
#include "core/Json.h"
#include "core/Updates.h"
#include "dashboard/DashboardButton.h"
#include "dashboard/DashboardHeader.h"
#include "launcher/AnswerCard.h"
#include "launcher/ChatWindow.h"
#include "launcher/LauncherView.h"
#include "ui/PlainButton.h"
#include "tasks/TaskRun.h"
#include "tasks/TaskView.h"
#include "tasks/TaskWindow.h"
#include "ui/Toast.h"
#include "wheels/WheelPanel.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCursor>
#include <QMenu>
#include <QPushButton>
#include <QSaveFile>
#include <QToolTip>

namespace pellora {

StateReport* StateReport::startIfAsked(AppDelegate& app) {
    const QString path = qEnvironmentVariable("PELLORA_STATE_FILE");
    if (path.isEmpty()) return nullptr;
    return new StateReport(app, path);
}

StateReport::StateReport(AppDelegate& app, QString path) : QObject(&app), m_app(app), m_path(std::move(path)) {
    // The window's visibility has no signal of its own: a light poll catches every change.
    connect(&m_poll, &QTimer::timeout, this, &StateReport::write);
    m_poll.start(50);
    write();
}

namespace {

const char* phaseName(TaskRun::Phase phase) {
    switch (phase) {
    case TaskRun::Phase::review: return "review";
    case TaskRun::Phase::running: return "running";
    case TaskRun::Phase::done: return "done";
    case TaskRun::Phase::failed: return "failed";
    case TaskRun::Phase::stopped: return "stopped";
    }
    return "";
}

// The task panel and the run it shows, with the screen point of the button the phase offers.
json::Json taskState() {
    const auto& window = TaskWindow::shared();
    const QWidget* panel = window.panel();
    const TaskView* view = window.view();
    if (!panel || !view) return {{"visible", false}};
    const auto& run = *view->run();
    json::Json steps = json::Json::array();
    for (const auto& step : run.steps()) steps.push_back(json::str(TaskRun::rawValue(step.state)));
    const QRect g = panel->geometry();
    json::Json state = {{"visible", panel->isVisible()},
                        {"phase", phaseName(run.phase())},
                        {"title", json::str(run.title())},
                        {"steps", steps},
                        {"summary", json::str(run.summary().value_or(QString()))},
                        {"frame", {g.x(), g.y(), g.width(), g.height()}}};
    for (const auto& [name, button] : {std::pair{"approve", view->approveButton()}, {"close", view->closeButton()}})
        if (button && button->isVisible()) {
            const QPoint c = button->mapToGlobal(button->rect().center());
            state[name] = {c.x(), c.y()};
        }
    return state;
}

json::Json centre(const QWidget* w) {
    const QPoint c = w->mapToGlobal(w->rect().center());
    return {c.x(), c.y()};
}

// A button by what it says (without the mark of its mnemonic), or its accessible name where it shows
// a symbol or says too little.
QString buttonName(const QAbstractButton& b) {
    return b.accessibleName().isEmpty() ? QString(b.text()).remove(u'&') : b.accessibleName();
}

json::Json frame(const QRect& g) { return {g.x(), g.y(), g.width(), g.height()}; }

// The open status menu's items, each with its screen point.
json::Json menuState(const QMenu* menu) {
    if (!menu || !menu->isVisible()) return {{"visible", false}};
    json::Json items = json::Json::object();
    for (QAction* action : menu->actions()) {
        const QRect r = menu->actionGeometry(action);
        if (action->isSeparator() || r.isEmpty()) continue;
        const QPoint c = menu->mapToGlobal(r.center());
        items[action->text().toStdString()] = {c.x(), c.y()};
    }
    return {{"visible", true}, {"items", items}};
}

// The wheel: whether it shows, its page and what was typed there.
json::Json wheelState(WheelTrigger& wheel) {
    const auto& m = wheel.model();
    const bool shown = wheel.panel() && wheel.panel()->isVisible();
    const auto& pages = m.pages();
    const bool paged = m.page() >= 0 && m.page() < int(pages.size());
    return {{"visible", shown},
            {"page", json::str(paged ? pages[std::size_t(m.page())].title : QString())},
            {"query", json::str(m.query())}};
}

}  // namespace

QByteArray StateReport::snapshot() const {
    auto& panel = m_app.panel();
    const auto& m = panel.model();
    json::Json thread = json::Json::array();
    for (const auto& e : m.thread()) thread.push_back({{"question", json::str(e.question)}, {"answer", json::str(e.answer)}});
    json::Json state = {
        {"panel",
         {{"visible", panel.isVisible()},
          {"active", panel.isActiveWindow()},
          {"mode", json::str(notchModeName(m.mode()))},
          {"expanded", m.expanded()},
          {"text", json::str(m.text())},
          {"status", json::str(m.status())},
          {"isError", m.isError()},
          {"busy", m.busy()},
          {"thread", thread},
          {"frame", frame(panel.geometry())},
          {"window", qulonglong(panel.winId())},
          {"island", frame(panel.islandRect().toRect())},
          // The island has finished growing or shrinking to its frame.
          {"settled", panel.launcherView()->displayedFrame() == panel.launcherView()->islandFrame()}}},
        {"statusToolTip", json::str(m_app.statusToolTip())},
        {"hotKeyRegistered", m_app.hotKey() && m_app.hotKey()->isRegistered()},
        // The update check has run (it waits until the start is over).
        {"updateChecked", Updates::shared().checkedOnce()},
        {"launcherKey", json::str(m_app.launcherKeyText())},
        {"trayNotice", json::str(m_app.trayNotice())},
        {"task", taskState()},
        {"menu", menuState(m_app.statusMenu())},
        {"chat",
         {{"visible", ChatWindow::shared().window() && ChatWindow::shared().window()->isVisible()},
          {"active", ChatWindow::shared().window() && ChatWindow::shared().window()->isActiveWindow()}}},
        {"wheel", wheelState(m_app.wheel())},
        {"toast",
         {{"text", json::str(Toast::shared().model().text())},
          {"error", Toast::shared().model().error()},
          {"busy", Toast::shared().model().busy()}}},
    };
    // Whether the island has stopped growing or shrinking.
    const auto* view = panel.launcherView();
    state["panel"]["settled"] = view->displayedFrame() == view->islandFrame();
    // The dashboard header's buttons, by what they say, and the tooltip showing.
    if (const auto* header = panel.findChild<DashboardHeader*>(); header && header->isVisible()) {
        json::Json buttons = json::Json::object();
        for (const auto* b : header->findChildren<DashboardButton*>())
            if (b->isVisible()) buttons[b->accessibleName().toStdString()] = centre(b);
        state["panel"]["header"] = buttons;
    }
    state["toolTip"] = json::str(QToolTip::isVisible() ? QToolTip::text() : QString());
    const QWidget* preferences = m_app.preferences().window();
    state["preferences"] = {{"visible", preferences && preferences->isVisible()},
                            {"active", preferences && preferences->isActiveWindow()}};
    // Its buttons by what they say, and the launcher key's recorder it shares with the guide.
    if (preferences && preferences->isVisible()) {
        json::Json buttons = json::Json::object();
        for (const auto* b : preferences->findChildren<QAbstractButton*>())
            if (b->isVisible()) buttons[buttonName(*b).toStdString()] = {{"at", centre(b)}, {"enabled", b->isEnabled()}};
        state["preferences"]["buttons"] = buttons;
    }
    // The button the pointer is on as the program sees it, where a click would go now (a layout
    // still settling may yet have moved it from where it was last reported).
    const auto* under = qobject_cast<const QAbstractButton*>(QApplication::widgetAt(QCursor::pos()));
    state["buttonUnderPointer"] = json::str(under ? buttonName(*under) : QString());
    const auto& recorder = m_app.preferences().recorder();
    state["recorder"] = {{"key", json::str(HotKeyChoice::shownTitle(recorder.title()))},
                         {"recording", recorder.recording()},
                         {"error", json::str(recorder.error().value_or(QString()))},
                         {"note", json::str(recorder.note().value_or(QString()))}};
    // A question the program asks in a dialog of its own, with its buttons by what they say.
    if (const QWidget* dialog = QApplication::activeModalWidget(); dialog && dialog->isVisible()) {
        json::Json buttons = json::Json::object();
        for (const auto* b : dialog->findChildren<QAbstractButton*>())
            if (b->isVisible()) buttons[buttonName(*b).toStdString()] = centre(b);
        state["dialog"] = {{"title", json::str(dialog->windowTitle())}, {"buttons", buttons}};
    }
    const auto* card = panel.findChild<AnswerCard*>();
    if (card && card->isVisible()) {
        for (const auto& [name, button] : {std::pair{"openInWindow", card->openButton()}, {"copy", card->copyButton()}})
            if (button && button->isVisible()) state["panel"][name] = centre(button);
    }
    return QByteArray::fromStdString(state.dump(2));
}

void StateReport::write() {
    // Layouts still to be done (a text that changed a button's size) first: every place reported is
    // where the widget shows and takes clicks, not where it was a moment ago.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    const QByteArray now = snapshot();
    if (now == m_last) return;
    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly)) return;
    file.write(now);
    if (file.commit()) m_last = now;
}

}  // namespace pellora
