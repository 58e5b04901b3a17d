#pragma once

#include "dashboard/RecordDrag.h"

#include <QRectF>
#include <QVariantAnimation>
#include <QWidget>

#include <optional>

namespace pellora {

class DashboardState;
class LibraryView;
class NotesView;
class NowPlaying;
class Phonograph;
class ShelfView;
class Transport;

// The dashboard below the notch: one row with the turntable and its transport on the left and,
// beside them, the to-do list and the shelf, or the record crate while the model's `library` flag
// is set. A record dragged out of the crate is drawn under the pointer; released on the turntable
// (or within 8 points of it) it plays. Coordinates of the drag and the deck are the dashboard's,
// in design points.
class DashboardView : public QWidget {
    Q_OBJECT
public:
    DashboardView(DashboardState& model, NowPlaying& player, QWidget* parent = nullptr);

    void setScale(double scale);

    // The turntable's frame, in the dashboard's points.
    QRectF deck() const;
    const std::optional<RecordDrag>& drag() const { return m_drag; }
    void setDrag(std::optional<RecordDrag> drag);
    // Whether the dragged record is over the turntable (8 points of grace on every side).
    bool overDeck() const;
    // A record let go at a point: played when the point is on the turntable, else left alone.
    void drop(const FavoritePlaylist& record, QPointF point);
    // The dragged record's drawn diameter in points: 64 over the deck, else 72.
    double dragSize() const { return overDeck() ? 64 : 72; }

    Phonograph* phonograph() const { return m_phonograph; }
    Transport* transport() const { return m_transport; }
    NotesView* notesView() const { return m_notes; }
    ShelfView* shelfView() const { return m_shelf; }
    LibraryView* libraryView() const { return m_library; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    bool event(QEvent* e) override;
    void resizeEvent(QResizeEvent*) override;
    void showEvent(QShowEvent*) override;

private:
    class DragOverlay;

    void follow();
    void layoutParts();

    DashboardState& m_model;
    NowPlaying& m_player;
    double m_scale = 1;
    std::optional<RecordDrag> m_drag;
    Phonograph* m_phonograph;
    Transport* m_transport;
    NotesView* m_notes;
    ShelfView* m_shelf;
    LibraryView* m_library;
    DragOverlay* m_overlay;
};

}  // namespace pellora
