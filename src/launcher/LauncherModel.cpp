#include "launcher/LauncherModel.h"

#include "core/Settings.h"

namespace pellora {

QString notchModeName(NotchMode mode) {
    switch (mode) {
    case NotchMode::launcher: return QStringLiteral("launcher");
    case NotchMode::dashboard: return QStringLiteral("dashboard");
    case NotchMode::approval: return QStringLiteral("approval");
    }
    return {};
}

double contentWidth(NotchMode mode) {
    switch (mode) {
    case NotchMode::launcher: return 640;
    case NotchMode::dashboard: return 720;
    case NotchMode::approval: return 600;
    }
    return 640;
}

LauncherModel::LauncherModel(QObject* parent) : DashboardState(parent) { m_scale = Settings::shared().notchScale(); }

#define PELLORA_SET(field, signal) \
    if (field == v) return;        \
    field = std::move(v);          \
    emit signal();

void LauncherModel::setMode(NotchMode v) { PELLORA_SET(m_mode, modeChanged) }
void LauncherModel::setText(const QString& v) {
    if (m_text == v) return;
    m_text = v;
    emit textChanged();
}
void LauncherModel::setStatus(const QString& v) {
    if (m_status == v) return;
    m_status = v;
    emit statusChanged();
}
void LauncherModel::setIsError(bool v) { PELLORA_SET(m_isError, isErrorChanged) }
void LauncherModel::setThread(std::vector<Exchange> v) { PELLORA_SET(m_thread, threadChanged) }
void LauncherModel::appendExchange(Exchange e) {
    m_thread.push_back(std::move(e));
    emit threadChanged();
}
void LauncherModel::setBusy(bool v) { PELLORA_SET(m_busy, busyChanged) }
void LauncherModel::setExpanded(bool v) { PELLORA_SET(m_expanded, expandedChanged) }
void LauncherModel::setPeek(bool v) { PELLORA_SET(m_peek, peekChanged) }

#undef PELLORA_SET

}  // namespace pellora
