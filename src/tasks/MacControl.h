#pragma once

// Operating other applications for the task tools: their controls as a numbered list read through
// the accessibility interface, the running applications, clicks, typing and keys as synthetic
// input, and a screenshot of the main display. Every operation that fails throws LauncherError
// with one sentence for the AI model. The operations may run on several threads at once; the
// table of element numbers is only touched under lock().

#include "platform/Accessibility.h"
#include "platform/RunningApps.h"

#include <QByteArray>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>

namespace pellora::MacControl {

// ---- element reading ----

// The numbered elements of the last listing, from 1. Read and written only while lock() is held;
// each listing that reached a window or a menu bar replaces it whole.
std::mutex& lock();
std::map<qint64, platform::AXElementRef>& elements();
// The element listed under the number (taken under lock()); null when there is none.
platform::AXElementRef listed(qint64 number);

// The 24 roles whose elements are listed.
const std::set<QString>& listedRoles();

// Limits of one walk.
inline constexpr int kMaxDepth = 39;  // below the starting element: 40 levels
inline constexpr int kMaxVisits = 4000;
inline constexpr int kMaxListed = 300;

// The "ui_elements" listing of the application's front window (or its menu bar): a heading line,
// then one "[n] description" line per element worth listing. `app` absent or blank means the
// frontmost application; `query` keeps the lines that contain it, ignoring case.
QString uiElements(const std::optional<QString>& app, const std::optional<QString>& query, bool menus);

// The one-line description of an element with the role, or nullopt when it isn't worth listing.
std::optional<QString> describe(const platform::AXElementRef& element, const QString& role);

// Attribute readers: a missing value or one of another kind reads as nullopt (or an empty list).
std::optional<QString> string(const platform::AXElementRef& element, const QString& attribute);
platform::AXElementRef element(const platform::AXElementRef& element, const QString& attribute);
std::vector<platform::AXElementRef> elementList(const platform::AXElementRef& element, const QString& attribute);
std::vector<platform::AXElementRef> windows(const platform::AXElementRef& app);
// "AXPosition" and "AXSize" as one rectangle; nullopt unless both are there.
std::optional<QRectF> frame(const platform::AXElementRef& element);
// The focused window, else the main window, else the first window; null when there is none.
platform::AXElementRef frontWindow(const platform::AXElementRef& app);

// ---- applications ----

// "Running apps" (with " and their windows" when accessibility is on), then one line per regular
// application. Never fails.
QString listApps();
// The application a loosely typed name means: absent or blank is the frontmost one; else the
// first regular application whose name or bundle id equals it (ignoring case), else the first
// whose name contains it.
std::optional<platform::RunningApp> runningApp(const std::optional<QString>& name);
// Opens or brings forward the application and waits up to about 4.5 s for it to come to the
// front. Blocks the calling thread: call it off the main thread.
QString openApp(const QString& name);

// ---- synthetic input ----

// Mac virtual key codes by lower-case key name: 27 named keys and 48 characters.
const std::map<QString, std::uint16_t>& keyCodes();

// Presses a listed element, or clicks at its centre or at x, y (screen points, origin top left).
QString click(std::optional<qint64> element, std::optional<double> x, std::optional<double> y, bool doubleClick,
              bool right);
// Moves the pointer to the point and clicks there (twice for a double click).
void mouseClick(QPointF at, bool doubleClick, bool right);
// Focuses the listed element when one is given, then types the text; a newline goes as
// Shift+Return.
QString type(const QString& text, std::optional<qint64> element);
// Presses one named key or character with the named modifiers ("cmd", "shift", "option",
// "control" and their other spellings; others are ignored).
QString press(const QString& key, const QStringList& modifiers);
// The scroll tool: `amount` lines (clamped to 1 … 50) up, down, left or right (any other
// direction scrolls down), first moving the pointer to x, y when both are given.
QString scroll(const QString& direction, qint64 amount, std::optional<double> x, std::optional<double> y);

// ---- screenshot ----

struct Screenshot {
    QByteArray jpeg;      // the main display scaled to its size in points
    QString description;  // one line about it for the AI model
};
Screenshot screenshot();

// ---- shared ----

// The sentence every operation throws when accessibility is off.
QString accessibilityMessage();

// The pauses between events and checks go through this; tests replace it to record them instead of
// waiting. nullptr restores real sleeping.
using Pause = std::function<void(int milliseconds)>;
void setPause(Pause pause);
void pause(int milliseconds);

// Empties the element table and restores real pauses (tests).
void reset();

}  // namespace pellora::MacControl
