#include "convert/Archives.h"

#include "convert/OutputNames.h"
#include "convert/ToolRunner.h"

#include <QDir>

namespace pellora::FileConverter {

namespace {

const QString kTar = QStringLiteral("/usr/bin/bsdtar");
const QString kZip = QStringLiteral("/usr/bin/zip");

// The deepest folder that holds every one of the paths.
QString commonFolder(const QStringList& paths) {
    QStringList common = folderOf(paths.front()).split('/');
    for (const QString& path : paths) {
        const QStringList parts = folderOf(path).split('/');
        qsizetype same = 0;
        while (same < common.size() && same < parts.size() && common[same] == parts[same]) ++same;
        common.resize(same);
    }
    const QString folder = common.join('/');
    return folder.isEmpty() ? QStringLiteral("/") : folder;
}

}  // namespace

void pack(const QString& folder, const QString& to, const QString& formatId) {
    QStringList args;
    if (formatId == "zip") {
        args = {"--format", "zip", "-cf"};
    } else if (formatId == "7z") {
        args = {"--format", "7zip", "-cf"};
    } else if (formatId == "tar.gz") {
        args = {"-czf"};
    } else if (formatId == "tar.xz") {
        args = {"-cJf"};
    } else {
        args = {"-cf"};
    }
    args << to << "-C" << folder << ".";
    sync::run(kTar, args);
}

namespace sync {

QString archive(const QString& source, const Format& format) {
    const QString folder = folderOf(source);
    // A name that is all extension (".tar.gz") has no stem; its outputs still go in its own folder.
    const QString name = stem(source).isEmpty() ? QStringLiteral("Archive") : stem(source);
    Outputs outputs;
    if (format.id == "extract") {
        const QString destination = outputs.reserveFolder(folder + "/" + name);
        sync::run(kTar, {"-xf", source, "-C", destination});
        outputs.keep();
        return destination;
    }
    const TempFolder contents;
    sync::run(kTar, {"-xf", source, "-C", contents.path()});
    const QString output = outputs.reserveFile(folder + "/" + name + "." + format.ext);
    const QString staged = outputs.staging(output);
    pack(contents.path(), staged, format.id);
    requireMade(staged, "bsdtar", source);
    outputs.place(staged, output);
    outputs.keep();
    return output;
}

QString zip(const QStringList& items) {
    if (items.isEmpty()) throw Failure("Nothing to compress");
    QStringList paths;
    for (const QString& item : items) paths << QDir::cleanPath(item);
    Outputs outputs;
    QString output, workingFolder;
    QStringList names;
    if (paths.size() == 1) {
        output = outputs.reserveFile(folderOf(paths.front()) + "/" + fileName(paths.front()) + ".zip");
        workingFolder = folderOf(paths.front());
        names << fileName(paths.front());
    } else {
        output = outputs.reserveFile(folderOf(paths.front()) + "/Archive.zip");
        workingFolder = commonFolder(paths);
        const QDir base(workingFolder);
        for (const QString& path : paths) names << base.relativeFilePath(path);
    }
    // zip reads an item named "-" as standard input, even after "--"; a leading "./" keeps every
    // name a path (zip drops it from the entry).
    for (QString& name : names)
        if (name.startsWith('-')) name.prepend(QLatin1String("./"));
    // zip writes into a temporary file beside its output and renames it at the end; ended on the
    // way (for want of room, or by the quit), it would leave that file beside the items.
    const QString staged = outputs.stagingInFolder(output);
    // -MM: an item that is missing fails the run instead of being left out. zip says why on
    // standard output.
    sync::run(kZip, QStringList{"-r", "-q", "-y", "-MM", staged, "--"} + names, workingFolder, Messages::bothOutputs);
    requireMade(staged, "zip", paths.size() == 1 ? paths.front() : output);
    outputs.place(staged, output);
    outputs.keep();
    return output;
}

}  // namespace sync

QFuture<QString> archive(const QString& source, const Format& format) {
    return background([=] { return sync::archive(source, format); });
}

QFuture<QString> zip(const QStringList& items) {
    return background([=] { return sync::zip(items); });
}

}  // namespace pellora::FileConverter
