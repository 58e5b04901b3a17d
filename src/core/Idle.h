#pragma once

#include <QObject>

#include <chrono>
#include <functional>

namespace pellora::idle {

// The processor time every thread of the process has used so far.
using CpuClock = std::function<std::chrono::microseconds()>;

// Runs `task` once on the main thread when the process has gone quiet: in one of the spans of
// kCheckEvery that follow the call, all its threads together used less than kBusyPerCheck of
// processor time (the start's work, here and on the workers, is over); else kLatest after the call
// (something that never rests doesn't hold it off for ever). For the look-ups the start doesn't
// need: they add nothing to it, and still run a moment after it. The checks are few and far
// between, so that they don't keep the quiet process busy themselves. Dropped when `context` goes
// first. `cpu` stands in for the process's own clock.
void whenIdle(const QObject* context, std::function<void()> task, CpuClock cpu = {});

inline constexpr std::chrono::milliseconds kCheckEvery{500};
inline constexpr std::chrono::microseconds kBusyPerCheck{10000};
inline constexpr std::chrono::milliseconds kLatest{10000};

}  // namespace pellora::idle
