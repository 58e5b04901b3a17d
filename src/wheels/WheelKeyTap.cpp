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
    QPointer<WheelKeyTap> self(this);
    if (!m_capture->start([self](const platform::CapturedKey& key) { return self ? self->handle(key) : false; }))
        m_capture.reset();
}

void WheelKeyTap::stop() {
    if (!m_capture) return;
    m_capture->stop();
    m_capture.reset();
}

bool WheelKeyTap::running() const { return m_capture && m_capture->capturing(); }

void WheelKeyTap::report(std::function<void(WheelKeyTap&)> call) {
    // The trigger acts after the key has been decided, on the main queue.
    QPointer<WheelKeyTap> self(this);
    Scheduler::current().after(Scheduler::Duration(0), this, [self, call = std::move(call)] {
        if (self) call(*self);
    });
}

bool WheelKeyTap::handle(const platform::CapturedKey& key) {
    const auto code = key.macKeyCode;
    if (key.down) {
        qCInfo(wheelDebug, "tap key %ld", long(code));
        if (code == kTab || code == kGrave) {
            if (!key.repeat) report([](WheelKeyTap& t) { if (t.onNextPage) t.onNextPage(); });
            return true;
        }
        if (code == kEscape) {
            if (!key.repeat) report([](WheelKeyTap& t) { if (t.onOther) t.onOther(); });
            return true;
        }
        if (code == kDelete && typing()) {
            report([](WheelKeyTap& t) { if (t.onType) t.onType(kDeleteText); });
            return true;
        }
    } else {
        if (code == kTab || code == kGrave || code == kEscape) return true;
        if (code == kDelete && typing()) return true;
    }
    if (typing()) {
        const QString text = key.characters.toLower();
        if (typable(text)) {
            if (key.down) report([text](WheelKeyTap& t) { if (t.onType) t.onType(text); });
            return true;
        }
    }
    if (key.down) report([](WheelKeyTap& t) { if (t.onOther) t.onOther(); });
    return false;
}

NextKeyWatch::~NextKeyWatch() { stop(); }

void NextKeyWatch::start() {
    if (running()) return;
    {
        std::lock_guard lock(m_mutex);
        m_count = 0;
    }
    m_cancelled = false;
    const auto input = platform::services().sessionInput;
    bool was = WheelTrigger::nextKeyDown();
    qCInfo(wheelDebug, "watch start, was=%d", int(was));
    m_thread = std::thread([this, input, was]() mutable {
        while (!m_cancelled) {
            const bool now = WheelTrigger::nextKeyDown();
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
    m_cancelled = true;
    m_thread.join();
}

int NextKeyWatch::count() const {
    std::lock_guard lock(m_mutex);
    return m_count;
}

}  // namespace pellora
