#pragma once

#include "platform/Modules.h"
#include "platform/SecretStore.h"

#include <memory>
#include <string>

// The keyring is reached through a library of its own ("keyring", over QtKeychain), loaded the
// first time a secret is read or written.
namespace pellora::platform::linux_backend::keychain {

// A store over the Secret Service whose jobs wait at most `timeoutMs`; nullptr (with the reason in
// `error`) without the library.
inline std::unique_ptr<SecretStore> make(int timeoutMs, std::string* error = nullptr) {
    auto* entry = modules::function<SecretStore*(int)>("keyring", "pellora_keyring_store", error);
    return std::unique_ptr<SecretStore>(entry ? entry(timeoutMs) : nullptr);
}

}  // namespace pellora::platform::linux_backend::keychain
