#include "platform/Programs.h"

#include <QByteArrayList>
#include <QFile>

#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

extern char** environ;

namespace pellora::platform::programs {

namespace {

bool executableFile(const QString& path) {
    const QByteArray encoded = QFile::encodeName(path);
    struct stat st {};
    return ::stat(encoded.constData(), &st) == 0 && S_ISREG(st.st_mode) && ::access(encoded.constData(), X_OK) == 0;
}

}  // namespace

QStringList searchFolders() {
    QStringList folders;
    for (const QString& entry : qEnvironmentVariable("PATH").split(u':', Qt::SkipEmptyParts))
        if (entry.startsWith(u'/') && !folders.contains(entry)) folders << entry;
    if (folders.isEmpty()) folders = {QStringLiteral("/usr/local/bin"), QStringLiteral("/usr/bin"), QStringLiteral("/bin")};
    return folders;
}

void keepAbsoluteSearchFolders() {
    if (!qEnvironmentVariableIsSet("PATH")) return;
    QByteArrayList kept;
    for (const QByteArray& entry : qgetenv("PATH").split(':'))
        if (entry.startsWith('/') && !kept.contains(entry)) kept << entry;
    if (kept.isEmpty()) qunsetenv("PATH");
    else qputenv("PATH", kept.join(':'));
}

QString find(const QString& name) {
    if (name.isEmpty()) return {};
    if (name.contains(u'/')) return name.startsWith(u'/') && executableFile(name) ? name : QString();
    for (const QString& folder : searchFolders())
        if (const QString path = folder + u'/' + name; executableFile(path)) return path;
    return {};
}

QProcessEnvironment childEnvironment() {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("PATH"), searchFolders().join(u':'));
    return environment;
}

std::vector<QByteArray> childEnvironmentEntries() {
    std::vector<QByteArray> entries;
    for (char** e = environ; e && *e; ++e)
        if (::strncmp(*e, "PATH=", 5) != 0) entries.emplace_back(*e);
    entries.push_back("PATH=" + QFile::encodeName(searchFolders().join(u':')));
    return entries;
}

}  // namespace pellora::platform::programs
