/*
 * Limits a label's height to a number of lines. QLabel doesn't tell how many lines its text takes,
 * so countLines lays the text out again in a scratch QTextDocument and adds them up.
 * heightForWidth compares that with the limit, and sizeHint follows it for the current width.
 */
#include "ui/LineLimitedLabel.h"

#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>

namespace pellora {

namespace {

// The label's text laid out the way the label lays it out.
int countLines(const QLabel& label, int width) {
    QTextDocument doc;
    doc.setDefaultFont(label.font());
    doc.setDocumentMargin(0);
    if (label.textFormat() == Qt::RichText) doc.setHtml(label.text());
    else doc.setPlainText(label.text());
    // Margins can leave a width of zero or less, and a document with width -1 doesn't wrap at all.
    doc.setTextWidth(std::max(1, width));
    doc.documentLayout();  // lays it out
    int lines = 0;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
        if (b.layout()) lines += std::max(1, b.layout()->lineCount());
    return lines;
}

}  // namespace

LineLimitedLabel::LineLimitedLabel(QWidget* parent) : QLabel(parent) {
    setWordWrap(true);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    QSizePolicy sp(QSizePolicy::Preferred, QSizePolicy::Preferred);
    sp.setHeightForWidth(true);
    setSizePolicy(sp);
}

void LineLimitedLabel::setMaxLines(int lines) {
    m_maxLines = lines;
    updateGeometry();
}

int LineLimitedLabel::lineCount(int width) const {
    if (text().isEmpty()) return 0;
    return countLines(*this, width - contentsMargins().left() - contentsMargins().right());
}

int LineLimitedLabel::heightForWidth(int width) const {
    const int full = QLabel::heightForWidth(width);
    if (m_maxLines <= 0) return full;
    const int lines = lineCount(width);
    if (lines <= m_maxLines) return full;
    const QFontMetrics fm(font());
    // A limit of 2 and a line spacing of 15 give 30 plus the margins.
    return m_maxLines * fm.lineSpacing() + contentsMargins().top() + contentsMargins().bottom();
}

QSize LineLimitedLabel::sizeHint() const {
    QSize s = QLabel::sizeHint();
    if (width() > 0) s.setHeight(heightForWidth(width()));
    return s;
}

QSize LineLimitedLabel::minimumSizeHint() const {
    QSize s = QLabel::minimumSizeHint();
    // Lets a layout make the label narrower than its text asks for.
    s.setWidth(0);
    return s;
}

}  // namespace pellora
