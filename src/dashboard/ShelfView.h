#pragma once

#include <QWidget>

#include <vector>

class QLabel;
class QScrollArea;

namespace pellora {

class PlainButton;
class Shelf;
class ShelfItem;

// The shelf's box on the dashboard: "Shelf" with a "Clear" button while it holds files, then a
// 104-point box with a grid of the files (newest first, scrolling when they don't fit) or, empty,
// a dashed frame inviting a drop. It reports where the box and each file are to the shelf, in the
// island's window coordinates, so the notch can start dragging a file out. Sizes in design points
// at the notch-size scale.
class ShelfView : public QWidget {
    Q_OBJECT
public:
    ShelfView(Shelf& shelf, QWidget* parent = nullptr);

    void setScale(double scale);

    // Grid cells: at least 46 and at most 54 points wide, 6 apart.
    static constexpr double kMinCell = 46;
    static constexpr double kMaxCell = 54;
    static constexpr double kSpacing = 6;
    static constexpr double kBox = 104;

    PlainButton* clearButton() const { return m_clear; }
    // The cells that exist: those of the rows in view and one row either side, in shelf order,
    // the first being the file at `firstCell()` in the shelf's list.
    const std::vector<ShelfItem*>& cells() const { return m_cells; }
    std::size_t firstCell() const { return m_first; }
    QScrollArea* scrollArea() const { return m_scroll; }
    // The box's frame in this view's coordinates.
    QRectF boxRect() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void moveEvent(QMoveEvent*) override;
    void showEvent(QShowEvent*) override;

private:
    void rebuild();
    void layoutGrid();
    // Makes the cells of the rows in view (and one either side), keeping those it already has.
    void fillVisible();
    void reportFrames();
    double titleHeight() const;

    Shelf& m_shelf;
    double m_scale = 1;
    QLabel* m_title;
    PlainButton* m_clear;
    QScrollArea* m_scroll;
    QWidget* m_grid;
    std::vector<ShelfItem*> m_cells;
    std::size_t m_first = 0;
    // The grid as last laid out.
    int m_columns = 1;
    double m_cellWidth = 0, m_left = 0;
};

}  // namespace pellora
