#include "platform/Platform.h"

#include <utility>

namespace pellora::platform {

namespace {
Services& current() {
    static Services s;
    return s;
}
}  // namespace

const Services& services() { return current(); }

void install(Services services) { current() = std::move(services); }

}  // namespace pellora::platform
