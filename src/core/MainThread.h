#pragma once

#include <functional>

namespace pellora::main_thread {

// True on the thread that runs the application's event loop (or when there is no application).
bool isCurrent();

// Runs `work` on the main thread and returns when it has run. On the main thread it runs at once;
// elsewhere it waits for the main event loop to take it, so the main thread must never wait for the
// caller meanwhile.
void run(const std::function<void()>& work);

// Queues `work` for the main thread and returns at once.
void post(std::function<void()> work);

}  // namespace pellora::main_thread
