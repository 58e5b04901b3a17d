#pragma once

// This process's memory, for the figures that set a peak beside what was held before.
#include <QByteArray>
#include <QFile>
#include <QList>

#include <sys/resource.h>
#include <unistd.h>

namespace pellora::bench {

// What the process holds in memory now, in megabytes.
inline double residentMegabytes() {
    QFile statm("/proc/self/statm");
    if (!statm.open(QIODevice::ReadOnly)) return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toDouble() * double(::sysconf(_SC_PAGESIZE)) / 1e6 : 0;
}

// The most it has held at once since it started, in megabytes.
inline double peakMegabytes() {
    rusage use{};
    ::getrusage(RUSAGE_SELF, &use);
    return double(use.ru_maxrss) / 1e3;
}

}  // namespace pellora::bench
