#pragma once

// Header-only, so that the settings store (which the assistant builds on) can take a policy.

#include <QString>

#include <array>
#include <optional>

namespace pellora {

// Whether and when the launcher runs the shell commands the assistant writes. Stored by raw value
// under "commandPolicy"; a missing or unrecognised value counts as `risky`.
enum class CommandPolicy { off, ask, risky, trust };

inline constexpr std::array<CommandPolicy, 4> allCommandPolicies{CommandPolicy::off, CommandPolicy::ask,
                                                                 CommandPolicy::risky, CommandPolicy::trust};

inline QString rawValue(CommandPolicy p) {
    switch (p) {
    case CommandPolicy::off: return QStringLiteral("off");
    case CommandPolicy::ask: return QStringLiteral("ask");
    case CommandPolicy::risky: return QStringLiteral("risky");
    case CommandPolicy::trust: return QStringLiteral("trust");
    }
    return {};
}

// Exact, case-sensitive: "Risky" is no policy.
inline std::optional<CommandPolicy> commandPolicyFromRaw(const QString& raw) {
    for (CommandPolicy p : allCommandPolicies)
        if (rawValue(p) == raw) return p;
    return std::nullopt;
}

}  // namespace pellora
