/*
 * Sorts captured keys into the wheel's callbacks and, separately, counts presses of the next-page
 * key by polling. In WheelKeyTap, wants() tells the capture which keys to take, and handle() picks
 * the callback from the key and its `taken` flag. Callbacks go through report(), so they run later
 * from the scheduler. NextKeyWatch samples the key on its own thread and shares only the count,
 * under a mutex, and the cancel flag.
 */
#include "wheels/WheelKeyTap.h"

#include "core/Scheduler.h"
#include "core/WheelDebug.h"
#include "platform/Platform.h"
#include "wheels/WheelTrigger.h"

#include <QPointer>

#include <chrono>

namespace pellora {

namespace {

// A typed character: one character, a letter or digit, or one of ". - space".
bool typable(const QString& text) {
    const auto ucs = text.toUcs4();
    // Counted in code points, so a letter stored as a surrogate pair is one character; an empty
    // text is refused here too.
    if (ucs.size() != 1) return false;
    const char32_t c = ucs.front();
    return QChar::isLetterOrNumber(c) || c == U'.' || c == U'-' || c == U' ';
}

}  // namespace

WheelKeyTap::~WheelKeyTap() { stop(); }

void WheelKeyTap::start() {
    if (running()) return;
    m_capture = platform::services().keyCapture;
    if (!m_capture) return;
    // Turns null when the tap is destroyed, so a late call from the capture claims no key and does
    // nothing.
    QPointer<WheelKeyTap> self(this);
    const bool started = m_capture->start([self](const platform::CapturedKey& key) { return self && self->wants(key); },
                                          [self](const platform::CapturedKey& key) {
                                              if (self) self->handle(key);
                                          });
    // Dropped so that stop() doesn't end a capture that never began.
    if (!started) m_capture.reset();
}

void WheelKeyTap::stop() {
    if (!m_capture) return;
    m_capture->stop();
    m_capture.reset();
}

bool WheelKeyTap::running() const { return m_capture && m_capture->capturing(); }

void WheelKeyTap::keysChanged() {
    if (running()) m_capture->rechoose();
}

void WheelKeyTap::report(std::function<void(WheelKeyTap&)> call) {
    // The trigger acts after the key has been decided, on the main queue.
    QPointer<WheelKeyTap> self(this);
    Scheduler::current().after(Scheduler::Duration(0), this, [self, call = std::move(call)] {
        if (self) call(*self);
    });
}

bool WheelKeyTap::wants(const platform::CapturedKey& key) const {
    const auto code = key.macKeyCode;
    // key.down isn't looked at, so a release is claimed just like its press; handle() then ignores
    // the release.
    if (code == kGrave || code == kEscape || (ownKey && code == *ownKey)) return true;
    return typing() && (code == kDelete || typable(key.characters.toLower()));
}

void WheelKeyTap::handle(const platform::CapturedKey& key) {
    if (!key.down) return;
    const auto code = key.macKeyCode;
    qCInfo(wheelDebug, "tap key %ld taken=%d", long(code), int(key.taken));
    if (key.taken) {
        if (code == kGrave) {
            // Repeats are dropped, so holding the key turns one page. The argument is false for a
            // key taken here and true, further down, for one that another client holds.
            if (!key.repeat) report([](WheelKeyTap& t) { if (t.onNextPage) t.onNextPage(false); });
            return;
        }
        if (code == kEscape) {
            if (!key.repeat) report([](WheelKeyTap& t) { if (t.onOther) t.onOther(); });
            return;
        }
        // Held Delete and held letters keep deleting and typing.
        if (typing() && code == kDelete) {
            report([](WheelKeyTap& t) { if (t.onType) t.onType(kDeleteText); });
            return;
        }
        const QString text = key.characters.toLower();
        if (typing() && typable(text)) {
            report([text](WheelKeyTap& t) { if (t.onType) t.onType(text); });
            return;
        }
    }
    // Not taken, yet the wheel's: another client (the desktop) holds the combination.
    if (code == kGrave) {
        if (!key.repeat) report([](WheelKeyTap& t) { if (t.onNextPage) t.onNextPage(true); });
        return;
    }
    // A key the wheel doesn't use: it went on (or, taken by mistake, is lost); the wheel closes.
    if (!key.repeat) report([](WheelKeyTap& t) { if (t.onOther) t.onOther(); });
}

NextKeyWatch::~NextKeyWatch() { stop(); }

void NextKeyWatch::start() {
    if (running()) return;
    {
        std::lock_guard lock(m_mutex);
        m_count = 0;
    }
    // Cleared before the thread starts, or after an earlier stop() the new loop would end at once.
    m_cancelled = false;
    const auto input = platform::services().sessionInput;
    // Sampled before the thread starts, so a key already held isn't counted until it is released
    // and pressed again.
    bool was = WheelTrigger::nextKeyDown();
    qCInfo(wheelDebug, "watch start, was=%d", int(was));
    m_thread = std::thread([this, input, was]() mutable {
        while (!m_cancelled) {
            const bool now = WheelTrigger::nextKeyDown();
            // Counts only the change from up to down: the samples up, down, down, up, down give 2.
            if (now && !was) {
                std::lock_guard lock(m_mutex);
                ++m_count;
            }
            if (now != was)
                qCInfo(wheelDebug, "watch: down=%d grave=%d", int(now), int(input && input->isKeyDown(WheelKeyTap::kGrave)));
            was = now;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
}

void NextKeyWatch::stop() {
    if (!m_thread.joinable()) return;
    // The flag comes first, as join() would otherwise wait forever. The thread uses `this`, so it
    // has to end before the members go; the count stays readable until the next start().
    m_cancelled = true;
    m_thread.join();
}

int NextKeyWatch::count() const {
    std::lock_guard lock(m_mutex);
    return m_count;
}

}  // namespace pellora
