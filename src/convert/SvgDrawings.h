#pragma once

// SVG drawings keep to their own folder. Qt's SVG renderer (and ImageMagick's) loads every picture
// a drawing names, from anywhere on this computer; a drawing is therefore only drawn as this
// makes it.

#include <QByteArray>
#include <QString>

namespace pellora::FileConverter {

// The drawing (an SVGZ unpacked) with every picture it names made part of it: a picture file
// inside `folder` (links resolved, %-escapes decoded) as a data address, anything else (a file
// elsewhere, an address on the network, another drawing, a style sheet outside) left out. A
// drawing whose XML can't be read is passed on as it is only when it names nothing at all.
// Throws a Failure "Couldn't read <name>" when it can't be made to keep to the folder.
QByteArray drawingInFolder(const QByteArray& bytes, const QString& folder, const QString& name);

// Whether the bytes are an SVG drawing, packed or not.
bool isDrawing(const QByteArray& bytes);

}  // namespace pellora::FileConverter
