#pragma once

#include <QObject>
#include <QUrl>

#include <functional>
#include <vector>

namespace pellora {

// The files the smart wheel acts on: those picked in the file manager while it is in front. Here
// that is the list the user last copied there (the clipboard's file list), read off the main
// thread on one serial queue, as is whether a file manager is in front.
namespace finder_selection {

// Reads the selection on the queue and calls `completion` exactly once, on the main thread, with
// the files in order: empty when no file manager is the application in front, when there are none
// or they can't be read. Reads run one at a time in the order asked; none is cancelled.
void fetch(std::function<void(std::vector<QUrl>)> completion);

// Waits until the reads asked so far have run (tests).
void waitForPendingReads();

}  // namespace finder_selection

}  // namespace pellora
