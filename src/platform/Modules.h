#pragma once

#include <string>

// Libraries of Pellora's own that carry a heavy dependency (PDF reading, the network, the keyring;
// the application itself, which the relay never needs) and are loaded the first time something
// needs them, so that neither the start nor the relay pays for what it doesn't use. Each is
// "libpellora_<name>.so", found through the run path of the program (or test) that loads it.
// Nothing here uses Qt: the relay's process entry loads through it too.
namespace pellora::platform::modules {

// The entry point `symbol` of the library `name`, loading the library on first use; nullptr when
// it can't be loaded or has no such entry, with the loader's reason in `error` when given. Any
// thread. A library once loaded stays.
void* entry(const char* name, const char* symbol, std::string* error = nullptr);

template <typename Function>
Function* function(const char* name, const char* symbol, std::string* error = nullptr) {
    return reinterpret_cast<Function*>(entry(name, symbol, error));
}

// What the library's entry `symbol` (a function without arguments) returns: the one object through
// which the library is used. nullptr when the library can't be loaded.
template <typename Interface>
Interface* object(const char* name, const char* symbol, std::string* error = nullptr) {
    auto* make = function<Interface*()>(name, symbol, error);
    return make ? make() : nullptr;
}

}  // namespace pellora::platform::modules
