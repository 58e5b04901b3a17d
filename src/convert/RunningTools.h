#pragma once

// The outside tools conversions are running now, each by its process group (every tool has a
// session of its own): the quit ends them all, and a tool whose output would leave its disk with
// less than the safety margin free is ended while it writes.

#include <QString>

#include <chrono>

#include <sys/types.h>

namespace pellora::FileConverter {

namespace running_tools {
// From the tool runner, on the thread that waits for the tool: right after it started (a tool
// started once the quit has begun is ended at once), and once it has ended but before it is
// reaped, so that its process id is never signalled after another process may have it.
void started(pid_t group);
void ended(pid_t group);
}  // namespace running_tools

// Quitting: conversions that start from now on fail, every running tool's group is ended (asked
// first, then killed), and the conversion threads are waited for, so that each job removes what it
// reserved and staged as a failed one does. False when a job still runs after `limit`. Main thread.
bool stopAll(std::chrono::milliseconds limit);
// Whether stopAll() has begun.
bool stopping();
// Conversions may run again (tests).
void resumeAfterStop();

}  // namespace pellora::FileConverter
