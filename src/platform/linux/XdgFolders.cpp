#include "platform/linux/XdgFolders.h"

#include <QDir>
#include <QtGlobal>

#include <sys/stat.h>
#include <unistd.h>

namespace pellora::platform::linux_backend {

namespace {

QString envFolder(const char* name, const QString& fallbackUnderHome) {
    const QString v = qEnvironmentVariable(name);
    if (!v.isEmpty() && QDir::isAbsolutePath(v)) return QDir::cleanPath(v);
    return QDir::cleanPath(QDir::homePath() + "/" + fallbackUnderHome);
}

bool isPrivateDirectory(const QByteArray& path) {
    struct stat st {};
    if (lstat(path.constData(), &st) != 0) return false;
    return S_ISDIR(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & 077) == 0;
}

}  // namespace

QString dataHome() { return envFolder("XDG_DATA_HOME", ".local/share"); }

QString privateRuntimeFolder() {
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && isPrivateDirectory(runtime.toLocal8Bit())) return QDir::cleanPath(runtime);

    QString base = qEnvironmentVariable("TMPDIR");
    if (base.isEmpty() || !QDir::isAbsolutePath(base)) base = "/tmp";
    const QString folder = QDir::cleanPath(base + "/pellora-" + QString::number(geteuid()));
    const QByteArray path = folder.toLocal8Bit();
    if (mkdir(path.constData(), 0700) != 0 && errno != EEXIST) return {};
    return isPrivateDirectory(path) ? folder : QString();
}

XdgFolders::XdgFolders()
    : m_data(dataHome()),
      m_cache(envFolder("XDG_CACHE_HOME", ".cache")),
      m_config(envFolder("XDG_CONFIG_HOME", ".config")),
      m_temp(privateRuntimeFolder()) {}

}  // namespace pellora::platform::linux_backend
