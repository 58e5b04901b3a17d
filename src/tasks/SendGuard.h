#pragma once

// The send guard: before the click and press_key tools act, whether the action looks like sending a
// message in a messaging or mail application, phrased as the question to put to the user.
// (task_tools::allowSend asks it.)

#include <QString>
#include <QStringList>

#include <optional>
#include <set>

namespace pellora::MacControl {

// The messaging and mail applications by bundle identifier (here: desktop-file id), compared
// exactly.
const std::set<QString>& messagingApps();

// True when the frontmost application's identifier is one of messagingApps().
bool frontIsMessaging();

// A click on a listed element whose title or description says "send", in a messaging application:
// "Click Send in <app>?". Nothing for a click without an element number or on an unlisted one.
std::optional<QString> sendRisk(std::optional<qint64> clickingElement);

// Return or Enter without Shift in a messaging application: "Press Return in <app>? This will
// probably send a message.".
std::optional<QString> sendRisk(const QString& key, const QStringList& modifiers);

}  // namespace pellora::MacControl
