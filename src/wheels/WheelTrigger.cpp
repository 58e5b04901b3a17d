/*
 * Runs the wheel as a state machine driven by a polling timer: idle, waiting while Option is held
 * alone, open, and cancelled until the modifiers are up. tick() compares the session's key and
 * click counters with those noted when the hold began, and moves between the phases. The selection
 * and the formats load during the hold; show() builds the pages from what has arrived, and
 * fillInFilePages() replaces them once the formats are known. While the wheel is open, keys come
 * through m_keyTap, or through counters read in tickOpen() when the tap isn't running.
 */
#include "wheels/WheelTrigger.h"

#include "core/PointerLocation.h"
#include "core/Settings.h"
#include "core/WheelDebug.h"
#include "platform/Platform.h"
#include "ui/Toast.h"
#include "wheels/FinderSelection.h"
#include "wheels/ShareMenu.h"
#include "wheels/SmartWheel.h"
#include "wheels/WheelMetrics.h"
#include "wheels/WheelPanel.h"
#include "wheels/WheelStore.h"

#include <QFileInfo>
#include <QPointer>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace pellora {

namespace {

using Flag = platform::SyntheticInput;  // the Mac modifier bits
// Flags are masked with these four before being compared, so other bits the session may report
// don't stop Option from counting as held alone.
constexpr std::uint64_t kModifiers = Flag::shift | Flag::control | Flag::option | Flag::command;
constexpr std::uint64_t kOthers = Flag::shift | Flag::control | Flag::command;

std::shared_ptr<platform::SessionInput> input() { return platform::services().sessionInput; }

}  // namespace

WheelTrigger::WheelTrigger() {
    // The callbacks hold a QPointer, so one that arrives after the trigger is gone does nothing.
    QPointer<WheelTrigger> self(this);
    m_keyTap.onNextPage = [self](bool alsoElsewhere) {
        if (self) self->nextPage(alsoElsewhere);
    };
    m_keyTap.onOther = [self] {
        if (self) self->cancel();
    };
    m_keyTap.acceptsTyping = [self] { return self && self->typingWanted(); };
    m_keyTap.onType = [self](const QString& text) {
        if (self) self->type(text);
    };
}

WheelTrigger::~WheelTrigger() {
    if (m_wakes)
        if (const auto in = input()) in->setOptionDownHandler({});
    m_keyTap.stop();
    m_nextKeys.stop();
}

bool WheelTrigger::nextKeyDown() {
    const auto in = input();
    return in && in->isKeyDown(WheelKeyTap::kGrave);
}

void WheelTrigger::start() {
    if (m_started) return;
    m_started = true;
    QPointer<WheelTrigger> self(this);
    const auto in = input();
    // The result decides how long the poll lives: with a handler it runs from Option going down
    // until Option is up in idle, without one it starts below and stays.
    m_wakes = in && in->setOptionDownHandler([self] {
        if (self) self->wake();
    });
    // A session whose keys can't be read at all (Wayland) has nothing to poll.
    if (!m_wakes && !(in && !in->unavailableReason().isEmpty())) wake();
}

// Does nothing while a timer exists. The first tick runs at once, so the hold is timed from the
// key press and not from up to 1/60 s later.
void WheelTrigger::wake() {
    if (m_timer) return;
    m_timer = Scheduler::current().every(seconds(kPoll), this, [this] { tick(); });
    tick();
}

// Drops the timer once Option is up, provided the session can wake the trigger again; without a
// handler the poll has to go on.
void WheelTrigger::stopPollingWhenIdle(std::uint64_t flags) {
    if (!m_wakes || m_phase != Phase::idle || (flags & Flag::option)) return;
    // Not from inside the timer's own tick.
    Scheduler::current().after(Scheduler::Duration(0), this, [this] {
        const auto in = input();
        // Checked anew because Option may have gone down since the request: wake() returns early
        // while the old timer exists, so dropping it then would lose that press.
        if (m_phase == Phase::idle && !(in && (in->modifierFlags() & Flag::option))) m_timer.reset();
    });
}

void WheelTrigger::tick() {
    ++m_ticks;
    const auto in = input();
    const std::uint64_t flags = in ? in->modifierFlags() : 0;
    // Option with Shift fails this test, as does no modifier at all.
    const bool optionAlone = (flags & kModifiers) == Flag::option;
    switch (m_phase) {
    case Phase::idle:
        if (!optionAlone) return stopPollingWhenIdle(flags);
        // `in` can't be null here, since the Option bit can only have come from it. With a mouse
        // button down the phase stays idle, and the hold starts counting on the first tick after
        // the button is up.
        if (!Settings::shared().wheelEnabled() || in->mouseButtonDown()) return;
        // The counters as they stand at the start of the hold; a later difference means a key or a
        // click came in between.
        m_keys = in->keyDownCount();
        m_clicks = in->clickCount();
        m_phase = Phase::waiting;
        m_since = Scheduler::current().now();
        // Option held alone is the first sign of a wheel: what the smart wheel's pages need is
        // learnt from here on, off the main thread, ahead of the first wheel on a file.
        if (Settings::shared().smartWheelEnabled()) smart_wheel::ready(nullptr, {});
        fetchSelection();
        // The moments the hold and the wait for the selection are up get ticks of their own, not
        // the next ones after them.
        for (const double at : {m_hold, m_selectionWait})
            Scheduler::current().after(seconds(at), this, [this, since = m_since] {
                // m_since tells this hold from a later one: after a release at 0.1 s and a new
                // press at 0.15 s, the tick due at 0.18 s for the first press does nothing.
                if (m_phase == Phase::waiting && m_since == since) tick();
            });
        return;
    case Phase::waiting: {
        if (!optionAlone) {
            // If Option is still down with another modifier, the poll goes on, and a fresh hold
            // starts once the other one is up.
            m_phase = Phase::idle;
            return stopPollingWhenIdle(flags);
        }
        if (in->keyDownCount() != m_keys || in->clickCount() != m_clicks) {
            m_phase = Phase::cancelled;
            return;
        }
        const double held = std::chrono::duration<double>(Scheduler::current().now() - m_since).count();
        // The selection, and the formats its pages show, are awaited a while.
        const bool awaited = m_fetching || (!m_files.empty() && !smart_wheel::ready(nullptr, {}));
        // With 0.18 and 0.6 s: everything there at 0.1 s opens the wheel at 0.18, at 0.3 s on the
        // next tick, and if it is still missing at 0.6 s the wheel opens without it.
        if (held >= m_hold && (!awaited || held >= m_selectionWait)) show();
        return;
    }
    case Phase::open:
        return tickOpen(flags);
    case Phase::cancelled:
        // Waits for all four modifiers to go up, so the rest of a cancelled hold can't open the
        // wheel again.
        if (flags & kModifiers) return;
        m_phase = Phase::idle;
        return stopPollingWhenIdle(flags);
    }
}

// One tick of the open wheel: first what cancels it or turns the page, then the slot under the
// pointer, and last the release of Option, which uses the slot found in this same tick.
void WheelTrigger::tickOpen(std::uint64_t flags) {
    const auto in = input();
    if (in->clickCount() != m_clicks) return cancel();
    if (!m_keyTap.running()) {
        // Without the key tap a key shows only as a changed count, and it is judged one tick after
        // it was seen. A new press of the next-page key turns the page; a change while that key is
        // merely still down is ignored; anything else cancels.
        if (m_keyPending) {
            m_keyPending = false;
            const int presses = m_nextKeys.count();
            const bool held = nextKeyDown();
            qCInfo(wheelDebug, "poll key, presses=%ld seen=%ld held=%d", long(presses), long(m_nextPresses), int(held));
            if (presses != m_nextPresses) {
                m_nextPresses = presses;
                nextPage();
            } else if (!held) {
                return cancel();
            }
        }
        if (const auto keys = in->keyDownCount(); keys != m_keys) {
            m_keys = keys;
            m_keyPending = true;
        }
    }
    // Counts only while Option is down: if another modifier is held as Option goes up, the slot
    // still runs.
    if ((flags & Flag::option) && (flags & kOthers)) return cancel();

    const QPointF p = pointer();
    // Once out of the dead zone, the pointer may come back without losing its pick; layout(false)
    // resets this. An offset of 15 and 20 is a distance of 25 and picks nothing, 20 and 20 is
    // about 28.3 and does.
    if (!m_moved && std::hypot(p.x() - m_origin.x(), p.y() - m_origin.y()) > kDeadZone) {
        m_moved = true;
        engage();
    }
    const auto slotList = m_model.slotList();
    const int n = int(slotList.size());
    std::optional<int> index;
    if (m_moved) {
        if (m_model.isList()) index = wheel_metrics::row(p, m_frame, n);
        else index = wheel_metrics::slice(p.x() - m_frame.center().x(), p.y() - m_frame.center().y(), n);
    }
    // After typing, the first row is picked without the pointer, so a search can be run by just
    // releasing Option.
    if (!index && m_model.isList() && !m_model.query().isEmpty() && n > 0) index = 0;
    m_model.setSelected(index);
    if (flags & Flag::option) return;

    qCInfo(wheelDebug, "option released, flags=%lu", static_cast<unsigned long>(flags));
    // Stays empty when no slot is picked or the slot has no action; releasing Option then just
    // closes the wheel.
    std::function<void()> run;
    if (index && *index < n) run = slotList[std::size_t(*index)].run;
    hide();
    m_phase = Phase::idle;
    // Comes after hide() and the change to idle, so the action finds the keys given back and the
    // wheel closed.
    if (run) run();
    stopPollingWhenIdle(flags);
}

void WheelTrigger::fetchSelection() {
    m_files.clear();
    // A new number even when the smart wheel is off, so the answer to an earlier press can't fill
    // m_files afterwards.
    const int id = ++m_fetchID;
    if (!Settings::shared().smartWheelEnabled()) {
        m_fetching = false;
        return;
    }
    // Whether a file manager is in front is part of the read, off the main thread: telling may
    // take reading the desktop's applications. The answer comes well within the hold.
    m_fetching = true;
    QPointer<WheelTrigger> self(this);
    finder_selection::fetch([self, id](std::vector<QUrl> urls) {
        if (!self || self->m_fetchID != id) return;  // a later press, or the wheel opened without it
        self->m_files = std::move(urls);
        self->m_fetching = false;
        if (!self->m_files.empty()) smart_wheel::lookForShareWays();  // the desktop's senders may have changed since
    });
}

std::vector<WheelPage> WheelTrigger::pages() const {
    WheelPage apps = WheelStore::shared().appPage(m_files.empty());
    std::vector<WheelPage> pages;
    if (m_files.empty()) {
        pages.push_back(std::move(apps));
        return pages;
    }
    // With files an empty apps page is left out; without files it is kept above, so there is
    // always a page to show.
    if (!apps.slotList.empty()) pages.push_back(std::move(apps));
    for (auto& page : smart_wheel::pages(m_files)) pages.push_back(std::move(page));
    return pages;
}

// Called when the formats are known, which may be after the wheel has closed; then it does
// nothing.
void WheelTrigger::fillInFilePages() {
    if (m_phase != Phase::open || m_files.empty()) return;
    // The same page stays in front, now with everything on it; in place of the formats being
    // looked up, what came in their place.
    const WheelPage* shown = m_model.currentPage();
    // Copied because `shown` points at a page of the model, and setPages() replaces those.
    const QString title = shown ? shown->title : QString();
    const bool wasTyping = typingWanted();
    std::vector<WheelPage> filled = pages();
    // The page number is the fallback when the title is gone: page 2 of a set that now has two
    // pages becomes page 1. The inner max keeps the upper bound from dropping below 0 when there
    // are no pages.
    int page = std::clamp(m_model.page(), 0, std::max(0, int(filled.size()) - 1));
    for (int i = 0; i < int(filled.size()); ++i)
        if (filled[std::size_t(i)].title == title) page = i;
    m_model.setPages(std::move(filled));
    m_model.setPage(page);
    layout(true);
    if (typingWanted() != wasTyping) m_keyTap.keysChanged();
}

void WheelTrigger::show() {
    // Makes a selection answer that is still on its way stale, so m_files can't change under the
    // open wheel.
    ++m_fetchID;
    m_fetching = false;
    // Pages shown before the formats are known fill in when they are.
    if (!m_files.empty()) {
        QPointer<WheelTrigger> self(this);
        smart_wheel::ready(this, [self] {
            if (self) self->fillInFilePages();
        });
    }
    std::vector<WheelPage> pages = this->pages();
    // One file gives its name, three give "3 files", and none leaves the subject unset.
    std::optional<QString> subject;
    if (!m_files.empty())
        subject = m_files.size() == 1 ? QFileInfo(m_files.front().path()).fileName()
                                      : QString::number(m_files.size()) + QStringLiteral(" files");
    QStringList titles;
    for (const auto& page : pages) titles << page.title;
    m_model.setPages(std::move(pages));
    m_model.setSubject(subject);
    m_model.setPage(0);
    m_model.setQuery(QString());
    layout(false);
    m_model.setShown(true);

    m_engaged = false;
    // The hot key has to be let go of before the tap starts, as the tap is to grab the same
    // combination.
    m_keyTap.ownKey = lendHotKey ? lendHotKey() : std::nullopt;
    m_keyTap.start();
    if (m_keyTap.ownKey && !m_keyTap.running()) takeBackOwnKey();  // nothing would take it meanwhile
    m_keyPending = false;
    m_nextPresses = 0;
    if (!m_keyTap.running()) m_nextKeys.start();
    qCInfo(wheelDebug, "open, pages=%s keyGrab=%d", qPrintable(titles.join(u',')), int(m_keyTap.running()));
    // Set last: type(), nextPage(), cancel() and fillInFilePages() do nothing in earlier phases,
    // so a callback can't act on a half-prepared wheel.
    m_phase = Phase::open;
}

QPointF WheelTrigger::pointer() { return wheel_space::fromWindowSystem(QPointF(pointerLocation().value_or(QPoint()))); }

// Places the panel for the current page. With keepOrigin false the wheel moves to the pointer,
// which must leave the dead zone again before it picks a slot; with true both the place and the
// pick by pointer carry on.
void WheelTrigger::layout(bool keepOrigin) {
    if (!keepOrigin) {
        m_origin = pointer();
        m_moved = false;
    }
    m_model.setSelected(std::nullopt);
    const int n = int(m_model.slotList().size());
    const bool list = m_model.isList();
    if (!m_panel) m_panel = std::make_unique<WheelPanel>(m_model);
    // tickOpen() finds the slot under the pointer from this frame, so the panel has to be
    // presented anew when the number of rows changes.
    m_frame = m_panel->present(m_origin, list ? wheel_metrics::listSize(n) : wheel_metrics::ringSize(),
                               list ? wheel_metrics::listAnchor(n) : wheel_metrics::ringAnchor());
}

void WheelTrigger::nextPage(bool alsoElsewhere) {
    const int count = int(m_model.pages().size());
    qCInfo(wheelDebug, "nextPage, pages=%ld elsewhere=%d", long(count), int(alsoElsewhere));
    if (m_phase != Phase::open || count <= 1) return;
    // Warned of once in the trigger's life, not at each page turn.
    if ((!m_keyTap.running() || alsoElsewhere) && !m_warnedKeysLeak) {
        m_warnedKeysLeak = true;
        Toast::shared().show(alsoElsewhere
                                 ? QStringLiteral("Alt+` also reached the desktop, which has a shortcut of its own on it.")
                                 : QStringLiteral("Alt+` also reached the app in front: the wheel couldn't take its keys."),
                             true, false);
    }
    const bool wasTyping = typingWanted();
    m_engaged = true;
    // Wraps around: with three pages, page 2 is followed by (2 + 1) % 3 = 0.
    m_model.setPage((m_model.page() + 1) % count);
    m_model.setQuery(QString());
    layout(false);
    if (typingWanted() != wasTyping) m_keyTap.keysChanged();
}

void WheelTrigger::engage() {
    if (m_engaged) return;
    m_engaged = true;
    if (typingWanted()) m_keyTap.keysChanged();
}

// Clearing ownKey first makes a second call harmless, so show() and hide() can both call this
// without registering the hot key twice.
void WheelTrigger::takeBackOwnKey() {
    if (!m_keyTap.ownKey) return;
    m_keyTap.ownKey.reset();
    if (takeBackHotKey) takeBackHotKey();
}

void WheelTrigger::type(const QString& text) {
    if (m_phase != Phase::open || !typingWanted()) return;
    QString query = m_model.query();
    if (text == WheelKeyTap::kDeleteText) {
        // A character outside the basic plane takes two UTF-16 units; cutting one would leave half
        // a surrogate pair in the query.
        if (!query.isEmpty()) query.chop(query.size() >= 2 && query.back().isLowSurrogate() ? 2 : 1);
    } else {
        query += text;
    }
    m_model.setQuery(query);
    m_model.setSelected(std::nullopt);
    layout(true);
}

// Acts on an open wheel only; during the hold tick() itself notices the other key.
void WheelTrigger::cancel() {
    qCInfo(wheelDebug, "cancel");
    if (m_phase != Phase::open) return;
    hide();
    m_phase = Phase::cancelled;
}

// Leaves m_phase to the caller, which sets idle or cancelled. The tap stops before the hot key is
// registered again, since both want the same combination.
void WheelTrigger::hide() {
    m_keyTap.stop();
    takeBackOwnKey();
    m_nextKeys.stop();
    m_model.setShown(false);
    m_model.setSelected(std::nullopt);
    if (m_panel) m_panel->hide();
}

}  // namespace pellora
