#include "platform/linux/ThemeSounds.h"

#include "platform/Programs.h"

#include <QFileInfo>
#include <QProcess>

namespace pellora::platform::linux_backend {

QString ThemeSounds::eventFor(const QString& name) {
    if (name == QLatin1String("Glass")) return QStringLiteral("message-new-instant");
    return {};
}

void ThemeSounds::play(const QString& name) {
    const QString event = eventFor(name);
    if (event.isEmpty()) return;

    // Both players return at once when detached; their output goes nowhere.
    const QString canberra = programs::find(QStringLiteral("canberra-gtk-play"));
    if (!canberra.isEmpty()) {
        QProcess::startDetached(canberra, {QStringLiteral("--id=") + event});
        return;
    }
    const QString file = QStringLiteral("/usr/share/sounds/freedesktop/stereo/") + event + QStringLiteral(".oga");
    const QString paplay = programs::find(QStringLiteral("paplay"));
    if (!paplay.isEmpty() && QFileInfo::exists(file)) QProcess::startDetached(paplay, {file});
}

}  // namespace pellora::platform::linux_backend
