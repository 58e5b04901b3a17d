#include "core/Provider.h"

namespace pellora {

QString rawValue(Provider p) {
    switch (p) {
    case Provider::claude: return "claude";
    case Provider::codex: return "codex";
    case Provider::gemini: return "gemini";
    }
    return {};
}

std::optional<Provider> providerFromRaw(const QString& raw) {
    for (Provider p : allProviders)
        if (rawValue(p) == raw) return p;
    return std::nullopt;
}

QStringList models(Provider p) {
    switch (p) {
    case Provider::claude: return {"haiku", "sonnet", "opus"};
    case Provider::codex: return {"gpt-6-luna", "gpt-5.6-luna"};
    case Provider::gemini: return {"gemini-2.5-flash", "gemini-2.5-pro", "gemini-2.0-flash"};
    }
    return {};
}

QString rawValue(AssistantRole r) {
    switch (r) {
    case AssistantRole::chat: return "chat";
    case AssistantRole::open: return "open";
    case AssistantRole::execute: return "execute";
    }
    return {};
}

}  // namespace pellora
