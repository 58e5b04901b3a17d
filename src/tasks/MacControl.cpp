/*
 * Holds what the other operations share: the replaceable pause, the accessibility check, and small
 * helpers for text, coordinates and element numbers. Platform services are looked up on each call
 * and not kept here. The pause hook and the element table have a mutex each, and reset() takes
 * them one after the other, never both at once.
 */
#include "tasks/MacControl.h"

#include "assistant/LauncherError.h"
#include "tasks/MacControlShared.h"

#include <chrono>
#include <cmath>
#include <thread>

namespace pellora::MacControl {

namespace {
std::mutex& pauseMutex() {
    static std::mutex m;
    return m;
}
Pause& pauseHook() {
    static Pause p;
    return p;
}
}  // namespace

QString accessibilityMessage() {
    return QStringLiteral(
        "Pellora needs the desktop's accessibility support to operate apps (Desktop settings › Accessibility, "
        "or Pellora's setup guide). Tell the user to turn it on, or use a command through Bash instead.");
}

void setPause(Pause p) {
    std::lock_guard guard(pauseMutex());
    pauseHook() = std::move(p);
}

void pause(int milliseconds) {
    Pause hook;
    {
        // The hook is copied under the mutex but run after its release, so it may call setPause()
        // itself and threads don't wait out each other's pauses.
        std::lock_guard guard(pauseMutex());
        hook = pauseHook();
    }
    if (hook) {
        hook(milliseconds);
        return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

void reset() {
    {
        std::lock_guard guard(lock());
        elements().clear();
    }
    setPause(nullptr);
}

namespace detail {

bool isTrusted() {
    const auto ax = platform::services().accessibility;
    return ax && ax->isTrusted();
}

std::shared_ptr<platform::Accessibility> requireTrusted() {
    auto ax = platform::services().accessibility;
    if (!ax || !ax->isTrusted()) throw LauncherError::bad(accessibilityMessage());
    return ax;
}

std::optional<platform::RunningApp> frontmost() {
    const auto apps = platform::services().runningApps;
    if (!apps) return std::nullopt;
    return apps->frontmost();
}

QString trimSpaces(const QString& s) {
    // Covers tabs and Unicode space separators, the no-break space included, but not line feeds.
    const auto space = [](QChar c) { return c == u'\t' || c.category() == QChar::Separator_Space; };
    qsizetype begin = 0, end = s.size();
    while (begin < end && space(s[begin])) ++begin;
    while (end > begin && space(s[end - 1])) --end;
    return s.mid(begin, end - begin);
}

bool usableCoordinate(double v) {
    // Far beyond any arrangement of screens; larger values are a mistake, not a place.
    constexpr double kReach = 1'000'000;
    return std::isfinite(v) && std::fabs(v) <= kReach;
}

QString wholeNumber(double v) {
    // The bound lies just below 2^63, where the cast would stop being defined. The cast drops the
    // fraction, so 412.7 gives "412".
    if (!std::isfinite(v) || std::fabs(v) >= 9.2e18) return QString::number(v);
    return QString::number(static_cast<qint64>(v));
}

platform::AXElementRef requireListed(qint64 number) {
    // A number holds only until the next listing replaces the table, hence the advice in the
    // error.
    auto el = listed(number);
    if (!el) throw LauncherError::bad(QStringLiteral("No element %1; call ui_elements again.").arg(number));
    return el;
}

}  // namespace detail

}  // namespace pellora::MacControl
