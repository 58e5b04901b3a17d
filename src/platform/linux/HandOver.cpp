#include "platform/linux/HandOver.h"

#include "platform/linux/WatchedStart.h"

#include <QFileInfo>

namespace pellora::platform::linux_backend {

std::optional<QString> handOver(const QString& program, const QStringList& arguments, const QString& failure,
                                std::chrono::milliseconds grace) {
    const WatchedStart w = startWatched(program, arguments, grace);
    if (!w.started) return QStringLiteral("%1 couldn't be started.").arg(QFileInfo(program).fileName());
    // Still running: the application it started runs in its place.
    if (!w.exitStatus || *w.exitStatus == 0) return std::nullopt;
    // Such helpers try one opener after another and say so for each; the last line is the verdict.
    const QString reason = lastLine(w.standardError);
    return reason.isEmpty() ? failure : reason;
}

}  // namespace pellora::platform::linux_backend
