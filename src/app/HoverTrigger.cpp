#include "app/HoverTrigger.h"

#include "core/Settings.h"
#include "core/WheelDebug.h"
#include "dashboard/NowPlaying.h"
#include "launcher/LauncherPanel.h"
#include "platform/Platform.h"

#include <QApplication>
#include <QPointer>
#include <QScopeGuard>
#include <QWidget>

#include <algorithm>

namespace pellora {

namespace {

using TimePoint = Scheduler::TimePoint;

bool passed(TimePoint since, double s, TimePoint now) {
    return std::chrono::duration<double>(now - since).count() >= s - 1e-9;
}

TimePoint after(TimePoint since, double s) {
    return since + std::chrono::duration_cast<TimePoint::duration>(std::chrono::duration<double>(s));
}

}  // namespace

HoverTrigger::HoverTrigger(LauncherPanel& panel) : QObject(&panel), m_panel(panel) {}

HoverTrigger::~HoverTrigger() {
    if (m_pointer) m_pointer->setMotionHandler(nullptr);
}

void HoverTrigger::start() {
    if (m_started) return;
    m_started = true;
    m_pointer = platform::services().pointer;
    QPointer<HoverTrigger> self(this);
    const bool reported = m_pointer && m_pointer->setMotionHandler([self] {
        if (self) self->update();
    });
    // Without motion reports, the pointer is polled; a pointer that can't be read isn't.
    if (!reported && m_pointer && m_pointer->unavailableReason().isEmpty())
        m_timer = Scheduler::current().every(seconds(kPoll), this, [this] { update(); });
    auto& model = m_panel.model();
    connect(&model, &LauncherModel::expandedChanged, this, &HoverTrigger::update);
    connect(&model, &LauncherModel::modeChanged, this, &HoverTrigger::update);
    connect(&model, &LauncherModel::peekChanged, this, &HoverTrigger::update);
    connect(&m_panel, &LauncherPanel::islandChanged, this, &HoverTrigger::update);
    update();
}

std::optional<QRectF> HoverTrigger::hotZone(const QPointF& p, double leftExtra) {
    for (const auto& screen : LauncherPanel::screens()) {
        if (!screen.frame.adjusted(0, -2, 0, 2).contains(p)) continue;
        const QSizeF n = notch_metrics::notch(screen);
        const double w = n.width() + 40;
        // From 2 points above the top edge (where a pointer pushed against it rests) down to the
        // notch's bottom, or to the edge row itself where there is no notch.
        const double below = screen.topInset > 0 ? n.height() : 0;
        return QRectF(screen.frame.center().x() - w / 2 - leftExtra, screen.frame.top() - 2, w + leftExtra, below + 2);
    }
    return std::nullopt;
}

void HoverTrigger::wakeAt(TimePoint when) {
    const auto now = Scheduler::current().now();
    if (m_wakeAt && *m_wakeAt >= now && *m_wakeAt <= when) return;
    m_wakeAt = when;
    const auto delay = std::max(Scheduler::Duration(0), std::chrono::ceil<Scheduler::Duration>(when - now));
    Scheduler::current().after(delay, this, [this, when] {
        if (m_wakeAt == when) m_wakeAt.reset();
        update();
    });
}

bool HoverTrigger::eventFilter(QObject* watched, QEvent* event) {
    // A popup menu closing leaves the pointer wherever it is: look again at once.
    if (event->type() == QEvent::Hide) {
        watched->removeEventFilter(this);
        update();
    }
    return QObject::eventFilter(watched, event);
}

void HoverTrigger::update() {
    // Opening and closing the island report back here; the look in progress has seen to them.
    if (m_updating) return;
    m_updating = true;
    const auto done = qScopeGuard([this] { m_updating = false; });

    const auto now = Scheduler::current().now();
    const auto pointer = m_pointer ? m_pointer->state() : std::nullopt;
    // While a menu is open the island holds still, as if the pointer were in it.
    QWidget* popup = QApplication::activePopupWidget();
    if (popup) popup->installEventFilter(this);
    auto& model = m_panel.model();

    if (m_panel.isVisible() && model.expanded()) {
        bool reset = false;
        if (m_panel.isShownOnScreen()) {
            m_hiddenSince.reset();
        } else if (!m_hiddenSince) {
            m_hiddenSince = now;
        } else if (passed(*m_hiddenSince, kOffScreenReset, now)) {
            qCInfo(wheelDebug, "hover: island open but off screen, resetting (mode=%s byHover=%d)",
                   qPrintable(notchModeName(model.mode())), int(model.openedByHover));
            model.setExpanded(false);
            m_panel.hide();
            NowPlaying::shared().idle();
            m_panel.updatePeek();
            m_panel.showPendingApproval();
            m_hiddenSince.reset();
            reset = true;
        }
        if (!reset) {
            if (m_hiddenSince) wakeAt(after(*m_hiddenSince, kOffScreenReset));
            m_enteredAt.reset();
            m_armed = false;
            if (model.mode() == NotchMode::dashboard && model.openedByHover) {
                QRectF island = m_panel.islandRect().adjusted(-kMargin, -kMargin, kMargin, kMargin);
                // Below a top panel, the way from the screen's edge to the island crosses it.
                if (const auto zone = hotZone(QPointF(island.center().x(), island.top() + kMargin - 1), 0))
                    island.setTop(std::min(island.top(), zone->top()));
                const bool inside = popup || (pointer && island.contains(QPointF(pointer->location)));
                const bool held = pointer && pointer->buttonHeld;
                if (inside || held) {
                    m_leftAt.reset();
                } else if (!m_leftAt) {
                    m_leftAt = now;
                } else if (passed(*m_leftAt, kGrace, now)) {
                    m_panel.dismiss();
                    m_leftAt.reset();
                    m_armed = false;
                }
                if (m_leftAt) wakeAt(after(*m_leftAt, kGrace));
            } else {
                m_leftAt.reset();
            }
            return;
        }
    }

    m_hiddenSince.reset();
    m_leftAt.reset();
    if (popup) {
        m_enteredAt.reset();
        return;
    }
    std::optional<QRectF> zone;
    if (pointer) zone = hotZone(QPointF(pointer->location), m_panel.peekWing());
    if (Settings::shared().hoverToOpen() && zone && zone->contains(QPointF(pointer->location))) {
        if (!m_atNotch) {
            m_atNotch = true;
            qCInfo(wheelDebug, "hover: pointer at notch, armed=%d visible=%d expanded=%d peek=%d", int(m_armed),
                   int(m_panel.isVisible()), int(model.expanded()), int(model.peek()));
        }
        if (m_armed) {
            if (!m_enteredAt) m_enteredAt = now;
            if (passed(*m_enteredAt, kDwell, now)) {
                m_enteredAt.reset();
                m_armed = false;
                m_panel.present(NotchMode::dashboard, true);
            } else {
                wakeAt(after(*m_enteredAt, kDwell));
            }
        }
        return;
    }
    m_enteredAt.reset();
    m_armed = true;
    m_atNotch = false;
}

}  // namespace pellora
