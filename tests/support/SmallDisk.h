#pragma once

#include <QString>
#include <QTemporaryDir>

namespace pellora::testing {

// A real, small file system of its own (a tmpfs of `bytes`), for what a full disk does to the
// program. Mounting needs root (or CAP_SYS_ADMIN); without it `mounted()` is false and the caller
// skips. Unmounted, with what it holds, when the object goes.
class SmallDisk {
public:
    explicit SmallDisk(qint64 bytes);
    ~SmallDisk();
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool mounted() const { return m_mounted; }
    const QString& path() const { return m_path; }
    // What an unprivileged writer may still use, in bytes.
    qint64 available() const;
    // Fills it with one file until nothing more fits.
    void fill(const QString& name = QStringLiteral("filler")) const;

private:
    QTemporaryDir m_dir;
    QString m_path;
    bool m_mounted = false;
};

}  // namespace pellora::testing
