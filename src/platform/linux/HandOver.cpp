#include "platform/linux/HandOver.h"

#include "platform/OwnFiles.h"
#include "platform/linux/WatchedStart.h"

#include <QFileInfo>

#include <cerrno>

namespace pellora::platform::linux_backend {

std::optional<QString> handOver(const QString& program, const QStringList& arguments, const QString& failure,
                                std::chrono::milliseconds grace) {
    const WatchedStart w = startWatched(program, arguments, grace);
    if (!w.started) {
        const QString name = QFileInfo(program).fileName();
        if (w.error == E2BIG)
            return QStringLiteral("%1 couldn't be started: what it was to be handed is longer than the system allows.").arg(name);
        if (QString reason = own_files::errorText(w.error); w.error && !reason.isEmpty()) {
            reason[0] = reason[0].toLower();
            return QStringLiteral("%1 couldn't be started: %2.").arg(name, reason);
        }
        return QStringLiteral("%1 couldn't be started.").arg(name);
    }
    // Still running: the application it started runs in its place.
    if (!w.exitStatus || *w.exitStatus == 0) return std::nullopt;
    // Such helpers try one opener after another and say so for each; the last line is the verdict.
    const QString reason = lastLine(w.standardError);
    return reason.isEmpty() ? failure : reason;
}

}  // namespace pellora::platform::linux_backend
