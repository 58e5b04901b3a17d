#pragma once

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>

namespace pellora::testing {

// A real claude or codex where the lookups look before any folder of a test's: the fakes would not
// be found ahead of it. Empty when there is none.
inline QString installedTool() {
    for (const char* tool : {"claude", "codex"})
        for (const char* folder : {"/opt/homebrew/bin/", "/usr/local/bin/", "/usr/bin/"})
            if (QFileInfo(QString(folder) + tool).isExecutable()) return QString(folder) + tool;
    return {};
}

// A stand-in for an outside command-line tool: a shell script at `path` that records its
// arguments, standard input, PATH, working folder and what its standard input is, then prints
// `out` and `err` and exits with `status`.
class FakeTool {
public:
    FakeTool(QString path, QString recordFolder) : m_path(std::move(path)), m_record(std::move(recordFolder)) {}

    QByteArray out;
    QByteArray err;
    int status = 0;
    bool readsInput = true;
    // Shell lines run before the input is read.
    QByteArray before;

    // Writes the script (and its output files), executable unless told otherwise.
    void install(bool executable = true) const {
        QDir().mkpath(QFileInfo(m_path).path());
        QDir().mkpath(m_record);
        writeFile(m_record + "/out", out);
        writeFile(m_record + "/err", err);
        const QByteArray rec = m_record.toUtf8();
        QByteArray script = "#!/bin/sh\nrec='" + rec + "'\n"
                            "printf '%s' \"$#\" > \"$rec/argc\"\n"
                            "i=0\nfor a in \"$@\"; do i=$((i+1)); printf '%s' \"$a\" > \"$rec/arg$i\"; done\n"
                            "printf '%s' \"$PATH\" > \"$rec/path\"\n"
                            "pwd -P > \"$rec/cwd\"\n"
                            "readlink /proc/$$/fd/0 > \"$rec/stdin-source\"\n";
        script += before + "\n";
        if (readsInput) script += "cat > \"$rec/stdin\"\n";
        script += "cat \"$rec/out\"\ncat \"$rec/err\" >&2\nexit " + QByteArray::number(status) + "\n";
        writeFile(m_path, script);
        QFile::setPermissions(m_path, executable ? QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                                 : QFile::ReadOwner | QFile::WriteOwner);
    }

    const QString& path() const { return m_path; }
    bool ran() const { return QFile::exists(m_record + "/argc"); }
    QStringList arguments() const {
        QStringList args;
        const int n = read("argc").toInt();
        for (int i = 1; i <= n; ++i) args << QString::fromUtf8(read("arg" + QString::number(i)));
        return args;
    }
    QByteArray input() const { return read("stdin"); }
    QString pathVariable() const { return QString::fromUtf8(read("path")); }
    QString workingFolder() const { return QString::fromUtf8(read("cwd")).trimmed(); }
    QString inputSource() const { return QString::fromUtf8(read("stdin-source")).trimmed(); }

private:
    static void writeFile(const QString& path, const QByteArray& bytes) {
        QFile f(path);
        if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) f.write(bytes);
    }
    QByteArray read(const QString& name) const {
        QFile f(m_record + "/" + name);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    QString m_path;
    QString m_record;
};

}  // namespace pellora::testing
