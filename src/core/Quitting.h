#pragma once

// Quitting in order: what the program started ends before anything it used goes. A thread that
// uses the shared stores and platform services holds a Hold for as long as it does; whatever it
// waits on (a child process, a network request) registers a Cut. The quit runs every cut, then
// waits for every hold to be given back before the stores and services are torn down.

#include <chrono>
#include <functional>

namespace pellora::quitting {

// Taken by a worker for its whole run; empty once quitting has begun (the worker then does
// nothing). Any thread.
class Hold {
public:
    Hold();
    ~Hold();
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;
    explicit operator bool() const { return m_held; }

private:
    bool m_held = false;
};

// A way to cut a held worker's wait short: called once when quitting begins (at once when it has
// begun already), on the quitting thread, and never once the object is gone. Any thread.
class Cut {
public:
    explicit Cut(std::function<void()> cut);
    ~Cut();
    Cut(const Cut&) = delete;
    Cut& operator=(const Cut&) = delete;

private:
    int m_id = 0;
};

bool begun();

// Begins quitting: no hold is given from now on, every cut runs, then it waits until every hold
// is back or `limit` has passed. False when some worker still holds on. Main thread.
bool begin(std::chrono::milliseconds limit);

// Whether no worker holds on (any more).
bool settled();

}  // namespace pellora::quitting
