// Claude Code's standard output, as two chunks: cut into lines and read as the task run reads them.
#include "tasks/StreamJson.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace pellora;
    volatile qsizetype read = 0;
    LineSplitter splitter([&](const QByteArray& line) {
        if (auto seen = readStreamLine(line)) read = read + seen->activity.size();
    });
    const char* bytes = reinterpret_cast<const char*>(data);
    const qsizetype cut = size ? qsizetype(data[0] * size / 256) : 0;
    splitter.feed(QByteArray(bytes, cut));
    splitter.feed(QByteArray(bytes + cut, qsizetype(size) - cut));
    splitter.finish();
    return 0;
}
