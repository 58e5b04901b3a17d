#include "launcher/NotchHostingView.h"

#include "dashboard/MusicLibrary.h"
#include "dashboard/Shelf.h"
#include "launcher/LauncherModel.h"
#include "launcher/LauncherPanel.h"
#include "launcher/LauncherView.h"

#include <QDrag>
#include <QDragEnterEvent>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QMimeData>
#include <QMouseEvent>

#include <algorithm>
#include <cmath>

namespace pellora {

namespace {
constexpr double kDropMargin = 12;
constexpr double kDragThreshold = 3;
constexpr int kDragImage = 40;
}  // namespace

NotchHostingView::NotchHostingView(LauncherModel& model, LauncherPanel* panel)
    : QWidget(panel), m_model(model), m_panel(panel), m_view(new LauncherView(model, this)) {
    setAcceptDrops(true);
}

void NotchHostingView::resizeEvent(QResizeEvent*) { m_view->setGeometry(rect()); }

bool NotchHostingView::accepts(const QPoint& pos, const QObject* source) const {
    if (source == this) return false;  // a shelf file of ours passing back over the island
    if (!m_panel) return false;
    const QPointF global = mapToGlobal(QPointF(pos));
    return m_panel->islandRect().adjusted(-kDropMargin, -kDropMargin, kDropMargin, kDropMargin).contains(global);
}

bool NotchHostingView::update(const QPoint& pos, const QObject* source) {
    const bool a = accepts(pos, source);
    if (a && (m_model.mode() != NotchMode::dashboard || !m_model.expanded()))
        m_panel->present(NotchMode::dashboard, true);
    if (Shelf::shared().dropTargeted() != a) Shelf::shared().setDropTargeted(a);
    return a;
}

void NotchHostingView::dragEnterEvent(QDragEnterEvent* e) {
    // Taken in any case, so that moves keep arriving; whether a drop is allowed is decided per
    // position by the moves.
    const bool a = update(e->position().toPoint(), e->source());
    e->setDropAction(a ? Qt::CopyAction : Qt::IgnoreAction);
    e->accept();
}

void NotchHostingView::dragMoveEvent(QDragMoveEvent* e) {
    if (update(e->position().toPoint(), e->source())) {
        e->setDropAction(Qt::CopyAction);
        e->accept();
    } else {
        e->ignore();
    }
}

void NotchHostingView::dragLeaveEvent(QDragLeaveEvent*) { Shelf::shared().setDropTargeted(false); }

void NotchHostingView::dropEvent(QDropEvent* e) {
    if (!accepts(e->position().toPoint(), e->source())) {
        Shelf::shared().setDropTargeted(false);
        e->ignore();
        return;
    }
    if (performDrop(*e->mimeData())) {
        e->setDropAction(Qt::CopyAction);
        e->accept();
    } else {
        e->ignore();
    }
}

bool NotchHostingView::performDrop(const QMimeData& data) {
    Shelf::shared().setDropTargeted(false);
    if (music_library::addFrom(data)) {
        m_model.setLibrary(true);
        return true;
    }
    return Shelf::shared().paste(data).added;
}

bool NotchHostingView::mousePressed(const QMouseEvent& e) {
    // The shelf reports its frames in this view's coordinates, origin at the top left.
    const QPointF p = mapFrom(window(), e.position());
    const Shelf& shelf = Shelf::shared();
    m_pressedItem.reset();
    if (shelf.boxFrame.contains(p)) {
        for (const auto& [url, frame] : shelf.itemFrames) {
            if (!frame.contains(p)) continue;
            if (std::find(shelf.items().begin(), shelf.items().end(), url) == shelf.items().end()) continue;
            m_pressedItem = url;
            break;
        }
    }
    m_pressPoint = e.position().toPoint();
    return false;
}

bool NotchHostingView::mouseDragged(const QMouseEvent& e) {
    if (!m_pressedItem) return false;
    const QPointF d = e.position() - QPointF(m_pressPoint);
    if (std::hypot(d.x(), d.y()) <= kDragThreshold) return true;  // not yet a drag; held back
    const QUrl file = *m_pressedItem;
    m_pressedItem.reset();
    startFileDrag(file);
    return true;
}

void NotchHostingView::mouseReleased(const QMouseEvent&) { m_pressedItem.reset(); }

void NotchHostingView::startFileDrag(const QUrl& file) {
    auto* drag = new QDrag(this);
    auto* data = new QMimeData;
    data->setUrls({file});
    drag->setMimeData(data);
    const QIcon icon = QFileIconProvider().icon(QFileInfo(file.toLocalFile()));
    drag->setPixmap(icon.pixmap(kDragImage, kDragImage));
    drag->setHotSpot(QPoint(kDragImage / 2, kDragImage / 2));
    // Copy is the only operation offered, inside the application and out.
    drag->exec(Qt::CopyAction, Qt::CopyAction);
}

}  // namespace pellora
