/*
 * Sets what the fake screen returns and checks the JPEG, the description and the error texts that
 * MacControl::screenshot makes of it. A capture carries both its pixels and the display's size in
 * points, and the tests vary the two separately.
 */
#include "tasks/MacControlFixture.h"

#include <QImage>

namespace pellora::testing {
namespace {

// A new QImage has undefined contents, so it is filled. One flat colour also keeps scaling and
// JPEG compression from changing the centre pixel much.
QImage picture(int width, int height) {
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(QColor(200, 30, 30));
    return image;
}

TEST_F(MacControlTest, ScreenshotIsAJpegOfTheDisplayInPoints) {
    // Two pixels per point, as on a high-density display. The JPEG is scaled down to 1440×900, so
    // a position in the picture can be used directly as a click coordinate.
    screen->capture = platform::DisplayCapture{picture(2880, 1800), QSize(1440, 900)};
    apps->apps = {{1, "Safari", "", {}, true}};
    apps->frontPid = 1;

    const auto shot = MacControl::screenshot();
    // The bytes every JPEG file begins with.
    EXPECT_TRUE(shot.jpeg.startsWith("\xFF\xD8\xFF"));
    QImage decoded;
    ASSERT_TRUE(decoded.loadFromData(shot.jpeg, "JPEG"));
    EXPECT_EQ(decoded.size(), QSize(1440, 900));
    const QColor centre = decoded.pixelColor(720, 450);
    // JPEG is lossy, so the colour only has to come close.
    EXPECT_NEAR(centre.red(), 200, 12);
    EXPECT_NEAR(centre.green(), 30, 12);
    EXPECT_EQ(shot.description,
              "Main display, 1440×900 points; click x/y use these coordinates. Frontmost app: Safari.");
}

TEST_F(MacControlTest, ScreenshotWithoutFrontAppSaysUnknown) {
    screen->capture = platform::DisplayCapture{picture(100, 80), QSize(100, 80)};
    EXPECT_TRUE(MacControl::screenshot().description.endsWith("Frontmost app: unknown."));
}

TEST_F(MacControlTest, ScreenshotWithoutConsentAsksEveryTimeAndCapturesNothing) {
    screen->capture = platform::DisplayCapture{picture(100, 80), QSize(100, 80)};
    screen->consent = false;
    const QString expected =
        "Pellora needs Screen Recording permission for screenshots (System Settings › Privacy & Security › Screen & "
        "System Audio Recording, then restart Pellora). Use ui_elements instead for now.";
    // Two calls, to show that a refusal isn't remembered: consent is requested again each time.
    EXPECT_EQ(errorOf([] { MacControl::screenshot(); }), expected);
    EXPECT_EQ(errorOf([] { MacControl::screenshot(); }), expected);
    EXPECT_EQ(screen->consentRequests, 2);
    EXPECT_EQ(screen->captures, 0);
}

TEST_F(MacControlTest, ScreenshotFailures) {
    EXPECT_EQ(errorOf([] { MacControl::screenshot(); }), "The screenshot failed.");  // nothing captured
    screen->capture = platform::DisplayCapture{QImage(), QSize(100, 80)};
    EXPECT_EQ(errorOf([] { MacControl::screenshot(); }), "The screenshot failed.");
    // The picture is fine here, but a display size of zero leaves nothing to scale to.
    screen->capture = platform::DisplayCapture{picture(10, 10), QSize(0, 0)};
    EXPECT_EQ(errorOf([] { MacControl::screenshot(); }), "The screenshot failed.");

    // The platform's own reason comes first, and the hint about ui_elements is added after it.
    screen->reason = "Screenshots aren't available on this system (no display).";
    EXPECT_EQ(errorOf([] { MacControl::screenshot(); }),
              "Screenshots aren't available on this system (no display). Use ui_elements instead for now.");
}

}  // namespace
}  // namespace pellora::testing
