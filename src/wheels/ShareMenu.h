#pragma once

#include "platform/FileSharing.h"

#include <QUrl>

#include <vector>

class QMenu;

namespace pellora::smart_wheel {

// The ways the desktop offers to send files, as last looked up; empty before the first answer
// and where there is no way at all (then the smart wheel offers no Share).
const std::vector<platform::FileSharing::Way>& shareWays();
// Looks them up again off the main thread (the desktop's tools are asked), unless a look-up is
// under way; the answer replaces shareWays() on the main thread.
void lookForShareWays();
// Lets the look-ups started so far finish and hands their answers over (tests).
void waitForShareWays();

// Shows the ways as a small menu at the pointer; the way chosen gets all the files, off the main
// thread, and a failure is told in a toast. Returns the menu, which deletes itself once closed.
QMenu* showShareMenu(const std::vector<QUrl>& files);

}  // namespace pellora::smart_wheel
