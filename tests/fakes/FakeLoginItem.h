#pragma once

#include "platform/LoginItem.h"

namespace pellora::fakes {

// Starting at login as a flag; `fails` makes every change fail.
class FakeLoginItem final : public platform::LoginItem {
public:
    bool isEnabled() const override { return enabled; }
    bool setEnabled(bool on) override {
        ++changes;
        if (fails) return false;
        enabled = on;
        return true;
    }

    bool enabled = false;
    bool fails = false;
    int changes = 0;
};

}  // namespace pellora::fakes
