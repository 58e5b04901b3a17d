#include "dashboard/NoteList.h"

#include <QEasingCurve>
#include <QEvent>

#include <algorithm>
#include <cmath>

namespace pellora {

namespace {
// An ease-out of the common timing curve (0, 0, 0.58, 1).
const QEasingCurve& easeOut() {
    static const QEasingCurve curve = [] {
        QEasingCurve c(QEasingCurve::BezierSpline);
        c.addCubicBezierSegment(QPointF(0, 0), QPointF(0.58, 1), QPointF(1, 1));
        return c;
    }();
    return curve;
}

// About 60 frames a second while rows move.
constexpr Scheduler::Duration kFrame{16};
}  // namespace

NoteList::NoteList(QWidget* parent) : QWidget(parent) { setAutoFillBackground(false); }

void NoteList::setSpacing(int spacing) {
    m_spacing = spacing;
    measure();
    place();
}

const std::vector<QWidget*>& NoteList::rows() const { return m_rows; }

int NoteList::restingY(const QWidget* row) const {
    for (const Slot& s : m_slots)
        if (s.row == row) return s.to;
    return -1;
}

void NoteList::setRows(const std::vector<QWidget*>& rows, bool animated) {
    std::vector<Slot> before = std::move(m_slots);
    m_rows = rows;
    m_slots.clear();
    for (QWidget* row : rows) m_slots.push_back({row, 0, 0});
    measure();
    for (Slot& s : m_slots) {
        auto old = std::find_if(before.begin(), before.end(), [&](const Slot& b) { return b.row == s.row; });
        if (old == before.end()) {
            s.from = s.to;  // a new row appears in its place
        } else if (animated) {
            s.from = s.row->y();  // from where it is drawn now, even mid-way through a motion
        } else {
            // A row whose place did not change goes on with its motion; the others jump.
            s.from = old->to == s.to ? old->from : s.to;
        }
    }
    if (animated) {
        m_start = Scheduler::current().now();
        if (!m_frames) m_frames = Scheduler::current().every(kFrame, this, [this] { place(); });
    }
    place();
}

void NoteList::measure() {
    int y = 0;
    for (Slot& s : m_slots) {
        if (&s != &m_slots.front()) y += m_spacing;
        s.to = y;
        y += s.row->sizeHint().height();
    }
    if (y != m_height) {
        m_height = y;
        updateGeometry();
    }
}

void NoteList::place() {
    double progress = 1;
    if (m_start) {
        const double elapsed = std::chrono::duration<double>(Scheduler::current().now() - *m_start).count();
        progress = std::clamp(elapsed / std::chrono::duration<double>(kMoveDuration).count(), 0.0, 1.0);
    }
    const double eased = easeOut().valueForProgress(progress);
    for (Slot& s : m_slots) {
        if (progress >= 1) s.from = s.to;
        const int y = int(std::lround(s.from + (s.to - s.from) * eased));
        s.row->setGeometry(0, y, width(), s.row->sizeHint().height());
    }
    if (progress >= 1) {
        m_start.reset();
        m_frames.reset();
    }
}

bool NoteList::event(QEvent* e) {
    // A row's height changed (a task ticked shows its text as a label instead of a field).
    if (e->type() == QEvent::LayoutRequest) {
        measure();
        place();
        return true;
    }
    return QWidget::event(e);
}

void NoteList::resizeEvent(QResizeEvent*) { place(); }

QSize NoteList::sizeHint() const {
    int w = 0;
    for (const Slot& s : m_slots) w = std::max(w, s.row->sizeHint().width());
    return {w, m_height};
}

}  // namespace pellora
