#pragma once

#include "convert/FileConverter.h"

#include <QString>
#include <QUrl>

#include <functional>
#include <optional>
#include <vector>

class QMimeData;
class QObject;

namespace pellora {

// What the smart wheel asks of file conversion and the shelf, as the application wires it. A
// member left empty is a service that isn't available yet: its slots say so instead of acting.

// The kind of a file, decided by its extension.
using FileKind = FileConverter::Kind;

// One format a file can be converted to.
struct ConvertFormat {
    // An outside tool a route needs and that isn't installed.
    struct Tool {
        QString title;    // "FFmpeg"
        QString install;  // the command that installs it
        bool operator==(const Tool&) const = default;
    };
    QString id;     // the route ("jpg", "720p", "extract")
    QString ext;    // the extension written
    QString label;  // the shown name
    std::optional<Tool> missing;

    bool operator==(const ConvertFormat&) const = default;
};

// The jobs run off the main thread and return the files they wrote beside their sources; a
// failure throws a std::exception whose what() is one user-readable sentence (UTF-8).
struct SmartWheelServices {
    using One = std::function<QUrl(const QUrl&)>;
    using Many = std::function<QUrl(const std::vector<QUrl>&)>;

    // Whether kind and targets answer now without loading or running anything; when they don't,
    // what they need is learnt off the main thread and `then` runs on the main thread once it is
    // (unless a `context` given is gone). Empty: they always do.
    std::function<bool(QObject* context, std::function<void()> then)> formatsReady;
    std::function<FileKind(const QUrl&)> kind;
    std::function<std::vector<ConvertFormat>(const QUrl&)> targets;
    std::function<std::vector<QUrl>(const QUrl&, const ConvertFormat&)> convert;

    Many zip;
    One shrinkImage;
    One grayscale;  // a gray copy of an image in a format it can be written in, named "<stem> (gray)"
    Many imagesToPDF;
    One reducePDF;
    Many mergePDFs;
    std::function<std::vector<QUrl>(const QUrl&)> splitPDF;
    One compressVideo;

    // Takes the files (or image, or text) the data offers into the shelf, and tells the outcome
    // once it is known (the copies have ended), on the main thread. Main thread.
    struct ShelfPaste {
        bool added = false;  // anything landed on the shelf
        QString notAdded;    // one sentence on what was left out and why; empty when nothing was
    };
    std::function<void(const QMimeData&, std::function<void(ShelfPaste)>)> shelfPaste;
};

namespace smart_wheel {

// The services as this system has them: file conversion's routing, its dispatcher and file
// actions, and the dashboard's shelf.
SmartWheelServices systemServices();

}  // namespace smart_wheel

}  // namespace pellora
