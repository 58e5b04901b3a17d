#pragma once

// What the shell runner's callers share: the command policy as stored, the risk patterns, and
// whether there is a terminal for the shortcuts.

#include "core/CommandPolicy.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace pellora {

// The six case-insensitive patterns that mark a command line as risky, in the order they are
// tried: privileged or destructive command words; preference, power and network changes; git
// operations that publish or discard work; a download piped into a shell; an output redirection
// that writes a file; phrases of scripts that change the system or delete things.
const QStringList& riskPatterns();

// True when any of the patterns matches anywhere in the line. A caller's risk test is this, or
// the action's own "risky" flag.
bool matchesRiskPattern(const QString& commandLine);

// The policy stored under "commandPolicy" in the settings store's defaults, read now; nullopt
// when it is missing or not exactly one of the four names (callers treat that as `risky`).
std::optional<CommandPolicy> storedCommandPolicy();

// Empty while terminal shortcuts can run here (the desktop has a terminal); otherwise the sentence
// saying what to install. Any thread.
QString terminalMissing();

}  // namespace pellora
