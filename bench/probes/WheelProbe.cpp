// One fresh program's smart wheels on a copied photo, for bench/WheelBench.cpp: the first wheel
// meets the image plugins and ImageMagick's listings not yet known (its Alt press is the
// program's first), the later ones what they keep. For each wheel it prints the main thread's
// longest hold (the longest gap of a 1 ms beat), in milliseconds, from the press of Alt until the
// wheel has shown all its pages and 100 ms more. The session's keys, the pointer and the file
// manager are stand-ins; the wheel, its pages and panel, the image plugins and ImageMagick are real.
// With "desktop", the picked files aren't: the program's own window is in front, whether it is a
// file manager is asked of the desktop (its windows, its applications' entries) as the program
// does, no file is picked, and the hold printed is the one at the press of Alt: until 120 ms
// after it, within the hold time, before the wheel shows.
//
// wheel_probe <photo> <wheels> [desktop]
#include "fakes/FakeFileManager.h"
#include "fakes/FakeFileSelection.h"
#include "fakes/FakeKeyCapture.h"
#include "fakes/FakePointer.h"
#include "fakes/FakeSessionInput.h"
#include "platform/Platform.h"
#include "platform/linux/LinuxPlatform.h"
#include "support/LongestEvent.h"
#include "wheels/SmartWheel.h"
#include "wheels/SmartWheelServices.h"
#include "wheels/WheelTrigger.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QWidget>

#include <cstdio>
#include <functional>
#include <memory>

namespace {

using namespace pellora;

// Runs the event loop until `done` or 30 s.
bool runUntil(const std::function<bool()>& done) {
    QElapsedTimer waited;
    waited.start();
    while (!done() && waited.elapsed() < 30000) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    return done();
}

void runFor(int ms) {
    QElapsedTimer waited;
    waited.start();
    runUntil([&] { return waited.elapsed() >= ms; });
}

// Every page of the wheel is there: none still says the formats are being looked up.
bool whole(WheelTrigger& trigger) {
    if (trigger.phase() != WheelTrigger::Phase::open) return false;
    for (const auto& page : trigger.model().pages())
        for (const auto& slot : page.slotList)
            if (slot.dimmed && slot.title.startsWith(QLatin1String("Looking up"))) return false;
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 3) return 2;
    const QUrl photo = QUrl::fromLocalFile(QString::fromLocal8Bit(argv[1]));
    const int wheels = QByteArray(argv[2]).toInt();
    const bool desktop = argc > 3 && QByteArray(argv[3]) == "desktop";

    platform::Services services = platform::linux_backend::systemServices();
    const auto input = std::make_shared<fakes::FakeSessionInput>();
    const auto selection = std::make_shared<fakes::FakeFileSelection>();
    const auto pointer = std::make_shared<fakes::FakePointer>();
    pointer->location = QPoint(700, 400);
    services.sessionInput = input;
    if (!desktop) services.fileSelection = selection;
    services.pointer = pointer;
    services.keyCapture = std::make_shared<fakes::FakeKeyCapture>();
    services.fileManager = std::make_shared<fakes::FakeFileManager>();
    platform::install(services);
    smart_wheel::install(smart_wheel::systemServices());
    selection->setFiles({photo});

    QWidget front;
    if (desktop) {
        front.setWindowTitle(QStringLiteral("In front"));
        front.resize(320, 200);
        front.show();
        if (!runUntil([&] { return front.isActiveWindow(); })) return 1;
    }

    WheelTrigger trigger;
    trigger.start();
    for (int n = 0; n < wheels; ++n) {
        testing::LongestEvent longest;
        longest.start();
        input->pressOption();
        if (desktop) {
            runFor(120);
            longest.stop();
        }
        if (!runUntil([&] { return whole(trigger); })) return 1;
        runFor(100);
        longest.stop();
        std::printf("%.2f\n", longest.longestMs());
        std::fflush(stdout);
        input->flags = 0;
        if (!runUntil([&] { return trigger.phase() == WheelTrigger::Phase::idle; })) return 1;
        runFor(300);
    }
    return 0;
}
