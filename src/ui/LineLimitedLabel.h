#pragma once

#include <QLabel>

namespace pellora {

// A wrapping label that shows at most `lines` lines of its text (the rest is cut off) and is
// exactly as high as the lines it shows.
class LineLimitedLabel : public QLabel {
    Q_OBJECT
public:
    explicit LineLimitedLabel(QWidget* parent = nullptr);

    void setMaxLines(int lines);
    int maxLines() const { return m_maxLines; }
    // How many lines the text takes at the given width, before the limit.
    int lineCount(int width) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

private:
    int m_maxLines = 0;  // 0: no limit
};

}  // namespace pellora
