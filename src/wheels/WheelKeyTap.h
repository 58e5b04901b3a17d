#pragma once

#include "platform/KeyCapture.h"
#include "platform/SessionInput.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace pellora {

// The keys the wheel uses while it is open, taken from the application in front: the key left
// of 1 (by position, whatever it types) goes to the next page, Escape closes, and on a list page
// letters, digits, ".", "-", space and Delete filter. Every other key is left to the application
// in front and the desktop (Tab among them: Alt+Tab is the desktop's window switcher) and closes
// the wheel. The key left of 1 turns the page even where the desktop holds it for a shortcut of
// its own (the press is then seen going past). Callbacks are reported on the main queue after the
// key event. Main thread.
class WheelKeyTap : public QObject {
    Q_OBJECT
public:
    static constexpr std::uint16_t kGrave = 50, kEscape = 53, kDelete = 51;
    static inline const QString kDeleteText = QString(QChar(0x08));

    // Its argument: the press also went on to the desktop, which holds the key.
    std::function<void(bool alsoElsewhere)> onNextPage;
    std::function<void()> onOther;
    std::function<bool()> acceptsTyping;
    std::function<void(const QString&)> onType;
    // The application's own hot key while it is lent to the wheel (set before start()): taken like
    // the wheel's keys, so it types on a list page and closes the wheel elsewhere.
    std::optional<std::uint16_t> ownKey;

    ~WheelKeyTap() override;

    // Starts taking the wheel's keys when it isn't yet; running() says whether that worked.
    void start();
    void stop();
    bool running() const;
    // Whether typing is wanted changed (a list page came or went): the keys are chosen again.
    void keysChanged();

    // Whether the wheel takes the key now (its press).
    bool wants(const platform::CapturedKey& key) const;
    // Reports what one key event means for the wheel.
    void handle(const platform::CapturedKey& key);

private:
    bool typing() const { return acceptsTyping && acceptsTyping(); }
    void report(std::function<void(WheelKeyTap&)> call);

    std::shared_ptr<platform::KeyCapture> m_capture;
};

// Without a key capture: counts presses of the next-page key by sampling its state every
// millisecond on a thread of its own, so the trigger can still turn pages.
class NextKeyWatch {
public:
    ~NextKeyWatch();

    // A key already down now is counted only once released and pressed again.
    void start();
    // Ends the sampling thread; nothing when it isn't running.
    void stop();
    bool running() const { return m_thread.joinable(); }
    int count() const;

private:
    std::thread m_thread;
    std::atomic<bool> m_cancelled{false};
    mutable std::mutex m_mutex;
    int m_count = 0;
};

}  // namespace pellora
