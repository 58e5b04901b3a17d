#pragma once

// RTF someone sent may name pictures and documents to load by path (INCLUDEPICTURE and like
// fields); LibreOffice loads them from anywhere on this computer whatever its link settings.

#include <QByteArray>

namespace pellora::FileConverter {

// Whether the bytes are RTF (whatever the file's name says).
bool isRichText(const QByteArray& bytes);

// The RTF with every field instruction that loads something by name (a picture, a text, a link,
// an import) emptied; the field's shown result (a picture the document stores itself among it)
// stays. Instructions split across groups or spelled with escapes are read as RTF reads them.
QByteArray withoutLoadingFields(const QByteArray& rtf);

}  // namespace pellora::FileConverter
