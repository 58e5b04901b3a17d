#include "setup/SetupStep.h"

namespace pellora {

QString stepTitle(SetupStep step) {
    switch (step) {
    case SetupStep::welcome: return QStringLiteral("Welcome");
    case SetupStep::accessibility: return QStringLiteral("Accessibility");
    case SetupStep::automation: return QStringLiteral("Control your apps");
    case SetupStep::folders: return QStringLiteral("Files and folders");
    case SetupStep::shortcuts: return QStringLiteral("Your shortcuts");
    case SetupStep::assistant: return QStringLiteral("AI assistant");
    case SetupStep::done: return QStringLiteral("All set");
    }
    return {};
}

QString stepSymbol(SetupStep step) {
    switch (step) {
    case SetupStep::welcome: return QStringLiteral("hand.wave");
    case SetupStep::accessibility: return QStringLiteral("accessibility");
    case SetupStep::automation: return QStringLiteral("slider.horizontal.3");
    case SetupStep::folders: return QStringLiteral("folder");
    case SetupStep::shortcuts: return QStringLiteral("keyboard");
    case SetupStep::assistant: return QStringLiteral("sparkles");
    case SetupStep::done: return QStringLiteral("checkmark.seal");
    }
    return {};
}

}  // namespace pellora
