#pragma once

// A ZIP file written in-process: each entry is deflated as its bytes come, on a thread of its own,
// so whoever makes the bytes goes on making the next ones meanwhile. Nothing is held but a few
// pieces in flight. Without ZIP64, an entry or the package past 4 GiB is refused.

#include <QByteArray>
#include <QString>

#include <memory>

namespace pellora::FileConverter {

class ZipPackage {
public:
    // Creates the file, which must not exist yet. Throws platform::SystemError when it can't.
    explicit ZipPackage(const QString& path);
    // An unfinished package stays as it is; its maker removes it.
    ~ZipPackage();
    ZipPackage(const ZipPackage&) = delete;
    ZipPackage& operator=(const ZipPackage&) = delete;

    // A whole entry at once.
    void add(const QByteArray& name, const QByteArray& bytes);

    // An entry written in pieces: begin(), any number of write(), end(). write() waits while a few
    // pieces are still being compressed. Errors of the writing thread come out of the next call.
    void begin(const QByteArray& name);
    void write(QByteArray piece);
    void end();

    // Writes the directory and closes the file.
    void finish();

private:
    struct State;
    std::unique_ptr<State> m;
};

}  // namespace pellora::FileConverter
