#pragma once

// The extension sets a file's kind and its routes are decided by. Every member is a lower-case
// extension without the dot; callers look up an extension they have already lower-cased. Each set
// is built once, on first use from any thread.

#include <QSet>
#include <QString>

namespace pellora::FileConverter {

const QSet<QString>& magickOnlyExts();
const QSet<QString>& documentExts();
const QSet<QString>& spreadsheetExts();
const QSet<QString>& presentationExts();
const QSet<QString>& ebookExts();
// Videos and audio the in-app converters handle without FFmpeg, and those only FFmpeg handles.
const QSet<QString>& avVideoExts();
const QSet<QString>& ffVideoExts();
const QSet<QString>& afAudioExts();
const QSet<QString>& ffAudioExts();
const QSet<QString>& archiveExts();
const QSet<QString>& modelExts();

// What this system's image readers take: every format name the installed image plugins read and
// every file-name extension of the MIME types they read.
const QSet<QString>& imageReadExts();
// The MIME types the installed image plugins write.
const QSet<QString>& imageWriteIDs();
// Whether the two sets above are built: asking for them then loads no plugin.
bool imagePluginsListed();

// The MIME type this system knows for files with the extension, or the empty text when it knows
// none.
QString imageTypeFor(const QString& ext);
// Whether an image of the extension can be written here: a known type the image plugins write.
bool canWriteImage(const QString& ext);

}  // namespace pellora::FileConverter
