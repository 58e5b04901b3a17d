#include "launcher/LauncherView.h"

#include "core/Scheduler.h"
#include "dashboard/DashboardHeader.h"
#include "dashboard/DashboardView.h"
#include "dashboard/NotchPeekRecord.h"
#include "dashboard/NowPlaying.h"
#include "launcher/AnswerCard.h"
#include "launcher/ApprovalView.h"
#include "launcher/LauncherModel.h"
#include "launcher/PromptBlock.h"
#include "tasks/Approvals.h"
#include "ui/Design.h"

#include <QEvent>
#include <QLayout>
#include <QPainter>
#include <QPainterPathStroker>

#include <cmath>

namespace pellora {

LauncherView::LauncherView(LauncherModel& model, QWidget* parent) : QWidget(parent), m_model(model) {
    design::applyDarkPalette(this);
    m_model.contentHeight = m_contentHeight;
    // Drawing only: the island grows and shrinks between its frames instead of jumping.
    m_animation.setDuration(300);
    m_animation.setEasingCurve(QEasingCurve::OutCubic);
    connect(&m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_displayed = v.toRectF();
        update();
        emit islandChanged();
    });
    followModel();
    applyScale();
}

void LauncherView::followModel() {
    // Measured after the views took each change in: connected (again) after every view's own.
    disconnect(&m_model, nullptr, this, nullptr);
    connect(&m_model, &LauncherModel::expandedChanged, this, &LauncherView::onExpandedChanged);
    connect(&m_model, &LauncherModel::modeChanged, this, &LauncherView::onModeChanged);
    connect(&m_model, &LauncherModel::scaleChanged, this, &LauncherView::applyScale);
    for (auto signal : {&LauncherModel::statusChanged, &LauncherModel::isErrorChanged, &LauncherModel::threadChanged,
                        &LauncherModel::busyChanged, &LauncherModel::peekChanged})
        connect(&m_model, signal, this, &LauncherView::remeasure);
    for (auto signal : {&DashboardState::libraryChanged, &DashboardState::notchChanged})
        connect(&m_model, signal, this, &LauncherView::remeasure);
}

PromptBlock* LauncherView::promptBlock() {
    if (!m_prompt) {
        m_prompt = new PromptBlock(m_model, this);
        watchContent(m_prompt);
    }
    return m_prompt;
}

DashboardHeader* LauncherView::dashboardHeader() {
    if (!m_header) {
        m_header = new DashboardHeader(m_model, NowPlaying::shared(), this);
        m_header->setScale(m_model.scale());
        m_header->hide();
        followModel();
    }
    return m_header;
}

DashboardView* LauncherView::dashboardView() {
    if (!m_dashboard) {
        dashboardHeader();  // first, so the keyboard goes from the header to the dashboard
        m_dashboard = new DashboardView(m_model, NowPlaying::shared(), this);
        m_dashboard->setScale(m_model.scale());
        watchContent(m_dashboard);
    }
    return m_dashboard;
}

ApprovalView* LauncherView::approvalView() {
    if (!m_approval) {
        m_approval = new ApprovalView(Approvals::shared(), this);
        m_approval->setScale(m_model.scale());
        watchContent(m_approval);
    }
    return m_approval;
}

NotchPeekRecord* LauncherView::peekRecord() {
    if (!m_record) {
        m_record = new NotchPeekRecord(NowPlaying::shared(), m_model.notch().height() - 8, this);
        m_record->hide();
        connect(&m_model, &LauncherModel::notchChanged, m_record,
                [this] { m_record->setRecordSize(m_model.notch().height() - 8); });
        // The peek record sits on the island's black: wherever all of it does, its frames are drawn
        // on that black, whole squares that need no repaint of the island under them.
        connect(this, &LauncherView::islandChanged, m_record, [this] {
            const QRectF island = m_displayed.isNull() ? islandFrame() : m_displayed;
            const bool onBlack = shape(m_model.expanded()).path(island).contains(QRectF(m_record->geometry()));
            m_record->setBackdrop(onBlack ? QColor(Qt::black) : QColor());
        });
    }
    return m_record;
}

void LauncherView::watchContent(QWidget* content) {
    content->hide();
    content->installEventFilter(this);
    followModel();
}

NotchShape LauncherView::shape(bool expanded) { return expanded ? NotchShape{14, 24} : NotchShape{6, 10}; }

QWidget* LauncherView::content(NotchMode mode) {
    switch (mode) {
    case NotchMode::launcher: return promptBlock();
    case NotchMode::dashboard: return dashboardView();
    case NotchMode::approval: return approvalView();
    }
    return promptBlock();
}

QWidget* LauncherView::made(NotchMode mode) const {
    switch (mode) {
    case NotchMode::launcher: return m_prompt;
    case NotchMode::dashboard: return m_dashboard;
    case NotchMode::approval: return m_approval;
    }
    return nullptr;
}

QRectF LauncherView::islandFrame() const {
    const bool open = m_model.expanded();
    const NotchShape sh = shape(open);
    const QSizeF notch = m_model.notch();
    const double s = m_model.scale();
    const double wing = notch_geometry::peekWing(notch, m_model.peek(), open);
    const double w = 2 * sh.flare + (open ? contentWidth(m_model.mode()) * s : notch.width()) + wing;
    const double h = notch.height() + (open ? m_contentHeight * s : 0);
    // With a wing the island grows to the left; its right edge stays where it was.
    return {(width() - w) / 2 - wing / 2, 0, w, h};
}

void LauncherView::remeasure() {
    m_remeasurePosted = false;
    const double s = m_model.scale();
    // A content is measured once it shows; until then the island keeps the height it had.
    QWidget* w = m_model.expanded() ? content(m_model.mode()) : made(m_model.mode());
    if (!w) {
        layoutIsland();
        return;
    }
    const int widthPx = design::px(contentWidth(m_model.mode()), s);
    const auto measure = [&] {
        const int hfw = w->hasHeightForWidth() ? w->heightForWidth(widthPx) : -1;
        return hfw < 0 ? w->sizeHint().height() : hfw;
    };
    int h = measure();
    if (m_model.mode() == NotchMode::launcher) h = fitAnswer(h, measure);
    if (m_model.mode() == NotchMode::approval && m_approval->isEmptyCard()) h = 0;
    m_contentHeight = h / s;
    m_model.contentHeight = m_contentHeight;
    layoutIsland();
}

int LauncherView::fitAnswer(int height, const std::function<int()>& measure) {
    // A long answer gives up what the island lacks and scrolls; a shorter one gets its room back.
    AnswerCard* card = promptBlock()->card();
    if (!card || card->isHidden()) return height;
    const int most = design::px(notch_geometry::kMaxContentHeight, m_model.scale());
    const int natural = card->answerNaturalHeight();
    const int wanted = card->answerShownHeight() - (height - most);
    const int limit = wanted >= natural ? QWIDGETSIZE_MAX : std::max(design::px(24, m_model.scale()), wanted);
    if (limit == card->answerLimit()) return height;
    card->setAnswerLimit(limit);
    // Measured at once, not when the layouts next run: their cached heights are stale.
    if (QLayout* column = m_prompt->layout()) column->invalidate();
    return measure();
}

void LauncherView::layoutIsland() {
    const double s = m_model.scale();
    const bool open = m_model.expanded();
    const QSizeF notch = m_model.notch();
    const NotchMode mode = m_model.mode();
    const double cx = width() / 2.0;

    for (NotchMode m : {NotchMode::launcher, NotchMode::dashboard, NotchMode::approval}) {
        const bool shown = open && m == mode;
        QWidget* w = shown ? content(m) : made(m);
        if (!w) continue;
        if (shown) {
            const double cw = contentWidth(m) * s;
            w->setGeometry(QRect(int(std::lround(cx - cw / 2)), int(std::lround(notch.height())), int(std::lround(cw)),
                                 int(std::lround(m_contentHeight * s))));
        }
        w->setVisible(shown);
    }
    const bool header = open && mode == NotchMode::dashboard;
    if (header) {
        const double hw = contentWidth(NotchMode::dashboard) * s;
        dashboardHeader()->setGeometry(QRect(int(std::lround(cx - hw / 2)), 0, int(std::lround(hw)), int(notch.height())));
    }
    if (m_header) m_header->setVisible(header);

    const bool peeking = !open && m_model.peek();
    if (peeking) {
        const QRectF island = islandFrame();
        const double wing = notch_geometry::peekWing(notch, true, false);
        peekRecord()->setRecordSize(notch.height() - 8);
        const QRectF box(island.left() + 6, 0, wing, notch.height());
        m_record->move(int(std::lround(box.center().x() - m_record->width() / 2.0)),
                       int(std::lround(box.center().y() - m_record->height() / 2.0)));
    }
    if (m_record) m_record->setVisible(peeking);
    moveIslandTo(islandFrame());
}

void LauncherView::moveIslandTo(const QRectF& target) {
    if (!isVisible() || m_displayed.isNull()) {
        m_animation.stop();
        m_displayed = target;
        update();
        emit islandChanged();
        return;
    }
    if (m_animation.state() == QAbstractAnimation::Running && m_animation.endValue().toRectF() == target) return;
    if (m_displayed == target && m_animation.state() != QAbstractAnimation::Running) return;
    m_animation.stop();
    m_animation.setStartValue(m_displayed);
    m_animation.setEndValue(target);
    m_animation.start();
}

void LauncherView::finishAnimation() {
    m_animation.stop();
    m_displayed = islandFrame();
    update();
    emit islandChanged();
}

void LauncherView::onExpandedChanged() {
    setPromptFocused(m_model.expanded() && m_model.mode() == NotchMode::launcher);
    remeasure();
}

void LauncherView::onModeChanged() {
    remeasure();
    // The island counts as open as it was drawn before this change.
    const bool wasExpanded = m_model.expanded();
    Scheduler::current().after(Scheduler::Duration(0), this, [this, wasExpanded] {
        setPromptFocused(m_model.mode() == NotchMode::launcher && wasExpanded);
    });
}

void LauncherView::setDrawsShadow(bool draws) {
    if (m_drawsShadow == draws) return;
    m_drawsShadow = draws;
    update();
}

void LauncherView::setPromptFocused(bool focused) {
    if (!focused && !m_prompt) return;
    auto* field = promptBlock()->field();
    if (focused) field->setFocus(Qt::OtherFocusReason);
    else if (window()->focusWidget() == field) field->clearFocus();
}

void LauncherView::focusPrompt() {
    if (!m_prompt) return;  // never shown: nothing to give the focus back to
    auto* field = m_prompt->field();
    if (field->isEnabled() && window()->focusWidget() != field) field->setFocus(Qt::OtherFocusReason);
}

void LauncherView::applyScale() {
    if (m_dashboard) m_dashboard->setScale(m_model.scale());
    if (m_header) m_header->setScale(m_model.scale());
    if (m_approval) m_approval->setScale(m_model.scale());
    remeasure();
}

void LauncherView::resizeEvent(QResizeEvent*) {
    // A new panel frame: the island is placed at once.
    m_displayed = QRectF();
    layoutIsland();
}

void LauncherView::hideEvent(QHideEvent*) { finishAnimation(); }

bool LauncherView::eventFilter(QObject* watched, QEvent* event) {
    // A content whose layout changed (a wrapped status, a card) is measured again.
    if (event->type() == QEvent::LayoutRequest && !m_remeasurePosted && watched != nullptr) {
        m_remeasurePosted = true;
        QMetaObject::invokeMethod(this, &LauncherView::remeasure, Qt::QueuedConnection);
    }
    return QWidget::eventFilter(watched, event);
}

void LauncherView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool open = m_model.expanded();
    const QRectF island = m_displayed.isNull() ? islandFrame() : m_displayed;
    const QPainterPath outline = shape(open).path(island);
    if (open && m_drawsShadow) {
        // A soft shadow: radius 18, 8 points down, opacity 0.45, built from widening strokes.
        const QPainterPath shadow = outline.translated(0, 8);
        constexpr int steps = 9;
        // Nothing of it in the band of the notch: the menu bar's area stays clear.
        p.save();
        p.setClipRect(QRectF(0, m_model.notch().height(), width(), height()));
        for (int i = steps; i >= 1; --i) {
            QPainterPathStroker stroker;
            stroker.setWidth(2.0 * 18 * i / steps);
            stroker.setJoinStyle(Qt::RoundJoin);
            const QPainterPath ring = stroker.createStroke(shadow).united(shadow);
            p.fillPath(ring, QColor(0, 0, 0, int(0.45 * 255 / steps * 0.9)));
        }
        p.restore();
    }
    p.fillPath(outline, Qt::black);
}

}  // namespace pellora
