// The AI's summary or step note as UTF-8, rendered as the task window renders it.
#include "tasks/InlineMarkdown.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString markdown = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    volatile qsizetype length = pellora::inline_markdown::toHtml(markdown).size();
    (void)length;
    return 0;
}
