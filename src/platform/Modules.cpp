#include "platform/Modules.h"

#include <dlfcn.h>
#include <link.h>

#include <map>
#include <mutex>
#include <vector>

namespace pellora::platform::modules {

namespace {

// The folders the object holding this code (the program or the application library) searches:
// its run path, $ORIGIN expanded. dlopen looks there itself only when the call comes from that
// object; a sanitizer's dlopen interceptor makes the call its own.
std::vector<std::string> ownSearchPath() {
    Dl_info self{};
    if (::dladdr(reinterpret_cast<void*>(&ownSearchPath), &self) == 0 || !self.dli_fname) return {};
    void* object = ::dlopen(self.dli_fname, RTLD_LAZY | RTLD_NOLOAD);
    if (!object) object = ::dlopen(nullptr, RTLD_LAZY);  // the program itself
    if (!object) return {};
    std::vector<std::string> folders;
    Dl_serinfo size{};
    if (::dlinfo(object, RTLD_DI_SERINFOSIZE, &size) == 0 && size.dls_size > 0) {
        std::vector<char> buffer(size.dls_size);
        auto* info = reinterpret_cast<Dl_serinfo*>(buffer.data());
        *info = size;
        if (::dlinfo(object, RTLD_DI_SERINFOSIZE, info) == 0 && ::dlinfo(object, RTLD_DI_SERINFO, info) == 0)
            for (unsigned i = 0; i < info->dls_cnt; ++i) folders.emplace_back(info->dls_serpath[i].dls_name);
    }
    ::dlclose(object);
    return folders;
}

}  // namespace

void* entry(const char* name, const char* symbol, std::string* error) {
    static std::mutex lock;
    static std::map<std::string, void*> loaded;
    const std::lock_guard hold(lock);
    void*& library = loaded[name];
    if (!library) {
        // Lazy binding: a library's functions are looked up when first called, not all at once.
        const std::string file = "libpellora_" + std::string(name) + ".so";
        library = ::dlopen(file.c_str(), RTLD_LAZY | RTLD_LOCAL);
        if (!library) {
            const std::string reason = ::dlerror();
            for (const std::string& folder : ownSearchPath())
                if ((library = ::dlopen((folder + "/" + file).c_str(), RTLD_LAZY | RTLD_LOCAL))) break;
            if (!library) {
                if (error) *error = reason;
                loaded.erase(name);
                return nullptr;
            }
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
