#pragma once

#include "wheels/SmartWheelServices.h"
#include "wheels/WheelModel.h"

#include <QUrl>

#include <functional>
#include <vector>

namespace pellora {

// The smart wheel's pages for the selected files: "Convert" (the formats the first file can
// become) and "Actions" (zip, shrink, gray, PDF and video actions, share, shelf, copy the paths).
// A slot's job runs off the main thread behind a busy toast; the result is announced by a toast
// and the new files are shown in the file manager. Main thread, except the jobs.
namespace smart_wheel {

// The conversion and shelf services, installed once by the application.
void install(SmartWheelServices services);
const SmartWheelServices& services();

// Whether pages() shows everything now. When it doesn't, what it waits for is learnt off the main
// thread, and `then` runs on the main thread once it is (unless a `context` given is gone).
bool ready(QObject* context, std::function<void()> then);

// Callers pass at least one file. "Convert" when the first file has targets, then "Actions".
// Until ready(), a "Formats" page in its place saying they are being looked up, and the actions
// that work on any file.
std::vector<WheelPage> pages(const std::vector<QUrl>& files);

// The symbol drawn for a file kind.
QString symbol(FileKind kind);

// Shows the busy text, runs the job on the shared pool and reports its outcome on the main
// thread; a job's std::exception is its failure sentence.
// `skipped`, when not empty, follows what a job saved: why some of the chosen files took no part.
void work(const QString& busy, std::function<std::vector<QUrl>()> job, const QString& skipped = {});

}  // namespace smart_wheel

}  // namespace pellora
