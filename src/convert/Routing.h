#pragma once

// Routing: the kind of a file and the formats it can become, each naming the tool to install when
// none of the tools its route can use is present. A route is offered as ready only when what runs
// it is here: the image plugins, or the tool itself (FFmpeg for every video and audio route,
// assimp for models, ImageMagick for the formats it lists as writable and its policy allows).
// Functions of the file's name, the extension sets and the tools on disk (ImageMagick's format
// list is read once for each ImageMagick found, about a tenth of a second), callable from any
// thread; nothing here fails.

#include "convert/FileConverter.h"

#include <QObject>

#include <functional>
#include <vector>

namespace pellora::FileConverter {

// The kind of the file, from its lower-cased extension alone.
Kind kind(const QString& path);

// The formats offered for the file: every route of its kind except its own format, those that can
// run first and those that need a tool after them, each group in table order.
std::vector<Format> targets(const QString& path);

// Every route of the file's kind in table order, its own format included.
std::vector<Format> routes(const QString& path);

// The route id naming the same format as the (lower-cased) extension: jpeg is jpg, tif tiff …
QString canonical(const QString& ext);

// What kind() and routes() need of this system: the image plugins' lists (every plugin loaded) and
// the listing of the ImageMagick found, together a third of a second or more. Whether it is known
// for the tools found now (a listing that failed counts), so that in a KeptListingsOnly scope
// they load and run nothing and answer as outside it.
bool formatsLearnt();
// Learns it on the conversion threads, unless that is under way; `then` runs on the main thread
// afterwards (also when ImageMagick gave no listing), unless a `context` given is gone by then.
void learnFormats(QObject* context, std::function<void()> then);

}  // namespace pellora::FileConverter
