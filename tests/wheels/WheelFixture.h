#pragma once

#include "fakes/FakeFileManager.h"
#include "fakes/FakeFileSelection.h"
#include "fakes/FakeFileSharing.h"
#include "fakes/FakeKeyCapture.h"
#include "fakes/FakePointer.h"
#include "fakes/FakeRunningApps.h"
#include "fakes/FakeSessionInput.h"
#include "fakes/ManualScheduler.h"
#include "support/ScopedEnv.h"
#include "support/TestPlatform.h"
#include "ui/Screens.h"
#include "wheels/FinderSelection.h"
#include "wheels/ShareMenu.h"
#include "wheels/SmartWheel.h"
#include "wheels/WheelStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace pellora::testing {

// Conversions the tests stand in for: images (.jpg, .png) can become the formats of `imageTargets`,
// PDFs are kind pdf, everything else is of kind other.
inline SmartWheelServices fakeConversions(int imageTargets = 3) {
    SmartWheelServices s;
    s.kind = [](const QUrl& url) {
        const QString ext = QFileInfo(url.toLocalFile()).suffix().toLower();
        if (ext == "jpg" || ext == "png") return FileKind::image;
        if (ext == "pdf") return FileKind::pdf;
        return FileKind::other;
    };
    s.targets = [imageTargets](const QUrl& url) {
        const QString ext = QFileInfo(url.toLocalFile()).suffix().toLower();
        std::vector<ConvertFormat> out;
        if (ext != "jpg" && ext != "png") return out;
        const QStringList all{"png", "jpg", "tiff", "gif", "bmp", "webp", "heic", "pdf"};
        for (int i = 0; i < imageTargets && i < all.size(); ++i)
            if (all[i] != ext) out.push_back({all[i], all[i], all[i].toUpper(), std::nullopt});
        return out;
    };
    return s;
}

// Has the installed services learn what their pages need (the image plugins, ImageMagick's
// listings), as the application's wheel does from the first Alt press; whether they did in time.
inline bool learnFormats() {
    QObject context;
    bool learnt = false;
    learnt = smart_wheel::ready(&context, [&learnt] { learnt = true; });
    return waitUntil([&learnt] { return learnt; }, 60000);
}

// The trigger's world: fake session input and key capture, a pointer the test moves, a file
// manager and its picked files, running apps, a desktop that sends files by email, applications
// installed in a data folder of the test's own, one 1440 x 900 screen with a 24-point panel on
// top, a manual clock.
class WheelFixture : public PlatformTest {
protected:
    void SetUp() override {
        PlatformTest::SetUp();
        auto s = platform::services();
        s.sessionInput = m_input;
        s.keyCapture = m_capture;
        s.pointer = m_pointer;
        s.fileManager = m_fileManager;
        s.fileSelection = m_selection;
        s.runningApps = m_running;
        s.fileSharing = m_sharing;
        platform::install(s);
        m_sharing->offer({{"email", "Email"}});
        smart_wheel::lookForShareWays();
        smart_wheel::waitForShareWays();
        m_dataHome = std::make_unique<ScopedEnv>("XDG_DATA_HOME", m_dir.filePath("data").toUtf8());
        m_dataDirs = std::make_unique<ScopedEnv>("XDG_DATA_DIRS", m_dir.filePath("none").toUtf8());
        QDir().mkpath(m_dir.filePath("data/applications"));
        screens::setSource([] {
            return std::vector<ScreenInfo>{ScreenInfo{QRectF(0, 0, 1440, 900), QRectF(0, 24, 1440, 876), 0, {}, {}, true}};
        });
        m_pointer->location = QPoint(700, 400);  // (700, 500) in the wheel's space
        m_selection->frontmost = false;
        smart_wheel::install({});
    }

    void TearDown() override {
        m_selection->holdReads = false;
        for (int i = 0; i < 8; ++i) m_selection->release();
        finder_selection::waitForPendingReads();
        QCoreApplication::processEvents();
        smart_wheel::install({});
        m_sharing->offer({});
        smart_wheel::lookForShareWays();
        smart_wheel::waitForShareWays();
        screens::setSource(nullptr);
        m_dataDirs.reset();
        m_dataHome.reset();
        PlatformTest::TearDown();
    }

    // An installed application with the id and the name given; its entry's path.
    QString entry(const QString& id, const QString& name = {}) {
        const QString path = m_dir.filePath("data/applications/" + id + ".desktop");
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[Desktop Entry]\nType=Application\nName=" + (name.isEmpty() ? id.toUpper() : name).toUtf8() +
                "\nExec=true\n");
        return path;
    }
    WheelApp app(const QString& id) { return WheelApp{entry(id), id}; }

    // Installed apps named by their ids in capitals, each its own slice.
    void addSlices(const QStringList& ids) {
        std::vector<WheelSection> sections;
        for (const QString& id : ids) sections.push_back(WheelSection{QUuid::createUuid(), {app(id)}});
        WheelStore::shared().setSections(sections);
    }

    // Lets the selection reads asked so far finish and hands their results over.
    void deliverSelection() {
        finder_selection::waitForPendingReads();
        QCoreApplication::processEvents();
    }

    void advance(double s) { m_clock->advanceSeconds(s); }

    fakes::ScopedManualScheduler m_clock;
    std::shared_ptr<fakes::FakeSessionInput> m_input = std::make_shared<fakes::FakeSessionInput>();
    std::shared_ptr<fakes::FakeKeyCapture> m_capture = std::make_shared<fakes::FakeKeyCapture>();
    std::shared_ptr<fakes::FakePointer> m_pointer = std::make_shared<fakes::FakePointer>();
    std::shared_ptr<fakes::FakeFileManager> m_fileManager = std::make_shared<fakes::FakeFileManager>();
    std::shared_ptr<fakes::FakeFileSelection> m_selection = std::make_shared<fakes::FakeFileSelection>();
    std::shared_ptr<fakes::FakeRunningApps> m_running = std::make_shared<fakes::FakeRunningApps>();
    std::shared_ptr<fakes::FakeFileSharing> m_sharing = std::make_shared<fakes::FakeFileSharing>();
    std::unique_ptr<ScopedEnv> m_dataHome, m_dataDirs;
};

}  // namespace pellora::testing
