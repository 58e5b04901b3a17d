#include "convert/NewFiles.h"

#include "convert/DiskRoom.h"
#include "convert/OutputNames.h"

#include "platform/SystemError.h"

#include <QFile>

namespace pellora::FileConverter {

QString writeNewFile(const QString& wanted, const QByteArray& bytes) {
    Outputs outputs;
    const QString output = outputs.reserveFile(wanted);
    const QString staged = outputs.staging(output);
    checkWriting(output, bytes.size());
    QFile file(staged);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.flush())
        throw platform::SystemError(writeFailure(output, file.errorString()));
    file.close();
    outputs.place(staged, output);
    outputs.keep();
    return output;
}

QByteArray readFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw platform::SystemError("Couldn't read " + fileName(path) + ": " + file.errorString() + ".");
    return file.readAll();
}

}  // namespace pellora::FileConverter
