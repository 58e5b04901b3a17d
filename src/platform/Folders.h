#pragma once

#include <QString>

namespace pellora::platform {

// The per-user folders the application keeps its files in. Paths are absolute, without a trailing
// slash; callers create what they put below them.
class Folders {
public:
    Folders() = default;
    Folders(const Folders&) = delete;
    Folders& operator=(const Folders&) = delete;
    virtual ~Folders() = default;

    // The Application Support equivalent; the application's own files live in its "Pellora"
    // subfolder.
    virtual QString applicationSupport() const = 0;
    virtual QString caches() const = 0;
    // Where the user defaults file lives.
    virtual QString config() const = 0;
    // A folder only this user can enter (mode 0700); sockets and scratch files go here. Empty when
    // no such folder can be had.
    virtual QString temporary() const = 0;
};

}  // namespace pellora::platform
