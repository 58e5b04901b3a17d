#include "platform/linux/ReadText.h"

#include <QTextBoundaryFinder>

namespace pellora::platform::linux_backend {

QString readText(const QString& text) {
    if (text.size() <= kReadCharacters) return text;
    // A character takes a few code units at most, save for rare long clusters, which are cut
    // before their end.
    QString near = text.left(kReadCharacters * 8);
    if (near.back().isHighSurrogate()) near.chop(1);
    QTextBoundaryFinder f(QTextBoundaryFinder::Grapheme, near);
    qsizetype count = 0, cut = 0;
    while (count < kReadCharacters) {
        const qsizetype next = f.toNextBoundary();
        if (next < 0 || (next == near.size() && near.size() < text.size())) break;
        cut = next;
        ++count;
    }
    // A single cluster longer than the whole look: cut inside it.
    return cut > 0 ? near.left(cut) : near;
}

}  // namespace pellora::platform::linux_backend
