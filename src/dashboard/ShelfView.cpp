#include "dashboard/ShelfView.h"

#include "dashboard/DashboardSymbols.h"
#include "dashboard/ScrollStyle.h"
#include "dashboard/Shelf.h"
#include "dashboard/ShelfItem.h"
#include "ui/Design.h"
#include "ui/PlainButton.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace pellora {

ShelfView::ShelfView(Shelf& shelf, QWidget* parent)
    : QWidget(parent),
      m_shelf(shelf),
      m_title(new QLabel(QStringLiteral("Shelf"), this)),
      m_clear(new PlainButton(QStringLiteral("Clear"), this)),
      m_scroll(new QScrollArea(this)),
      m_grid(new QWidget) {
    setAccessibleName(QStringLiteral("Shelf"));
    design::setTextColor(m_title, design::secondary());
    m_clear->setColor(design::secondary());
    m_clear->setAccessibleName(QStringLiteral("Clear"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setWidget(m_grid);
    m_scroll->setWidgetResizable(false);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_grid->setAutoFillBackground(false);
    design::applyDarkPalette(m_scroll);
    scroll_style::thin(m_scroll);
    connect(m_clear, &QAbstractButton::clicked, this, [this] { m_shelf.clear(); });
    connect(&m_shelf, &Shelf::itemsChanged, this, &ShelfView::rebuild);
    connect(&m_shelf, &Shelf::dropTargetedChanged, this, [this] {
        setAccessibleDescription(m_shelf.dropTargeted() ? QStringLiteral("Drop to add") : QString());
        update();
    });
    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        fillVisible();
        reportFrames();
    });
    setScale(1);
}

void ShelfView::setScale(double scale) {
    m_scale = scale;
    m_title->setFont(design::font(11, QFont::DemiBold, scale));
    m_clear->setLabelFont(design::font(11, QFont::Normal, scale));
    // Cells are drawn at one scale: all are made again.
    for (ShelfItem* cell : m_cells) {
        cell->hide();
        cell->deleteLater();
    }
    m_cells.clear();
    rebuild();
}

double ShelfView::titleHeight() const { return std::ceil(14 * m_scale); }

QRectF ShelfView::boxRect() const {
    return QRectF(0, titleHeight() + kSpacing * m_scale, width(), kBox * m_scale);
}

int ShelfView::heightForWidth(int) const { return int(std::ceil(titleHeight() + (kSpacing + kBox) * m_scale)); }
QSize ShelfView::sizeHint() const { return {design::px(210, m_scale), heightForWidth(0)}; }

void ShelfView::rebuild() {
    // Cells are kept by file: a paste that adds files makes only the cells that come into view.
    m_clear->setVisible(!m_shelf.items().empty());
    m_scroll->setVisible(!m_shelf.items().empty());
    layoutGrid();
    update();
}

void ShelfView::fillVisible() {
    const auto& items = m_shelf.items();
    const double s = m_scale;
    const double gap = kSpacing * s;
    const double pitch = ShelfItem::heightPoints() * s + gap;
    const int top = m_scroll->verticalScrollBar()->value();
    const int firstRow = std::max(0, int(std::floor(top / pitch)) - 1);
    const int lastRow = int(std::floor((top + m_scroll->height()) / pitch)) + 1;
    const std::size_t from = std::min(items.size(), std::size_t(firstRow) * std::size_t(m_columns));
    const std::size_t to = std::min(items.size(), std::size_t(lastRow + 1) * std::size_t(m_columns));

    std::unordered_map<QString, ShelfItem*> old;
    for (ShelfItem* c : m_cells) old.emplace(c->url().toString(), c);
    std::vector<ShelfItem*> cells;
    cells.reserve(to - from);
    for (std::size_t i = from; i < to; ++i) {
        ShelfItem* cell = nullptr;
        if (auto it = old.find(items[i].toString()); it != old.end()) {
            cell = it->second;
            old.erase(it);
        } else {
            cell = new ShelfItem(items[i], s, m_grid);
            cell->show();
        }
        const int row = int(i) / m_columns, col = int(i) % m_columns;
        const double x = m_left + col * (m_cellWidth + gap) + (m_cellWidth - cell->width()) / 2;
        cell->move(int(std::lround(x)), int(std::lround(row * pitch)));
        cells.push_back(cell);
    }
    // Cells that went go later: one of them may be running the menu that removed its file.
    for (auto& [url, cell] : old) {
        cell->hide();
        cell->deleteLater();
    }
    m_cells = std::move(cells);
    m_first = from;
}

void ShelfView::resizeEvent(QResizeEvent*) { layoutGrid(); }
void ShelfView::moveEvent(QMoveEvent*) { reportFrames(); }
void ShelfView::showEvent(QShowEvent*) { layoutGrid(); }

void ShelfView::layoutGrid() {
    const double s = m_scale;
    const int th = int(titleHeight());
    m_title->setGeometry(0, 0, width() / 2, th);
    const QSize cs = m_clear->sizeHint();
    m_clear->setGeometry(width() - cs.width(), (th - cs.height()) / 2, cs.width(), cs.height());
    const QRectF box = boxRect();
    const double pad = 6 * s;
    m_scroll->setGeometry(box.adjusted(pad, pad, -pad, -pad).toAlignedRect());
    // Adaptive columns: as many of at least the smallest width as fit, widened up to the largest.
    // Worked out from the scroll area's own width (its viewport may not have followed it yet):
    // the full width, or less a scroll bar when the rows don't fit.
    const double gap = kSpacing * s;
    const double rowHeight = ShelfItem::heightPoints() * s;
    const double inner = m_scroll->height();
    auto columnsFor = [&](double width) { return std::max(1, int(std::floor((width + gap) / (kMinCell * s + gap)))); };
    auto heightFor = [&](int columns) {
        const int rows = (int(m_shelf.items().size()) + columns - 1) / columns;
        return rows * rowHeight + std::max(0, rows - 1) * gap;
    };
    double avail = m_scroll->width();
    if (heightFor(columnsFor(avail)) > inner) avail -= m_scroll->verticalScrollBar()->sizeHint().width();
    const int columns = columnsFor(avail);
    const double cell = std::min(kMaxCell * s, (avail - gap * (columns - 1)) / columns);
    const double used = columns * cell + (columns - 1) * gap;
    m_columns = columns;
    m_cellWidth = cell;
    m_left = std::max(0.0, (avail - used) / 2);
    m_grid->resize(int(avail), int(std::ceil(heightFor(columns))));
    fillVisible();
    reportFrames();
}

void ShelfView::reportFrames() {
    QWidget* top = window();
    m_shelf.boxFrame = QRectF(mapTo(top, boxRect().topLeft()), boxRect().size());
    std::vector<std::pair<QUrl, QRectF>> frames;
    const QRect visible = m_scroll->viewport()->rect();
    for (ShelfItem* c : m_cells) {
        const QRect inViewport(c->mapTo(m_scroll->viewport(), QPoint(0, 0)), c->size());
        if (!visible.intersects(inViewport)) continue;
        frames.emplace_back(c->url(), QRectF(c->mapTo(top, QPoint(0, 0)), c->size()));
    }
    m_shelf.itemFrames = std::move(frames);
}

void ShelfView::paintEvent(QPaintEvent*) {
    // The frames follow every layout the box is drawn in.
    reportFrames();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double s = m_scale;
    const bool targeted = m_shelf.dropTargeted();
    const bool empty = m_shelf.items().empty();
    const QRectF box = boxRect();
    const double line = 1.2 * s;
    QPainterPath shape;
    shape.addRoundedRect(box.adjusted(line / 2, line / 2, -line / 2, -line / 2), 12 * s, 12 * s);
    p.fillPath(shape, design::white(targeted ? 0.08 : 0.03));
    QPen pen(targeted ? design::accent() : design::white(0.16), line);
    if (empty || targeted) pen.setDashPattern({5 / 1.2, 4 / 1.2});
    p.setPen(pen);
    p.drawPath(shape);
    if (empty) {
        const double sym = 18 * s;
        const QFont font = design::font(10, QFont::Normal, s);
        const double textH = std::ceil(13 * s);
        const double total = sym + 4 * s + textH;
        const double top = box.center().y() - total / 2;
        dashboard_symbols::draw(p, QStringLiteral("tray.and.arrow.down"),
                                QRectF(box.center().x() - sym / 2, top, sym, sym), design::secondary());
        p.setFont(font);
        p.setPen(design::secondary());
        p.drawText(QRectF(box.left(), top + sym + 4 * s, box.width(), textH), Qt::AlignHCenter | Qt::AlignTop,
                   QStringLiteral("Drop or Ctrl+V files here"));
    }
}

}  // namespace pellora
