#include "app/StateReport.h"

#include "app/AppDelegate.h"
#include "app/Json.h"

#include <QSaveFile>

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
          {"thread", thread}}},
        {"statusToolTip", json::str(m_app.statusToolTip())},
        {"hotKeyRegistered", m_app.hotKey() && m_app.hotKey()->isRegistered()},
    };
    return QByteArray::fromStdString(state.dump(2));
}

void StateReport::write() {
    const QByteArray now = snapshot();
    if (now == m_last) return;
    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly)) return;
    file.write(now);
    if (file.commit()) m_last = now;
}

}  // namespace pellora
