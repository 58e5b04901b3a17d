#include "platform/Modules.h"

#include <dlfcn.h>

#include <map>
#include <mutex>

namespace pellora::platform::modules {

void* entry(const char* name, const char* symbol, std::string* error) {
    static std::mutex lock;
    static std::map<std::string, void*> loaded;
    const std::lock_guard hold(lock);
    void*& library = loaded[name];
    if (!library) {
        // Lazy binding: a library's functions are looked up when first called, not all at once.
        library = ::dlopen(("libpellora_" + std::string(name) + ".so").c_str(), RTLD_LAZY | RTLD_LOCAL);
        if (!library) {
            if (error) *error = ::dlerror();
            loaded.erase(name);
            return nullptr;
        }
    }
    ::dlerror();
    void* found = ::dlsym(library, symbol);
    if (!found && error) {
        const char* reason = ::dlerror();
        *error = reason ? reason : "no entry point " + std::string(symbol);
    }
    return found;
}

}  // namespace pellora::platform::modules
