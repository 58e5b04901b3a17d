#pragma once

#include <QImage>
#include <QUrl>
#include <QWidget>

class QMimeData;

namespace pellora {

// One file on the shelf: its picture (the type icon first, a thumbnail once made) and its name,
// cut in the middle. Double-click opens it; the context menu opens, copies, shows it in its folder
// or removes it. 48 points wide, at the notch-size scale.
class ShelfItem : public QWidget {
    Q_OBJECT
public:
    ShelfItem(const QUrl& url, double scale, QWidget* parent = nullptr);

    const QUrl& url() const { return m_url; }
    bool hasThumbnail() const { return !m_thumb.isNull(); }
    static constexpr double kWidth = 48;
    static double heightPoints();

    void open() const;
    void copy() const;
    void reveal() const;
    // What "Copy" puts on the clipboard: the file as a URI list (and as the file managers' copied
    // files), nothing else.
    static QMimeData* clipboardData(const QUrl& url);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseDoubleClickEvent(QMouseEvent*) override;
    void contextMenuEvent(QContextMenuEvent*) override;

private:
    QUrl m_url;
    double m_scale;
    QImage m_icon;
    QImage m_thumb;
    bool m_requested = false;
};

}  // namespace pellora
