#pragma once

#include "wheels/WheelModel.h"

#include <QVariantAnimation>
#include <QWidget>

#include <optional>

class QPainter;

namespace pellora {

// Draws the shown page of the wheel: a ring of slices around a centre disc, or a list under a
// header; the highlighted slot, the typed query and the hint to the next page. It has no input
// of its own: everything follows from the model. Main thread only.
class WheelView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kAppearMs = 220;     // content scaling in when shown
    static constexpr int kHighlightMs = 120;  // the highlight moving to another slot

    explicit WheelView(WheelModel& model, QWidget* parent = nullptr);

    // Ends running animations at their final state (for still renders).
    void settle();

    // The hint line under the title: the next page after the Alt+` key, and "type to search" on
    // a list without a query, joined by "  ·  ".
    static QString hint(const WheelModel& model);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void modelChanged();
    void selectionChanged();
    void paintRing(QPainter& p, const std::vector<WheelSlot>& slotList);
    void paintCentre(QPainter& p, const QPointF& c, const std::vector<WheelSlot>& slotList);
    void paintList(QPainter& p, const std::vector<WheelSlot>& slotList);
    // The title, the query or subject, and the hint, stacked and centred in `box`.
    void paintHeader(QPainter& p, const QRectF& box);
    void paintLook(QPainter& p, const WheelSlot& slot, const QPointF& at, double big);
    void paintIcons(QPainter& p, const std::vector<QIcon>& icons, const QPointF& at, double big);
    // How highlighted slot i is now, 0 to 1, following the highlight animation.
    double highlight(int i) const;

    WheelModel& m_model;
    QVariantAnimation m_appear;
    QVariantAnimation m_move;
    std::optional<int> m_previous;  // the slot the highlight is leaving
    std::optional<int> m_last;      // the slot highlighted before the latest change
};

}  // namespace pellora
