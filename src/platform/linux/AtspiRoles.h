#pragma once

#include <QString>

#include <cstdint>

namespace pellora::platform::linux_backend {

// AT-SPI state bits (bit n of the 64-bit state set is state n).
bool hasState(std::uint64_t states, int state);

// The accessibility role ("AXButton", "AXTextField" …) that features use for an AT-SPI role. The
// parent's role tells a menu bar's own items from those of menus; the states tell one-line from
// multi-line text and editable from fixed combo boxes.
QString axRole(std::uint32_t atspiRole, std::uint32_t parentRole, std::uint64_t states);
// "AXSecureTextField" for password fields, "AXDialog" for dialogs; empty otherwise.
QString axSubrole(std::uint32_t atspiRole);

// Roles whose name is the element's text rather than its title (labels and the like).
bool isLabelRole(std::uint32_t atspiRole);
// Roles with an on/off value (check boxes, radio buttons, toggles).
bool isCheckableRole(std::uint32_t atspiRole);
// Roles whose value is the text they hold.
bool isTextRole(std::uint32_t atspiRole);
// Roles that are top-level windows of an application.
bool isWindowRole(std::uint32_t atspiRole);
bool isMenuBarRole(std::uint32_t atspiRole);
// Roles that may sit under a menu bar (its items).
bool needsParentRole(std::uint32_t atspiRole);

}  // namespace pellora::platform::linux_backend
