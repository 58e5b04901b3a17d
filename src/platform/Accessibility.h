#pragma once

#include <QPointF>
#include <QSizeF>
#include <QString>

#include <memory>
#include <optional>
#include <variant>
#include <vector>

namespace pellora::platform {

class AXElement;
using AXElementRef = std::shared_ptr<AXElement>;

// One attribute value of an element, in the kinds the features read: text, number, Boolean, one
// element, a list of elements, a point ("AXPosition") or a size ("AXSize").
using AXValue = std::variant<QString, double, bool, AXElementRef, std::vector<AXElementRef>, QPointF, QSizeF>;

// One user-interface element of another application (an application, a window, a control), as
// the accessibility interface shows it. Attributes and actions carry their accessibility names
// ("AXRole", "AXTitle", "AXValue", "AXChildren", "AXPress" …); roles read as "AXButton",
// "AXTextField" and the like whatever the desktop calls them. Every call may block for up to the
// messaging time-out while the other application answers. Safe to use from any thread.
class AXElement {
public:
    AXElement() = default;
    AXElement(const AXElement&) = delete;
    AXElement& operator=(const AXElement&) = delete;
    virtual ~AXElement() = default;

    // nullopt when the attribute is missing or cannot be read (the application is busy past the
    // time-out, is gone, or has no such attribute).
    virtual std::optional<AXValue> attribute(const QString& name) = 0;
    // false when the element refuses the value or the attribute can't be written.
    virtual bool setAttribute(const QString& name, const AXValue& value) = 0;
    // Performs an action such as "AXPress"; false when the element has no such action or refused.
    virtual bool perform(const QString& action) = 0;
    // How long one request to the application may take before it counts as unanswered. Elements
    // read from this one inherit it.
    virtual void setMessagingTimeout(double seconds) = 0;
};

// The accessibility interface: whether this process may read and operate other applications, and
// the element of a running application.
class Accessibility {
public:
    Accessibility() = default;
    Accessibility(const Accessibility&) = delete;
    Accessibility& operator=(const Accessibility&) = delete;
    virtual ~Accessibility() = default;

    // Whether other applications' elements can be read and operated right now (the "trusted"
    // test). False when the desktop has no accessibility service or it is turned off.
    virtual bool isTrusted() = 0;
    // Asks for that trust the way the desktop offers it (here: switching the desktop's accessibility
    // support on), then tests again; true when trusted afterwards. Blocks for up to a few seconds:
    // never on the main thread.
    virtual bool requestTrust() = 0;
    // The application element of the process; never null. An application that doesn't show its
    // elements gives an element whose attributes all read as missing.
    virtual AXElementRef application(qint64 pid) = 0;
};

}  // namespace pellora::platform
