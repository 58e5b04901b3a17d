/*
 * Builds the panel for one task run and keeps it in step with that run. The constructor creates
 * every part once, including a footer for review, one for running and one for the end; later
 * updates show, hide and refill these parts. The run's changed() leads to sync(), which refreshes
 * the header, step rows, badge, activity list and footer, while a change in the approval queue
 * refreshes the footer alone. Button clicks go to the run or to the close callback, and the panel
 * follows when the run reports back. The makers must all have run before the first sync(), which
 * uses their widgets unchecked.
 */
#include "tasks/TaskView.h"

#include "core/ShownText.h"
#include "tasks/Approvals.h"
#include "tasks/InlineMarkdown.h"
#include "tasks/StepRow.h"
#include "tasks/TaskClock.h"
#include "tasks/TaskGlyphs.h"
#include "ui/Design.h"
#include "ui/LineLimitedLabel.h"
#include "ui/Spinner.h"
#include "ui/SymbolView.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

namespace pellora {

namespace {

using task_glyphs::setColor;
using task_glyphs::sized;

// A plain frame line is drawn in the WindowText colour, so fading that colour to 15% in the line's
// own palette gives a faint rule that starts from the theme's text colour.
QFrame* divider(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setFixedHeight(1);
    QPalette p = line->palette();
    QColor c = p.color(QPalette::WindowText);
    c.setAlphaF(0.15f);
    p.setColor(QPalette::WindowText, c);
    line->setPalette(p);
    return line;
}

// Wraps content so that it scrolls vertically only: the content is resized with the viewport, so
// its labels wrap to the width instead of running out of sight. The area takes ownership of
// content, which is why callers may create it without a parent.
QScrollArea* scrollArea(QWidget* parent, QWidget* content) {
    auto* area = new QScrollArea(parent);
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->viewport()->setAutoFillBackground(false);
    content->setAutoFillBackground(false);
    area->setWidget(content);
    return area;
}

}  // namespace

TaskView::TaskView(std::shared_ptr<TaskRun> run, Approvals& approvals, std::function<void()> close, QWidget* parent)
    : QWidget(parent), m_run(std::move(run)), m_approvals(&approvals), m_close(std::move(close)) {
    setMinimumSize(320, 240);
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);

    stack->addWidget(makeHeader());
    stack->addWidget(divider(this));

    auto* steps = new QWidget;
    auto* column = new QVBoxLayout(steps);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);
    // Rows are made once, in plan order, and refer to their step by id. sync() refreshes these
    // rows but adds none, so it relies on the plan keeping its steps for the life of the view.
    for (const auto& step : m_run->steps()) {
        auto* row = new StepRow(m_run, step.id, m_run->phase() == TaskRun::Phase::review, steps);
        m_rows.push_back(row);
        column->addWidget(row);
    }
    // Takes up the spare height, so a short plan stays at the top instead of spreading its rows
    // out.
    column->addStretch(1);
    auto* stepsScroll = scrollArea(this, steps);
    stepsScroll->setMinimumHeight(40);  // the panel's height is set by the plan's length, not by this
    stack->addWidget(stepsScroll, 1);

    m_activity = new QWidget(this);
    auto* activity = new QVBoxLayout(m_activity);
    activity->setContentsMargins(0, 0, 0, 0);
    activity->setSpacing(0);
    activity->addWidget(divider(m_activity));
    auto* lines = new QWidget;
    m_activityColumn = new QVBoxLayout(lines);
    m_activityColumn->setContentsMargins(16, 8, 16, 8);
    m_activityColumn->setSpacing(3);
    // This stretch must remain the column's last item: syncActivity() counts the labels as count()
    // - 1 and inserts new ones just before it.
    m_activityColumn->addStretch(1);
    m_activityScroll = scrollArea(m_activity, lines);
    m_activityScroll->setFixedHeight(130);
    activity->addWidget(m_activityScroll);
    // The last line stays in view as lines come in.
    connect(m_activityScroll->verticalScrollBar(), &QScrollBar::rangeChanged, this,
            [this](int, int max) { m_activityScroll->verticalScrollBar()->setValue(max); });
    stack->addWidget(m_activity);

    stack->addWidget(divider(this));
    auto* footer = new QWidget(this);
    footer->setObjectName(QStringLiteral("footer"));
    auto* footerLayout = new QVBoxLayout(footer);
    footerLayout->setContentsMargins(16, 12, 16, 12);
    footerLayout->setSpacing(0);
    footerLayout->addWidget(makeReviewFooter());
    footerLayout->addWidget(makeRunningFooter());
    footerLayout->addWidget(makeEndFooter());
    stack->addWidget(footer);

    connect(m_run.get(), &TaskRun::changed, this, &TaskView::sync);
    // Approvals affect only which running notice is shown, so the rows and the activity list are
    // left alone.
    connect(&approvals, &Approvals::queueChanged, this, &TaskView::syncFooter);
    sync();
}

TaskView::~TaskView() = default;

// Whole seconds, rounded down, with a clock that went backwards shown as 0:00. Minutes are not
// folded into hours: 65,900 ms gives "1:05" and 3,725,000 ms gives "62:05".
QString TaskView::elapsed(const QDateTime& from, const QDateTime& to) {
    const qint64 seconds = std::max<qint64>(0, from.msecsTo(to) / 1000);
    return QString::asprintf("%d:%02d", int(seconds / 60), int(seconds % 60));
}

QWidget* TaskView::makeHeader() {
    auto* header = new QWidget(this);
    auto* column = new QVBoxLayout(header);
    // The window manager draws the title bar above the content, so the top needs no extra room.
    column->setContentsMargins(16, 12, 16, 12);
    column->setSpacing(6);

    auto* row = new QHBoxLayout;
    row->setSpacing(4);
    // Made without a colour; sync() sets it from the current palette, as it does for the label and
    // the hint.
    m_taskGlyph = task_glyphs::view(QStringLiteral("checklist"), QColor(), 11, header);
    m_taskLabel = new QLabel(QStringLiteral("Task"), header);
    m_taskLabel->setFont(sized(11, QFont::DemiBold));
    m_badge = new Chip(header);
    m_badge->setFont(sized(11, QFont::Medium));
    row->addWidget(m_taskGlyph, 0, Qt::AlignVCenter);
    row->addWidget(m_taskLabel, 0, Qt::AlignVCenter);
    row->addStretch(1);
    row->addWidget(m_badge, 0, Qt::AlignVCenter);
    column->addLayout(row);

    // Left empty until sync() fills it. Plain text keeps any markup in a plan's title from being
    // interpreted.
    m_title = new QLabel(header);
    m_title->setTextFormat(Qt::PlainText);
    m_title->setWordWrap(true);
    m_title->setFont(sized(17, QFont::DemiBold));
    column->addWidget(m_title);

    m_hint = new QLabel(QStringLiteral("Check the plan, comment on any step to steer it, then approve it to start. Risky "
                                       "steps will ask you in the island at the top of the screen."),
                        header);
    m_hint->setWordWrap(true);
    m_hint->setFont(sized(12));
    column->addWidget(m_hint);
    return header;
}

QWidget* TaskView::makeReviewFooter() {
    m_reviewFooter = new QWidget(this);
    auto* row = new QHBoxLayout(m_reviewFooter);
    row->setContentsMargins(0, 0, 0, 0);
    row->addStretch(1);
    m_cancel = new QPushButton(QStringLiteral("Cancel"), m_reviewFooter);
    m_approve = new QPushButton(QStringLiteral("Approve && Run"), m_reviewFooter);  // "&&": no mnemonic
    for (auto* b : {m_cancel, m_approve}) b->setAutoDefault(false);
    const QColor accent = design::accent();
    // The three colours fill %1 to %3 in order: the accent itself, a darker shade while pressed
    // and a lighter one while disabled, which is how the button looks during a start.
    m_approve->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: none; border-radius: 5px;"
                                            " padding: 4px 12px; }"
                                            " QPushButton:pressed { background: %2; }"
                                            " QPushButton:disabled { background: %3; }")
                                 .arg(accent.name(), accent.darker(120).name(), accent.lighter(140).name()));
    // While Claude Code is being looked for: the start is under way, and Cancel still cancels it.
    m_startSpinner = new Spinner(m_reviewFooter);
    m_startSpinner->setFixedSize(14, 14);
    m_startSpinner->setAccessibleName(QStringLiteral("Starting"));
    row->addWidget(m_startSpinner, 0, Qt::AlignVCenter);
    row->addWidget(m_cancel);
    row->addWidget(m_approve);
    // The view does not close itself: it hands the request to the callback, and without one the
    // click does nothing.
    connect(m_cancel, &QPushButton::clicked, this, [this] {
        if (m_close) m_close();
    });
    // Nothing is updated here; the spinner, the disabled button and the move to the running footer
    // follow from the run's state in syncFooter().
    connect(m_approve, &QPushButton::clicked, this, [this] { m_run->start(); });
    return m_reviewFooter;
}

// The running and end footers each need their own button, as a widget can sit in only one layout.
// Both flip the same m_showActivity, so an open list stays open when the run ends. The layout that
// receives the button gives it its parent.
QPushButton* TaskView::makeToggle() {
    auto* toggle = new QPushButton(QStringLiteral("Activity"));
    toggle->setFlat(true);
    toggle->setAutoDefault(false);
    toggle->setFont(sized(12));
    toggle->setCursor(Qt::PointingHandCursor);
    toggle->setStyleSheet(QStringLiteral("QPushButton { border: none; padding: 2px 0; text-align: left; }"));
    connect(toggle, &QPushButton::clicked, this, &TaskView::toggleActivity);
    return toggle;
}

// Two alternatives share this row: the shield with the waiting notice, and the spinner with the
// latest log line. syncFooter() shows one pair at a time, so both are added here.
QWidget* TaskView::makeRunningFooter() {
    m_runningFooter = new QWidget(this);
    auto* row = new QHBoxLayout(m_runningFooter);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    m_shield = task_glyphs::view(QStringLiteral("exclamationmark.shield.fill"), design::orange(), 14, m_runningFooter);
    m_waiting = new QLabel(QStringLiteral("Waiting for your OK in the island"), m_runningFooter);
    m_waiting->setFont(sized(12));
    m_spinner = new Spinner(m_runningFooter);
    m_spinner->setFixedSize(14, 14);
    m_lastLine = new ElidedLabel(m_runningFooter);
    m_lastLine->setFont(sized(12));
    m_runningToggle = makeToggle();
    m_stop = new QPushButton(QStringLiteral("Stop"), m_runningFooter);
    m_stop->setAutoDefault(false);
    // Compact, so that the waiting notice fits beside it at the panel's width.
    m_stop->setFixedWidth(m_stop->fontMetrics().horizontalAdvance(m_stop->text()) + 32);
    connect(m_stop, &QPushButton::clicked, this, [this] { m_run->stop(); });
    row->addWidget(m_shield, 0, Qt::AlignVCenter);
    row->addWidget(m_waiting, 0, Qt::AlignVCenter);
    row->addWidget(m_spinner, 0, Qt::AlignVCenter);
    // The large stretch factor gives the line nearly all the spare width, 100 parts to the 1 of
    // the stretch after it. When the line is hidden, that stretch takes the space and keeps the
    // buttons at the right.
    row->addWidget(m_lastLine, 100, Qt::AlignVCenter);
    row->addSpacing(0);  // with the row's spacing: at least 8 points before the toggle
    row->addStretch(1);
    row->addWidget(m_runningToggle);
    row->addWidget(m_stop);
    return m_runningFooter;
}

QWidget* TaskView::makeEndFooter() {
    m_endFooter = new QWidget(this);
    auto* column = new QVBoxLayout(m_endFooter);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    m_summary = new QLabel;
    // The text set here is the HTML made by inline_markdown::toHtml(), so the format is fixed
    // instead of guessed from each summary. Links in it open outside the panel.
    m_summary->setTextFormat(Qt::RichText);
    m_summary->setWordWrap(true);
    m_summary->setFont(sized(13));
    m_summary->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_summary->setTextInteractionFlags(Qt::TextBrowserInteraction);
    m_summary->setOpenExternalLinks(true);
    // Only the box is made here; syncFooter() sets its height, since that depends on the text and
    // the width.
    m_summaryScroll = scrollArea(m_endFooter, m_summary);
    column->addWidget(m_summaryScroll);

    auto* row = new QHBoxLayout;
    m_endToggle = makeToggle();
    row->addWidget(m_endToggle);
    row->addStretch(1);
    m_closeButton = new QPushButton(QStringLiteral("Close"), m_endFooter);
    m_closeButton->setAutoDefault(false);
    m_closeButton->setDefault(true);  // the look; Return is taken in keyPressEvent
    connect(m_closeButton, &QPushButton::clicked, this, [this] {
        if (m_close) m_close();
    });
    row->addWidget(m_closeButton);
    column->addLayout(row);
    return m_endFooter;
}

// With an empty log there is nothing to open, matching the disabled toggles. The activity list is
// updated before the footer, whose button text then reflects the new setting.
void TaskView::toggleActivity() {
    if (m_run->log().isEmpty()) return;
    m_showActivity = !m_showActivity;
    syncActivity();
    syncFooter();
}

// Reads the labels on screen, not the run's log, so it tells what the view really shows. The
// closing stretch has no widget and is passed over by the cast.
QStringList TaskView::activityLines() const {
    QStringList out;
    for (int i = 0; i < m_activityColumn->count(); ++i)
        if (auto* label = qobject_cast<QLabel*>(m_activityColumn->itemAt(i)->widget())) out << label->text();
    return out;
}

// The toggle of the footer now in view; a run in review has none, so callers must expect nullptr.
QPushButton* TaskView::activityToggle() const {
    if (m_run->isRunning()) return m_runningToggle;
    if (m_run->hasEnded()) return m_endToggle;
    return nullptr;
}

QString TaskView::runningLine() const { return waitingForApproval() ? m_waiting->text() : m_lastLine->fullText(); }

// The phase is checked as well as the queue, so a question still queued before the run starts or
// after it ends does not count as waiting.
bool TaskView::waitingForApproval() const {
    return m_run->phase() == TaskRun::Phase::running && m_approvals && !m_approvals->queue().empty();
}

QWidget* TaskView::summaryBox() const { return m_summaryScroll; }

QWidget* TaskView::footer() const {
    const auto phase = m_run->phase();
    if (phase == TaskRun::Phase::review) return m_reviewFooter;
    if (phase == TaskRun::Phase::running) return m_runningFooter;
    // Done, failed and stopped share this footer; the badge tells them apart.
    return m_endFooter;
}

// Repeatable at any time: everything is derived again from the run and the palette, so a signal, a
// theme change and the constructor can all use it. Colours are fetched anew on each call because
// they are stored in the widgets and would otherwise keep the old theme's values.
void TaskView::sync() {
    const QColor secondary = task_glyphs::secondary(this);
    m_taskGlyph->setSymbol(QStringLiteral("checklist"), secondary);
    setColor(m_taskLabel, secondary);
    setColor(m_hint, secondary);
    if (const QString title = text::withVisibleDisguises(m_run->title()); m_title->text() != title) m_title->setText(title);
    m_hint->setVisible(m_run->phase() == TaskRun::Phase::review);
    const bool editable = m_run->phase() == TaskRun::Phase::review;
    // Comments belong to the review, so the rows lose their editable state as soon as the run
    // leaves that phase.
    for (StepRow* row : m_rows) {
        row->setEditable(editable);
        row->sync();
    }
    syncBadge();
    syncActivity();
    syncFooter();
}

void TaskView::syncBadge() {
    // Read once, so a missing start and the end of the interval use the same instant and the badge
    // shows 0:00, not a stray difference.
    const auto now = task_clock::now();
    switch (m_run->phase()) {
    case TaskRun::Phase::review: m_badge->set(QStringLiteral("Waiting for approval"), design::orange()); break;
    case TaskRun::Phase::running:
        m_badge->set(QStringLiteral("Running · ") + elapsed(m_run->started().value_or(now), now), design::accent());
        break;
    case TaskRun::Phase::done:
        // The finish time freezes the figure; without one it counts up to now.
        m_badge->set(QStringLiteral("Done · ") +
                         elapsed(m_run->started().value_or(now), m_run->finished().value_or(now)),
                     design::green());
        break;
    case TaskRun::Phase::failed: m_badge->set(QStringLiteral("Failed"), design::red()); break;
    case TaskRun::Phase::stopped: m_badge->set(QStringLiteral("Stopped"), task_glyphs::secondary(this)); break;
    }
    // The running clock ticks on its own; the run keeps no timer for it.
    if (m_run->phase() == TaskRun::Phase::running) {
        // sync() comes through here on every change, so an existing timer is kept; starting
        // another each time would put off the next tick whenever output arrives. Any other phase
        // drops the timer.
        if (!m_tick) m_tick = Scheduler::current().every(seconds(1), this, [this] { syncBadge(); });
    } else {
        m_tick.reset();
    }
}

// Matches the labels to the log in three passes: add missing ones, remove surplus ones, then
// correct the texts. With 5 labels and 8 lines, the column holds 6 items with its stretch, so 3
// labels are added.
void TaskView::syncActivity() {
    const QStringList& log = m_run->log();
    const QColor secondary = task_glyphs::secondary(this);
    // One label per line, before the closing stretch.
    while (m_activityColumn->count() - 1 < log.size()) {
        auto* label = new LineLimitedLabel;
        label->setTextFormat(Qt::PlainText);
        label->setMaxLines(3);
        label->setFont(design::monospaceFont(11, 1));
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        setColor(label, secondary);
        m_activityColumn->insertWidget(m_activityColumn->count() - 1, label);
    }
    // The last label sits at count() - 2, just ahead of the stretch. takeAt() only detaches the
    // item, so the label and its layout item must both be deleted here.
    while (m_activityColumn->count() - 1 > log.size()) {
        QLayoutItem* item = m_activityColumn->takeAt(m_activityColumn->count() - 2);
        delete item->widget();
        delete item;
    }
    // Every position is compared, not just the new ones, because trimming the log's front moves
    // all later lines up. The cast relies on the passes above: indexes below log.size() now hold
    // labels only.
    for (qsizetype i = 0; i < log.size(); ++i) {
        auto* label = static_cast<QLabel*>(m_activityColumn->itemAt(int(i))->widget());
        if (label->text() != log[i]) label->setText(log[i]);
    }
    // Asked relative to this view, since isVisible() would also be false while the whole panel is
    // hidden and the list would seem newly opened.
    const bool wasShown = m_activity->isVisibleTo(this);
    m_activity->setVisible(m_showActivity);
    if (m_showActivity && (!wasShown || m_shownLines != log.size())) scrollActivityToEnd();
    m_shownLines = log.size();
}

// The content is brought to its new size first, as the bar's maximum would otherwise still be that
// of the old lines. If layout changes the range later, the rangeChanged connection moves the bar
// again.
void TaskView::scrollActivityToEnd() {
    auto* bar = m_activityScroll->verticalScrollBar();
    m_activityScroll->widget()->adjustSize();
    bar->setValue(bar->maximum());
}

// The three conditions cover every phase without overlap, so exactly one footer is shown. Hidden
// footers are refreshed too, which leaves them ready when the phase changes.
void TaskView::syncFooter() {
    const auto phase = m_run->phase();
    const QColor secondary = task_glyphs::secondary(this);
    m_reviewFooter->setVisible(phase == TaskRun::Phase::review);
    m_runningFooter->setVisible(phase == TaskRun::Phase::running);
    m_endFooter->setVisible(m_run->hasEnded());

    // The run is still in review while it starts, so this footer stays; disabling the button
    // prevents a second click during the look-up.
    const bool starting = m_run->isStarting();
    m_startSpinner->setVisible(starting);
    m_approve->setEnabled(!starting);
    m_approve->setText(starting ? QStringLiteral("Starting…") : QStringLiteral("Approve && Run"));

    const bool waiting = waitingForApproval();
    m_shield->setVisible(waiting);
    m_waiting->setVisible(waiting);
    // The spinner also depends on the phase, so it is hidden outside a running task; the last line
    // simply disappears along with its footer.
    m_spinner->setVisible(!waiting && phase == TaskRun::Phase::running);
    m_lastLine->setVisible(!waiting);
    setColor(m_lastLine, secondary);
    // The check for an empty log is needed because last() must not be called on an empty list.
    m_lastLine->setFullText(m_run->log().isEmpty() ? QStringLiteral("Working…") : m_run->log().last());

    for (QPushButton* toggle : {m_runningToggle, m_endToggle}) {
        toggle->setText(m_showActivity ? QStringLiteral("Hide activity") : QStringLiteral("Activity"));
        toggle->setEnabled(!m_run->log().isEmpty());
        setColor(toggle, secondary);
    }

    // No summary and an empty one are treated alike: the box is hidden and the end footer shrinks
    // to its buttons.
    const QString summary = m_run->summary().value_or(QString());
    m_summaryScroll->setVisible(!summary.isEmpty());
    if (!summary.isEmpty()) {
        m_summary->setText(inline_markdown::toHtml(summary));
        // As tall as the text, at most 110 points; beyond that it scrolls.
        const int width = std::max(1, m_endFooter->width() > 0 ? m_endFooter->width() : this->width() - 32);
        // Text 60 high gets a box of 60, text 300 high a box of 110.
        m_summaryScroll->setFixedHeight(std::min(110, m_summary->heightForWidth(width)));
    }
}

void TaskView::keyPressEvent(QKeyEvent* e) {
    // Close is the panel's default button at the end.
    if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && m_run->hasEnded()) {
        // Going through click() runs the same handler as the mouse. Before the end, Return falls
        // through to the base class and closes nothing.
        m_closeButton->click();
        return;
    }
    QWidget::keyPressEvent(e);
}

void TaskView::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    syncFooter();  // the summary box's height follows the width
}

void TaskView::changeEvent(QEvent* e) {
    QWidget::changeEvent(e);
    // The secondary colour comes from the palette and has been copied into glyphs and labels, so a
    // theme change needs a full refresh.
    if (e->type() == QEvent::PaletteChange) sync();
}

}  // namespace pellora
