#pragma once

#include "launcher/LauncherModel.h"
#include "launcher/NotchGeometry.h"

#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QKeyEvent;

namespace pellora {

class LauncherView;
class NotchHostingView;

// The one window of the notch: a frameless, always-on-top panel hanging from the top edge of a
// screen, drawing only the island. It owns the model and decides when the island opens, in which
// mode and on which screen, when it collapses and is ordered out, when the playing record peeks
// out, and which keys it takes before the prompt field sees them. Shown and hidden, never closed.
// Main thread only; every delay runs on Scheduler::current().
class LauncherPanel : public QWidget {
    Q_OBJECT
public:
    LauncherPanel();
    ~LauncherPanel() override;

    LauncherModel& model() { return *m_model; }
    const LauncherModel& model() const { return *m_model; }
    NotchHostingView* hostingView() const { return m_host; }
    LauncherView* launcherView() const;

    // Opens the island in `mode`, or only switches the mode when it is open. By hover (the hover
    // trigger, a drag, an approval request) it does not take the keyboard from the user's app.
    void present(NotchMode mode, bool byHover);
    // Collapses the island and orders the panel out 0.35 s later; while an approval shows, it
    // declines that request instead and the island stays.
    void dismiss();
    // Shows or hides the record beside the notch.
    void updatePeek();
    // Applies a new notch-size setting; with `preview` the dashboard opens at the new size.
    void notchScaleChanged(bool preview);
    // Brings a visible panel onto the current desktop.
    void followActiveSpace();
    // Requests still waiting reopen the island in approval mode (on the next turn).
    void showPendingApproval();
    // Shows the open island with a request's result: taking the mouse again, on the current
    // desktop, in front, with the keyboard.
    void showResult();

    // The screen rectangle of the open island (whatever `expanded` is now).
    QRectF islandRect() const;
    // The extra width of the collapsed island while the record peeks out.
    double peekWing() const;

    // The screens in the platform's order.
    static std::vector<ScreenInfo> screens();
    // The first screen holding the point, else the main one, else the first; none without screens.
    static std::optional<ScreenInfo> screenAt(const std::optional<QPoint>& point);
    // The first screen with a notch; none here, where screens have none.
    static std::optional<ScreenInfo> notchedScreen();
    // Replaces the screen list (tests); nullptr goes back to the system's screens.
    static void setScreenSource(std::function<std::vector<ScreenInfo>()> source);

    // Whether the panel is visible on screen now (shown and not hidden by the windowing system).
    bool isShownOnScreen() const;
    // Whether clicks fall through the panel (while peeking).
    bool ignoresMouse() const { return m_ignoresMouse; }
    // Whether a compositing manager draws the panel: then it is translucent and the island casts
    // its shadow; without one a window mask cuts out the island alone. Asked at every opening.
    bool composited() const { return m_composited; }

signals:
    // Where the island shows may have changed: the panel was shown or hidden, the windowing
    // system covered or uncovered it, or the island grew or shrank.
    void islandChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void setIgnoresMouse(bool ignore);
    void orderFront(bool activate);
    void moveToActiveSpace();
    bool isOnActiveSpace() const;
    void moveCaretToEnd();
    void unfocusNotes();
    void updateCompositing();
    void updateMask();
    bool handleKey(QKeyEvent& e);
    bool handlePaste(QKeyEvent& e);

    LauncherModel* m_model;
    NotchHostingView* m_host;
    bool m_ignoresMouse = false;
    bool m_exposedSinceShow = false;
    bool m_composited = false;
    // Counts presentations: a hide delayed by a dismissal is dropped when the panel was presented
    // again meanwhile, even before that presentation has opened the island.
    quint64 m_presented = 0;
};

}  // namespace pellora
