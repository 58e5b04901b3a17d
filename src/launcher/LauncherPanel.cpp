#include "launcher/LauncherPanel.h"

#include "core/PointerLocation.h"
#include "core/Scheduler.h"
#include "core/Settings.h"
#include "core/WheelDebug.h"
#include "dashboard/MusicLibrary.h"
#include "dashboard/NowPlaying.h"
#include "dashboard/Shelf.h"
#include "launcher/LauncherView.h"
#include "launcher/ModeCompletionHint.h"
#include "launcher/NotchHostingView.h"
#include "launcher/PromptHistory.h"
#include "platform/Platform.h"
#include "tasks/Approvals.h"
#include "ui/TextView.h"

#include <QClipboard>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMimeData>
#include <QScreen>
#include <QWindow>

#include <cmath>

namespace pellora {

namespace {

constexpr double kHideDelay = 0.35;
constexpr double kPeekHideDelay = 0.4;
constexpr double kCaretDelay = 0.05;
constexpr double kUnfocusAgain = 0.1;

QRect pixels(const QRectF& r) {
    return QRect(int(std::lround(r.x())), int(std::lround(r.y())), int(std::lround(r.width())),
                 int(std::lround(r.height())));
}

// Characters that type into the island: no control characters, nothing of the private-use
// range that function keys report on some systems.
bool typable(const QString& text) {
    if (text.isEmpty()) return false;
    for (QChar c : text) {
        if (c.category() == QChar::Other_Control) return false;
        if (c.unicode() >= 0xF700 && c.unicode() <= 0xF8FF) return false;
    }
    return true;
}

}  // namespace

std::optional<ScreenInfo> LauncherPanel::screenAt(const std::optional<QPoint>& point) { return screens::at(point); }

LauncherPanel::LauncherPanel() : QWidget(nullptr), m_model(new LauncherModel(this)) {
    // WORKAROUND: an override-redirect window is the X11 way to sit above the desktop's own top
    // panel, at the very top edge, on every desktop, without a frame or a taskbar entry.
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::X11BypassWindowManagerHint |
                   Qt::NoDropShadowWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_QuitOnClose, false);
    // Opened by hover the island doesn't take the keyboard; its buttons explain themselves anyway.
    setAttribute(Qt::WA_AlwaysShowToolTips);
    setFocusPolicy(Qt::StrongFocus);
    m_host = new NotchHostingView(*m_model, this);
    resize(820, 318);
    m_host->setGeometry(rect());
    winId();  // the window exists from the start, so its events can be watched
    windowHandle()->installEventFilter(this);
    // The island draws its own shadow: a compositor's would outline the whole, mostly empty panel.
    if (const auto& effects = platform::services().windowEffects) effects->disableShadow(*windowHandle());
    connect(launcherView(), &LauncherView::islandChanged, this, &LauncherPanel::updateMask);
    connect(launcherView(), &LauncherView::islandChanged, this, &LauncherPanel::islandChanged);
    launcherView()->setDrawsShadow(m_composited);
    updateCompositing();
}

LauncherPanel::~LauncherPanel() {
    // The island reports changes while its children are torn down; the panel is gone by then.
    disconnect(launcherView(), nullptr, this, nullptr);
}

LauncherView* LauncherPanel::launcherView() const { return m_host->launcherView(); }

std::vector<ScreenInfo> LauncherPanel::screens() { return screens::all(); }

std::optional<ScreenInfo> LauncherPanel::notchedScreen() { return notch_geometry::notchedScreen(screens()); }

void LauncherPanel::setScreenSource(std::function<std::vector<ScreenInfo>()> source) {
    screens::setSource(std::move(source));
}

QRectF LauncherPanel::islandRect() const {
    return notch_geometry::islandRect(QRectF(geometry()), m_model->mode(), m_model->contentHeight, m_model->notch(),
                                      m_model->scale());
}

double LauncherPanel::peekWing() const {
    return notch_geometry::peekWing(m_model->notch(), m_model->peek(), m_model->expanded());
}

void LauncherPanel::present(NotchMode mode, bool byHover) {
    auto& m = *m_model;
    setIgnoresMouse(false);
    if (isVisible() && m.expanded()) {
        m.setMode(mode);
        switch (mode) {
        case NotchMode::launcher:
            orderFront(true);
            NowPlaying::shared().idle();
            break;
        case NotchMode::dashboard:
            unfocusNotes();
            NowPlaying::shared().poll(1.0);
            break;
        case NotchMode::approval:
            unfocusNotes();
            NowPlaying::shared().idle();
            break;
        }
        return;
    }

    ++m_presented;
    m.setMode(mode);
    m.openedByHover = byHover;
    m.setLibrary(false);
    m.setText(QString());
    m.setStatus(QString());
    m.setThread({});
    m.setIsError(false);
    m.setBusy(false);
    m.setExpanded(false);

    if (auto screen = screenAt(pointerLocation())) {
        m.setNotch(notch_metrics::notch(*screen));
        m.setScale(Settings::shared().notchScale());
        setGeometry(pixels(notch_geometry::panelFrame(*screen, m.notch(), m.scale())));
    } else {
        // No screen at all: the panel keeps its last place.
        m.setScale(Settings::shared().notchScale());
    }
    if (mode == NotchMode::dashboard) NowPlaying::shared().poll(1.0);
    else NowPlaying::shared().idle();

    // A compositing manager may have started or stopped since the last opening.
    updateCompositing();
    moveToActiveSpace();
    orderFront(!byHover);
    Scheduler::current().after(Scheduler::Duration(0), this, [this] { m_model->setExpanded(true); });
    if (mode == NotchMode::dashboard) unfocusNotes();
}

void LauncherPanel::orderFront(bool activate) {
    // Opened by hover or for an approval, the panel shows without taking the keyboard.
    setAttribute(Qt::WA_ShowWithoutActivating, !activate);
    show();
    raise();
    if (activate) activateWindow();
}

void LauncherPanel::dismiss() {
    if (m_model->mode() == NotchMode::approval && !Approvals::shared().queue().empty()) {
        // Declines the request on show; the island stays for the next one, or is dismissed by
        // the approvals' onEmpty hook.
        Approvals::shared().answer(false);
        return;
    }
    if (!isVisible()) return;
    m_model->setExpanded(false);
    Scheduler::current().after(seconds(kHideDelay), this, [this, presented = m_presented] {
        // Reopened meanwhile: the island opens on the next turn of the loop, after this may run.
        if (m_model->expanded() || m_presented != presented) return;
        hide();
        NowPlaying::shared().idle();
        updatePeek();
        showPendingApproval();
    });
}

void LauncherPanel::showPendingApproval() {
    if (Approvals::shared().queue().empty()) return;
    Scheduler::current().after(Scheduler::Duration(0), this, [this] {
        if (!isVisible() || !m_model->expanded()) present(NotchMode::approval, true);
    });
}

void LauncherPanel::showResult() {
    ++m_presented;
    setIgnoresMouse(false);
    m_model->setExpanded(true);
    moveToActiveSpace();
    orderFront(true);
}

void LauncherPanel::updatePeek() {
    auto& m = *m_model;
    if (m.expanded()) return;
    const auto& track = NowPlaying::shared().track();
    const auto notched = notchedScreen();
    if (Settings::shared().notchPeek() && track && track->playing && notched) {
        if (isVisible() && m.peek() && isOnActiveSpace()) return;
        moveToActiveSpace();
        m.setNotch(notch_metrics::notch(*notched));
        setGeometry(pixels(notch_geometry::panelFrame(*notched, m.notch(), m.scale())));
        setIgnoresMouse(true);
        orderFront(false);
        m.setPeek(true);
        return;
    }
    if (!m.peek()) return;
    m.setPeek(false);
    Scheduler::current().after(seconds(kPeekHideDelay), this, [this, presented = m_presented] {
        if (!m_model->expanded() && !m_model->peek() && m_presented == presented) hide();
    });
}

void LauncherPanel::notchScaleChanged(bool preview) {
    m_model->setScale(Settings::shared().notchScale());
    if (isVisible()) {
        const QPoint centre = geometry().center();
        std::optional<ScreenInfo> screen;
        for (const auto& s : screens())
            if (s.frame.contains(centre)) screen = s;
        if (!screen) screen = screenAt(std::nullopt);
        if (screen)
            setGeometry(pixels(notch_geometry::panelFrame(*screen, m_model->notch(), m_model->scale())));
    }
    if (preview) present(NotchMode::dashboard, false);
}

void LauncherPanel::followActiveSpace() {
    if (!isVisible() || isOnActiveSpace()) return;
    moveToActiveSpace();
    orderFront(false);
    if (m_model->expanded() && !m_ignoresMouse) activateWindow();
}

void LauncherPanel::moveToActiveSpace() {
    if (!isVisible() || isOnActiveSpace()) return;
    qCInfo(wheelDebug, "panel: stuck on another Space, re-showing (expanded=%d peek=%d)", int(m_model->expanded()),
           int(m_model->peek()));
    hide();
}

bool LauncherPanel::isOnActiveSpace() const { return isShownOnScreen(); }

bool LauncherPanel::isShownOnScreen() const {
    if (!isVisible()) return false;
    // Until the first exposure after showing, the windowing system is still placing it.
    return !m_exposedSinceShow || (windowHandle() && windowHandle()->isExposed());
}

void LauncherPanel::setIgnoresMouse(bool ignore) {
    if (m_ignoresMouse == ignore) return;
    m_ignoresMouse = ignore;
    windowHandle()->setFlag(Qt::WindowTransparentForInput, ignore);
}

void LauncherPanel::updateCompositing() {
    const auto& effects = platform::services().windowEffects;
    const bool composited = effects && effects->compositing();
    if (composited == m_composited) return;
    m_composited = composited;
    launcherView()->setDrawsShadow(composited);
    if (!composited && effects) effects->clearInputRegion(*windowHandle());
    updateMask();
}

void LauncherPanel::updateMask() {
    // Only the island takes clicks: the rest of the large panel lets them through.
    const QRectF island = launcherView()->displayedFrame();
    const QRegion region(LauncherView::shape(m_model->expanded()).path(island).toFillPolygon().toPolygon());
    if (m_composited) {
        // The compositor draws the translucent window, shadow and all.
        clearMask();
        if (const auto& effects = platform::services().windowEffects) effects->setInputRegion(*windowHandle(), region);
    } else {
        // Without one, what is not masked away shows as black: the island alone, no shadow.
        setMask(region);
    }
}

void LauncherPanel::moveCaretToEnd() {
    Scheduler::current().after(seconds(kCaretDelay), this, [this] {
        if (QWidget* view = text_view::focused(this)) text_view::moveCaretToEnd(view);
    });
}

void LauncherPanel::unfocusNotes() {
    auto unfocus = [this] {
        if (m_model->mode() == NotchMode::dashboard && text_view::focused(this)) setFocus(Qt::OtherFocusReason);
    };
    Scheduler::current().after(Scheduler::Duration(0), this, unfocus);
    Scheduler::current().after(seconds(kUnfocusAgain), this, unfocus);
}

bool LauncherPanel::eventFilter(QObject* watched, QEvent* event) {
    if (watched != windowHandle()) return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::Expose:
        if (windowHandle()->isExposed()) m_exposedSinceShow = true;
        emit islandChanged();
        break;
    case QEvent::KeyPress:
        if (handleKey(*static_cast<QKeyEvent*>(event))) return true;
        break;
    case QEvent::MouseButtonPress:
        // WORKAROUND: no window manager gives an override-redirect window the keyboard, so an
        // island opened by hover asks for it itself when it is clicked (Qt sets the X input focus
        // with the click's time).
        if (!isActiveWindow()) activateWindow();
        if (m_host->mousePressed(*static_cast<QMouseEvent*>(event))) return true;
        break;
    case QEvent::MouseMove:
        if (m_host->mouseDragged(*static_cast<QMouseEvent*>(event))) return true;
        break;
    case QEvent::MouseButtonRelease:
        m_host->mouseReleased(*static_cast<QMouseEvent*>(event));
        break;
    default: break;
    }
    return QWidget::eventFilter(watched, event);
}

bool LauncherPanel::handlePaste(QKeyEvent& e) {
    // The platform's paste key, with no other modifier.
    if (!e.matches(QKeySequence::Paste) || e.modifiers() != Qt::ControlModifier) return false;
    if (m_model->mode() != NotchMode::dashboard || text_view::focused(this)) return false;
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    if (!data) return true;
    if (music_library::addFrom(*data)) m_model->setLibrary(true);
    else Shelf::shared().paste(*data);
    return true;
}

bool LauncherPanel::handleKey(QKeyEvent& e) {
    auto& m = *m_model;
    if (handlePaste(e)) return true;
    // While the launcher shows, every key is the prompt's: a click on the island (Copy, the menu)
    // gives the keyboard focus to the panel, where Return would do nothing. The field takes it
    // back before the key is delivered.
    if (m.mode() == NotchMode::launcher && isVisible() && m.expanded()) launcherView()->focusPrompt();
    if (m.mode() == NotchMode::launcher &&
        (ModeCompletionHint::completeOnTab(e, this) || PromptHistory::recallOnArrow(e, this)))
        return true;
    if (!isVisible() || !m.expanded() || m.mode() == NotchMode::approval) return false;
    if (e.modifiers() & (Qt::ControlModifier | Qt::MetaModifier)) return false;
    const QString chars = e.text();
    if (!typable(chars)) return false;
    QWidget* field = text_view::focused(this);
    if (m.mode() == NotchMode::launcher || field) {
        if (field) return false;  // the field takes the key itself
        m.setText(m.text() + chars);
        moveCaretToEnd();
        return true;
    }
    // Typing on the dashboard starts the launcher with what was typed.
    m.setText(chars);
    present(NotchMode::launcher, false);
    moveCaretToEnd();
    return true;
}

void LauncherPanel::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Escape) {
        dismiss();
        return;
    }
    // The menus show Ctrl+, for Preferences: it works from the island too (fields pass it on).
    if (e->key() == Qt::Key_Comma && (e->modifiers() & ~Qt::KeypadModifier) == Qt::ControlModifier &&
        m_model->onOpenSettings) {
        m_model->onOpenSettings();
        return;
    }
    QWidget::keyPressEvent(e);
}

void LauncherPanel::closeEvent(QCloseEvent* e) {
    // Never closed, only hidden.
    e->ignore();
    dismiss();
}

void LauncherPanel::contextMenuEvent(QContextMenuEvent* e) {
    // A right-click the island's views leave alone (text fields keep their own menu) opens the
    // status menu where no tray shows it.
    auto& m = *m_model;
    if (m.expanded() && m.menuInIsland && m.onOpenMenu && m.menuInIsland()) {
        m.onOpenMenu(e->globalPos());
        e->accept();
        return;
    }
    QWidget::contextMenuEvent(e);
}

void LauncherPanel::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    emit islandChanged();
}

void LauncherPanel::resizeEvent(QResizeEvent* e) {
    // The frame follows the island's size (a scale change, a fresh opening): the island is laid
    // out, centred and masked, in the whole of it.
    m_host->setGeometry(rect());
    QWidget::resizeEvent(e);
}

void LauncherPanel::hideEvent(QHideEvent* e) {
    m_exposedSinceShow = false;
    QWidget::hideEvent(e);
    emit islandChanged();
}

}  // namespace pellora
