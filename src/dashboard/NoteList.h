#pragma once

#include "core/Scheduler.h"

#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

namespace pellora {

// The to-do list's rows stacked top to bottom at the box's width. When the order changes with
// motion, each row glides from where it is drawn to its new place (0.2 s, easing out) on the
// scheduler's clock; the rows themselves are moved, never rebuilt, so a field being edited keeps
// its focus and caret. Without motion, a row whose place changed is put there at once.
class NoteList : public QWidget {
public:
    static constexpr Scheduler::Duration kMoveDuration = seconds(0.2);

    explicit NoteList(QWidget* parent = nullptr);

    void setSpacing(int spacing);
    // The rows (children of this box) in the order shown.
    void setRows(const std::vector<QWidget*>& rows, bool animated);
    const std::vector<QWidget*>& rows() const;
    // Where a row rests once the motion is over.
    int restingY(const QWidget* row) const;
    bool moving() const { return m_start.has_value(); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {0, m_height}; }

protected:
    bool event(QEvent* e) override;
    void resizeEvent(QResizeEvent*) override;

private:
    struct Slot {
        QWidget* row;
        int from;  // where the motion started
        int to;    // where it ends
    };
    // Resting places from the rows' heights, in order.
    void measure();
    // Puts every row where it is at this moment of the motion.
    void place();

    int m_spacing = 0;
    int m_height = 0;
    std::vector<Slot> m_slots;
    std::vector<QWidget*> m_rows;
    std::optional<Scheduler::TimePoint> m_start;
    std::unique_ptr<Scheduler::Timer> m_frames;
};

}  // namespace pellora
