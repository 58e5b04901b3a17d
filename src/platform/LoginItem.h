#pragma once

namespace pellora::platform {

// Whether the application starts by itself when the user logs in. Main thread only.
class LoginItem {
public:
    LoginItem() = default;
    LoginItem(const LoginItem&) = delete;
    LoginItem& operator=(const LoginItem&) = delete;
    virtual ~LoginItem() = default;

    virtual bool isEnabled() const = 0;
    // Turns starting at login on or off; false, with nothing changed, when that could not be done.
    virtual bool setEnabled(bool enabled) = 0;
};

}  // namespace pellora::platform
