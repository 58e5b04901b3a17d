/*
 * Runs a helper program under watch and reduces the outcome to an optional sentence: nullopt when
 * nothing has failed so far, otherwise the reason. A failure within the grace is returned, a later
 * one goes to the lateFailure callback, and both are worded the same way.
 */
#include "platform/linux/HandOver.h"

#include "platform/OwnFiles.h"
#include "platform/linux/WatchedStart.h"

#include <QFileInfo>

#include <cerrno>

namespace pellora::platform::linux_backend {

namespace {

// Such helpers try one opener after another and say so for each; the last line is the verdict.
QString verdict(const QByteArray& standardError, const QString& failure) {
    const QString reason = lastLine(standardError);
    return reason.isEmpty() ? failure : reason;
}

}  // namespace

std::optional<QString> handOver(const QString& program, const QStringList& arguments, const QString& failure,
                                const HandOverWay& way) {
    LateEnd lateEnd;
    // The callback and `failure` are copied, since the lambda may run after handOver has returned
    // and its reference parameters are gone.
    if (way.lateFailure)
        lateEnd = [late = way.lateFailure, failure](int status, const QByteArray& standardError) {
            if (status != 0) late(verdict(standardError, failure));
        };
    const WatchedStart w = startWatched(program, arguments, way.grace, way.ownSession, way.workingFolder, std::move(lateEnd));
    if (!w.started) {
        const QString name = QFileInfo(program).fileName();
        if (w.error == E2BIG)
            return QStringLiteral("%1 couldn't be started: what it was to be handed is longer than the system allows.").arg(name);
        // The system's text goes mid-sentence, hence the lowered first letter; the emptiness check
        // keeps reason[0] valid. Error 0 gets the plain sentence below.
        if (QString reason = own_files::errorText(w.error); w.error && !reason.isEmpty()) {
            reason[0] = reason[0].toLower();
            return QStringLiteral("%1 couldn't be started: %2.").arg(name, reason);
        }
        return QStringLiteral("%1 couldn't be started.").arg(name);
    }
    // Still running: the application it started runs in its place.
    if (!w.exitStatus || *w.exitStatus == 0) return std::nullopt;
    return verdict(w.standardError, failure);
}

}  // namespace pellora::platform::linux_backend
