#include "core/HotKeyChoice.h"

namespace pellora {

const std::vector<HotKeyChoice>& HotKeyChoice::all() {
    static const std::vector<HotKeyChoice> presets{
        {QStringLiteral("⌥ Space"), 49, optionMask},
        {QStringLiteral("⌘ Space"), 49, commandMask},
    };
    return presets;
}

}  // namespace pellora
