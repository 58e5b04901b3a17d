#pragma once

#include "launcher/NotchGeometry.h"

#include <QVariantAnimation>
#include <QWidget>

#include <functional>

namespace pellora {

class ApprovalView;
class DashboardHeader;
class DashboardView;
class LauncherModel;
class NotchPeekRecord;
class PromptBlock;

// The island: the black shape hanging from the notch and, when open, the current mode's content
// (the prompt block, the dashboard or the approval card). It measures that content's height into
// the model and decides when the prompt field holds the keyboard focus.
class LauncherView : public QWidget {
    Q_OBJECT
public:
    explicit LauncherView(LauncherModel& model, QWidget* parent = nullptr);

    static constexpr double kInitialContentHeight = 60;

    // The outline's parameters while collapsed and open.
    static NotchShape shape(bool expanded);
    // The island's rectangle in this view's coordinates (the view fills the panel).
    QRectF islandFrame() const;
    // The rectangle drawn now: the island's while it is not moving, else a step on the way to it.
    QRectF displayedFrame() const { return m_displayed; }
    // Ends a running resize of the island at once.
    void finishAnimation();
    // The last measured content height, unscaled.
    double contentHeight() const { return m_contentHeight; }

    // Each view is made on its first use (the first time the island shows it, or is asked for
    // it): nothing the user hasn't opened costs the start its fonts and layouts.
    PromptBlock* promptBlock();
    // Gives the prompt field the keyboard focus where something else of the island took it (a
    // click on Copy or the island's menu); not while it is disabled.
    void focusPrompt();
    DashboardHeader* dashboardHeader();
    DashboardView* dashboardView();
    ApprovalView* approvalView();
    NotchPeekRecord* peekRecord();
    // The content widget of a mode.
    QWidget* content(NotchMode mode);

    // Whether the open island casts its shadow (only a translucent window can show one).
    void setDrawsShadow(bool draws);
    bool drawsShadow() const { return m_drawsShadow; }

    // Measures the current mode's content and lays the island out again.
    void remeasure();

signals:
    // The island's frame or outline may have changed.
    void islandChanged();

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void hideEvent(QHideEvent*) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The content widget of a mode when it has been made; nullptr before.
    QWidget* made(NotchMode mode) const;
    void watchContent(QWidget* content);
    void followModel();
    void layoutIsland();
    // The launcher's content height with the answer limited so the content fits the panel.
    int fitAnswer(int height, const std::function<int()>& measure);
    void moveIslandTo(const QRectF& target);
    void onExpandedChanged();
    void onModeChanged();
    void applyScale();
    void setPromptFocused(bool focused);

    LauncherModel& m_model;
    double m_contentHeight = kInitialContentHeight;
    bool m_drawsShadow = true;
    bool m_remeasurePosted = false;
    QRectF m_displayed;
    QVariantAnimation m_animation;
    PromptBlock* m_prompt = nullptr;
    DashboardHeader* m_header = nullptr;
    DashboardView* m_dashboard = nullptr;
    ApprovalView* m_approval = nullptr;
    NotchPeekRecord* m_record = nullptr;
};

}  // namespace pellora
