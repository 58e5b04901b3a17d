#pragma once

// What the MacControl files share and nobody else needs.

#include "platform/Platform.h"

#include <QString>

#include <optional>

namespace pellora::MacControl::detail {

// The accessibility service when it is installed and trusted; throws the accessibility sentence
// otherwise.
std::shared_ptr<platform::Accessibility> requireTrusted();
bool isTrusted();

// The frontmost application; nullopt without the running-apps service or when none is in front.
std::optional<platform::RunningApp> frontmost();

// Whitespace (spaces and tabs, not newlines) trimmed from both ends.
QString trimSpaces(const QString& s);

// A coordinate from the AI model that can be used as a screen position: finite and within any
// screen's reach. Anything else is refused, never cast.
bool usableCoordinate(double v);
// The whole-number text of a coordinate (the fraction cut off).
QString wholeNumber(double v);

// The element listed under the number; throws "No element N; call ui_elements again." when the
// last listing gave none.
platform::AXElementRef requireListed(qint64 number);

}  // namespace pellora::MacControl::detail
