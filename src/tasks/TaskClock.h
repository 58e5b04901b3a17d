#pragma once

#include <QDateTime>

#include <functional>

namespace pellora::task_clock {

// The wall clock that stamps task runs and approvals. Tests install their own and put the real
// one back with reset().
QDateTime now();
void install(std::function<QDateTime()> clock);
void reset();

}  // namespace pellora::task_clock
