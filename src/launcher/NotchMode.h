#pragma once

#include <QString>

namespace pellora {

// What the island shows.
enum class NotchMode { launcher, dashboard, approval };

// "launcher", "dashboard" or "approval" (log lines).
QString notchModeName(NotchMode mode);

// The width the mode's content is laid out in, in design points.
double contentWidth(NotchMode mode);

}  // namespace pellora
