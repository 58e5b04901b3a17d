/*
 * Shows a short notice near the pointer in a capsule-shaped window that takes no input.
 * Toast::show puts the text and state into the ToastModel, whose changed signal makes the
 * ToastView update its spinner, symbol and label. The window is made at the first show and reused
 * after that; only a hidden one is placed anew. Each show gets a number, by which a hide timer
 * tells whether its notice is still the latest.
 */
#include "ui/Toast.h"

#include "core/PointerLocation.h"
#include "core/Scheduler.h"
#include "platform/Platform.h"
#include "ui/Design.h"
#include "ui/LineLimitedLabel.h"
#include "ui/Screens.h"
#include "ui/Spinner.h"
#include "ui/SymbolView.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QWindow>

#include <algorithm>

namespace pellora {

namespace {

// Holds the one shared toast: shared fills it on demand and resetShared empties it, which ends
// references handed out before.
std::unique_ptr<Toast>& sharedSlot() {
    static std::unique_ptr<Toast> s;
    return s;
}

}  // namespace

void ToastModel::set(const QString& text, bool error, bool busy) {
    m_text = text;
    m_error = error;
    m_busy = busy;
    emit changed();
}

ToastView::ToastView(ToastModel& model, QWidget* parent)
    : QWidget(parent),
      m_model(model),
      m_spinner(new Spinner(this)),
      m_symbol(new SymbolView(QStringLiteral("checkmark.circle.fill"), design::green(), this)),
      m_label(new LineLimitedLabel(this)) {
    design::applyDarkPalette(this);
    m_spinner->setFixedSize(16, 16);
    m_symbol->setSide(16);
    m_label->setTextFormat(Qt::PlainText);
    m_label->setMaxLines(2);
    m_label->setFont(design::font(12, QFont::Medium, 1));
    design::setTextColor(m_label, Qt::white);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 8, 14, 8);
    row->setSpacing(8);
    row->addWidget(m_spinner, 0, Qt::AlignVCenter);
    row->addWidget(m_symbol, 0, Qt::AlignVCenter);
    row->addWidget(m_label, 1, Qt::AlignVCenter);
    connect(&m_model, &ToastModel::changed, this, &ToastView::sync);
    // show fills the model before it makes the view, so the first signal has been missed.
    sync();
}

void ToastView::sync() {
    // Busy goes before error: the spinner takes the symbol's place, even that of the warning.
    m_spinner->setVisible(m_model.busy());
    m_symbol->setVisible(!m_model.busy());
    if (m_model.error()) m_symbol->setSymbol(QStringLiteral("exclamationmark.triangle.fill"), design::orange());
    else m_symbol->setSymbol(QStringLiteral("checkmark.circle.fill"), design::green());
    m_label->setText(m_model.text());
}

void ToastView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect());
    QPainterPath capsule;
    capsule.addRoundedRect(r, r.height() / 2, r.height() / 2);
    p.fillPath(capsule, QColor(0, 0, 0, int(0.82 * 255)));
}

Toast& Toast::shared() {
    auto& s = sharedSlot();
    if (!s) s.reset(new Toast());
    return *s;
}

void Toast::resetShared() { sharedSlot().reset(); }

bool Toast::isShown() const { return m_panel && m_panel->isVisible(); }

// Starts centred, 24 pixels below the pointer, then moves into the usable area of the screen that
// holds it. A pointer on no screen leaves the position as it is.
QPoint Toast::origin(const QPoint& pointer) {
    const double w = kSize.width(), h = kSize.height();
    double x = pointer.x() - w / 2;
    double y = pointer.y() + 24;
    for (const auto& screen : screens::all()) {
        if (!screen.frame.contains(pointer)) continue;
        const QRectF& visible = screen.visibleFrame;
        x = std::max(x, visible.left());
        x = std::min(visible.left() + visible.width() - w, x);
        y = std::min(y, visible.top() + visible.height() - h);
        break;
    }
    return QPoint(int(x), int(y));
}

void Toast::show(const QString& text, bool error, bool sticky) {
    // `sticky` also serves as the busy flag, so a notice that stays shows the spinner.
    m_model.set(text, error, sticky);
    if (!m_panel) {
        m_panel = std::make_unique<ToastView>(m_model);
        // WORKAROUND: an override-redirect window is how X11 keeps a notice above every window,
        // full-screen ones included, on every desktop, without the window manager moving it.
        m_panel->setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                                Qt::X11BypassWindowManagerHint | Qt::WindowTransparentForInput |
                                Qt::NoDropShadowWindowHint);
        m_panel->setAttribute(Qt::WA_TranslucentBackground);
        m_panel->setAttribute(Qt::WA_ShowWithoutActivating);
        m_panel->setAttribute(Qt::WA_QuitOnClose, false);
        m_panel->setFixedSize(kSize);
        // Without a compositor the see-through corners would show black: only the capsule is drawn.
        QPainterPath capsule;
        // One pixel larger all round, since a mask has hard edges and would cut into the smooth
        // ones of the capsule.
        const QRectF r = QRectF(m_panel->rect()).adjusted(-1, -1, 1, 1);
        capsule.addRoundedRect(r, r.height() / 2, r.height() / 2);
        m_panel->setMask(QRegion(capsule.toFillPolygon().toPolygon()));
        // The capsule is drawn on a clear window: a compositor's shadow would box it in.
        m_panel->winId();
        if (const auto& effects = platform::services().windowEffects) effects->disableShadow(*m_panel->windowHandle());
    }
    // A toast already on screen changes its text in place instead of jumping to the pointer.
    if (!m_panel->isVisible()) {
        // Without a readable pointer: the middle of the main screen.
        auto pointer = pointerLocation();
        if (!pointer)
            if (const auto main = screens::at(std::nullopt)) pointer = main->visibleFrame.center().toPoint();
        m_panel->move(origin(pointer.value_or(QPoint())));
        m_panel->show();
        m_panel->raise();
    }
    // With show 1 waiting to hide, show 2 makes m_shows 2; the first timer finds 1 != 2 and does
    // nothing. A sticky show counts too, so an older timer can't hide it.
    const std::uint64_t show = ++m_shows;
    if (sticky) return;
    Scheduler::current().after(seconds(error ? kHideError : kHide), m_panel.get(), [this, show] {
        if (show == m_shows) m_panel->hide();
    });
}

}  // namespace pellora
