#include "convert/ModelConverter.h"

#include "convert/DocumentConverters.h"
#include "convert/OutputNames.h"
#include "convert/ToolRunner.h"

#include <QHash>

namespace pellora::FileConverter {

namespace {

// The extension written → assimp's export format.
const QHash<QString, QString>& exportFormats() {
    static const QHash<QString, QString> formats{{"obj", "objnomtl"}, {"stl", "stl"}, {"ply", "ply"}};
    return formats;
}

}  // namespace

bool canReadModel(const QString& ext) { return exportFormats().contains(ext); }

bool canWriteModel(const QString& ext) { return exportFormats().contains(ext); }

QString model(const QString& source, const QString& to) {
    if (!canWriteModel(to)) throw Failure("Can't write " + to.toUpper() + " models");
    const QString ext = pathExtension(source).toLower();
    if (!canReadModel(ext)) throw Failure("This system can't read " + ext.toUpper() + " models");
    const QString assimp = requireTool(Engine::assimp);

    Outputs outputs;
    const QString output = reserveWritable(outputs, folderOf(source) + "/" + stem(source) + "." + to);
    const QString staged = outputs.staging(output);
    try {
        // assimp tells what went wrong on standard output.
        sync::run(assimp, {"export", source, staged, "-f" + exportFormats().value(to)}, {}, Messages::bothOutputs);
    } catch (const Failure& failure) {
        if (failure.errorDescription().contains("Failed to load")) throw Failure("Couldn't read " + fileName(source));
        throw;
    }
    requireMade(staged, "assimp", source);
    outputs.place(staged, output);
    outputs.keep();
    return output;
}

}  // namespace pellora::FileConverter
