#include "convert/FileConverter.h"

#include <QHashFunctions>
#include <QThread>

#include <algorithm>

namespace pellora::FileConverter {

size_t qHash(const Format& format, size_t seed) {
    QtPrivate::QHashCombine combine;
    seed = combine(seed, format.id);
    seed = combine(seed, format.ext);
    seed = combine(seed, format.label);
    seed = combine(seed, format.missing ? 1 : 0);
    if (format.missing) seed = combine(seed, rawValue(*format.missing));
    return seed;
}

QThreadPool& threads() {
    // Most of a conversion's time is spent waiting for its tool, so more threads than cores.
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool;
        p->setMaxThreadCount(std::max(8, 2 * QThread::idealThreadCount()));
        return p;
    }();
    return *pool;
}

}  // namespace pellora::FileConverter
