#pragma once

#include "core/FavoritePlaylist.h"
#include "dashboard/RecordDrag.h"

#include <QImage>
#include <QVariantAnimation>
#include <QWidget>

#include <functional>
#include <optional>

namespace pellora {

// One record in the library's crate: its square cover with the vinyl peeking out to the right,
// its title and subtitle. Dragged, it hands out a RecordDrag in the dashboard's points and its
// vinyl slides back into the sleeve; double-clicked or from its menu it plays; its menu also
// removes it. The cover is 58 points, the sleeve 74 wide, at the notch-size scale.
class Sleeve : public QWidget {
    Q_OBJECT
public:
    static constexpr double kCover = 58;

    // `space`: the widget whose coordinates, in points, the drag reports.
    Sleeve(const FavoritePlaylist& record, QWidget* space, double scale, QWidget* parent = nullptr);

    const FavoritePlaylist& record() const { return m_record; }
    // The same record as the library now holds it (its name, subtitle or cover filled in).
    void setRecord(const FavoritePlaylist& record);
    const QImage& art() const { return m_art; }
    bool lifted() const { return m_lifted; }
    void setLifted(bool lifted);

    // The drag as it moves (nullopt when it ends), and where it ended.
    std::function<void(std::optional<RecordDrag>)> onDrag;
    std::function<void(const FavoritePlaylist&, QPointF)> onDrop;

    void play() const;
    void removeFromLibrary() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void mouseDoubleClickEvent(QMouseEvent*) override;
    void contextMenuEvent(QContextMenuEvent*) override;

private:
    QPointF inSpace(const QPointF& local) const;

    FavoritePlaylist m_record;
    QWidget* m_space;
    double m_scale;
    QImage m_art;
    bool m_coverAsked = false;
    bool m_lifted = false;
    std::optional<QPointF> m_pressAt;
    bool m_dragging = false;
    QVariantAnimation m_slide;  // drawing only: 0 out beside the sleeve, 1 tucked in
    double m_tucked = 0;
};

}  // namespace pellora
