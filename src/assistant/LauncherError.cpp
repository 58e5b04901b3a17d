#include "assistant/LauncherError.h"

namespace pellora {

namespace {
const QString kSetupText = QStringLiteral("Error Processing Response : Help");
}

LauncherError::LauncherError(Kind kind, QString text)
    : m_kind(kind), m_text(std::move(text)), m_what(errorDescription().toStdString()) {}

QString LauncherError::errorDescription() const { return m_kind == Kind::setup ? kSetupText : m_text; }

QString LauncherError::logDescription() const {
    return m_kind == Kind::setup ? kSetupText + QStringLiteral(" \u2014 ") + m_text : m_text;
}

}  // namespace pellora
