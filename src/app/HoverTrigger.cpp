#include "app/HoverTrigger.h"

#include "core/Settings.h"
#include "core/WheelDebug.h"
#include "dashboard/NowPlaying.h"
#include "launcher/LauncherPanel.h"
#include "platform/Platform.h"

#include <algorithm>

namespace pellora {

HoverTrigger::HoverTrigger(LauncherPanel& panel) : QObject(&panel), m_panel(panel) {}

void HoverTrigger::start() {
    if (m_timer) return;
    m_timer = Scheduler::current().every(seconds(kPoll), this, [this] { tick(); });
}

std::optional<QRectF> HoverTrigger::hotZone(const QPointF& p, double leftExtra) {
    for (const auto& screen : LauncherPanel::screens()) {
        if (!screen.frame.adjusted(0, -2, 0, 2).contains(p)) continue;
        const QSizeF n = notch_metrics::notch(screen);
        const double w = n.width() + 40;
        // From 2 points above the top edge (where a pointer pushed against it rests) down to the
        // notch's bottom.
        return QRectF(screen.frame.center().x() - w / 2 - leftExtra, screen.frame.top() - 2, w + leftExtra,
                      n.height() + 2);
    }
    return std::nullopt;
}

void HoverTrigger::tick() {
    const auto now = Scheduler::current().now();
    auto elapsed = [&](const Scheduler::TimePoint& since) {
        return std::chrono::duration<double>(now - since).count();
    };
    std::optional<platform::PointerState> pointer;
    if (const auto& service = platform::services().pointer) pointer = service->state();
    auto& model = m_panel.model();

    if (m_panel.isVisible() && model.expanded()) {
        bool reset = false;
        if (m_panel.isShownOnScreen()) {
            m_hiddenSince.reset();
        } else if (!m_hiddenSince) {
            m_hiddenSince = now;
        } else if (elapsed(*m_hiddenSince) > kOffScreenReset) {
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
            m_enteredAt.reset();
            m_armed = false;
            if (model.mode() == NotchMode::dashboard && model.openedByHover) {
                QRectF island = m_panel.islandRect().adjusted(-kMargin, -kMargin, kMargin, kMargin);
                // Below a top panel, the way from the screen's edge to the island crosses it.
                if (const auto zone = hotZone(QPointF(island.center().x(), island.top() + kMargin - 1), 0))
                    island.setTop(std::min(island.top(), zone->top()));
                const bool inside = pointer && island.contains(QPointF(pointer->location));
                const bool held = pointer && pointer->buttonHeld;
                if (inside || held) {
                    m_leftAt.reset();
                } else if (!m_leftAt) {
                    m_leftAt = now;
                } else if (elapsed(*m_leftAt) > kGrace) {
                    m_panel.dismiss();
                    m_leftAt.reset();
                    m_armed = false;
                }
            } else {
                m_leftAt.reset();
            }
            return;
        }
    }

    m_hiddenSince.reset();
    m_leftAt.reset();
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
            if (elapsed(*m_enteredAt) >= kDwell - 1e-9) {
                m_enteredAt.reset();
                m_armed = false;
                m_panel.present(NotchMode::dashboard, true);
            }
        }
        return;
    }
    m_enteredAt.reset();
    m_armed = true;
    m_atNotch = false;
}

}  // namespace pellora
