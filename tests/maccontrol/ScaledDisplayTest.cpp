// A screen shown at twice its scale, as Plasma at 200 % sets it on X11 (QT_SCREEN_SCALE_FACTORS) or
// a user sets QT_SCALE_FACTOR: the points the screenshot gives are the points a click lands on. The
// scaled-display script runs this on a 2880×1800 X server of its own, with the scale set for this
// program and the probe alike.
#include "fakes/FakeAccessibility.h"
#include "platform/Platform.h"
#include "platform/linux/EwmhRunningApps.h"
#include "platform/linux/QtScreenCapture.h"
#include "platform/linux/XTestInput.h"
#include "support/TestPlatform.h"
#include "tasks/MacControl.h"

#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace pellora::testing {
namespace {

// The probe's magenta field in the picture; empty until it shows.
QRect magenta(const QImage& image) {
    QRect found;
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if (qRed(line[x]) > 200 && qGreen(line[x]) < 60 && qBlue(line[x]) > 200) found |= QRect(x, y, 1, 1);
    }
    return found;
}

TEST(ScaledDisplayTest, AClickAtAScreenshotsPointLandsThere) {
    if (!qEnvironmentVariableIsSet("PELLORA_SCALED_DISPLAY")) GTEST_SKIP() << "the scaled-display script runs this";
    ASSERT_EQ(QGuiApplication::primaryScreen()->devicePixelRatio(), 2.0);
    platform::Services s;
    s.accessibility = std::make_shared<fakes::FakeAccessibility>();  // the consent only: no element is read
    s.input = std::make_shared<platform::linux_backend::XTestInput>();
    s.runningApps = std::make_shared<platform::linux_backend::EwmhRunningApps>();
    s.screenCapture = std::make_shared<platform::linux_backend::QtScreenCapture>();
    platform::install(s);
    // The script starts the window manager beside this program; on a busy machine it may not be
    // up yet, and a window shown before it is taken over again once it is.
    ASSERT_TRUE(waitUntil([&] { return s.runningApps->unavailableReason().isEmpty(); }, 60000))
        << s.runningApps->unavailableReason().toStdString();

    QTemporaryDir dir;
    const QString record = dir.filePath("record.txt");
    const auto recorded = [&] {
        QFile f(record);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    };
    QProcess probe;
    probe.start(QStringLiteral(PELLORA_PROBE), {record, "--target"});
    ASSERT_TRUE(waitUntil([&] { return recorded().contains("ready"); }, 60000));

    MacControl::Screenshot shot;
    QImage image;
    QRect field;
    ASSERT_TRUE(waitUntil([&] {
        shot = MacControl::screenshot();
        image = QImage::fromData(shot.jpeg, "JPEG").convertToFormat(QImage::Format_RGB32);
        field = magenta(image);
        return field.width() > 100;
    }, 60000)) << "the probe's field never showed";
    EXPECT_EQ(image.size(), QSize(1440, 900));
    EXPECT_TRUE(shot.description.startsWith("Main display, 1440×900 points; click x/y use these coordinates."))
        << shot.description.toStdString();
    // The field is 300×200 points wherever the window manager put it.
    EXPECT_NEAR(field.width(), 300, 4);
    EXPECT_NEAR(field.height(), 200, 4);

    const QPoint centre = field.center();
    EXPECT_EQ(MacControl::click(std::nullopt, centre.x(), centre.y(), false, false),
              QString("Clicked at %1,%2.").arg(centre.x()).arg(centre.y()));
    ASSERT_TRUE(waitUntil([&] { return recorded().contains("hit "); }, 60000)) << "the click missed the field";
    const auto hit = QRegularExpression(R"(hit (-?\d+) (-?\d+) of (\d+) (\d+))").match(recorded());
    ASSERT_TRUE(hit.hasMatch()) << recorded().toStdString();
    EXPECT_NEAR(hit.captured(1).toInt(), hit.captured(3).toInt() / 2, 3);
    EXPECT_NEAR(hit.captured(2).toInt(), hit.captured(4).toInt() / 2, 3);

    probe.terminate();
    probe.waitForFinished(5000);
    MacControl::reset();
    platform::install({});
}

}  // namespace
}  // namespace pellora::testing
