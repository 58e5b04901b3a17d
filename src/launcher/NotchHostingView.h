#pragma once

#include <QPoint>
#include <QUrl>
#include <QWidget>

#include <optional>

class QMimeData;
class QMouseEvent;

namespace pellora {

class LauncherModel;
class LauncherPanel;
class LauncherView;

// The notch panel's content: it hosts the island and is its drop target and drag source. Music
// links dropped on the island become records of the library, files, images and text go onto the
// shelf, and a drag that reaches a closed island opens the dashboard. A file on the shelf can be
// dragged out, always as a copy.
class NotchHostingView : public QWidget {
    Q_OBJECT
public:
    NotchHostingView(LauncherModel& model, LauncherPanel* panel);

    LauncherView* launcherView() const { return m_view; }
    const std::optional<QUrl>& pressedItem() const { return m_pressedItem; }

    // Whether a drag at `pos` (this view's coordinates) from `source` may drop here: over the
    // island grown by 12 points, and not a shelf file of our own passing back over it.
    bool accepts(const QPoint& pos, const QObject* source) const;
    // Handles the pasteboard of a drop: the music library first, else the shelf.
    bool performDrop(const QMimeData& data);

    // The mouse, before the island's widgets see it (positions in window coordinates); true
    // when the event is taken here.
    bool mousePressed(const QMouseEvent& e);
    bool mouseDragged(const QMouseEvent& e);
    void mouseReleased(const QMouseEvent& e);

protected:
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dragMoveEvent(QDragMoveEvent* e) override;
    void dragLeaveEvent(QDragLeaveEvent* e) override;
    void dropEvent(QDropEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    // The operation offered for a drag at `pos`: true for copy, false for none.
    bool update(const QPoint& pos, const QObject* source);
    void startFileDrag(const QUrl& file);

    LauncherModel& m_model;
    LauncherPanel* m_panel;
    LauncherView* m_view;
    std::optional<QUrl> m_pressedItem;
    QPoint m_pressPoint;
};

}  // namespace pellora
