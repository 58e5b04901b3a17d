#pragma once

#include <QString>
#include <QStringList>

#include <array>
#include <optional>

namespace pellora {

// The AI backend. Raw values are the case names.
enum class Provider { claude, codex, gemini };
inline constexpr std::array<Provider, 3> allProviders{Provider::claude, Provider::codex, Provider::gemini};

QString rawValue(Provider p);
std::optional<Provider> providerFromRaw(const QString& raw);
// The provider's model names; the first is its default.
QStringList models(Provider p);

// The job a provider is chosen for. Raw values are the case names.
enum class AssistantRole { chat, open, execute };
inline constexpr std::array<AssistantRole, 3> allRoles{AssistantRole::chat, AssistantRole::open,
                                                       AssistantRole::execute};

QString rawValue(AssistantRole r);

}  // namespace pellora
