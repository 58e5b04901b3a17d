// The screenshot tool: the main display scaled to its size in points (the coordinates clicks use),
// as a JPEG, with one line about it.

#include "tasks/MacControl.h"

#include "assistant/LauncherError.h"
#include "tasks/MacControlShared.h"

#include <QBuffer>
#include <QImage>
#include <QImageWriter>

namespace pellora::MacControl {

namespace {

// One sentence covers a missing capture, an empty display size, a failed scaling and a failed
// encoding alike.
LauncherError failed() { return LauncherError::bad(QStringLiteral("The screenshot failed.")); }

QString consentMessage() {
    return QStringLiteral(
        "Pellora needs Screen Recording permission for screenshots (System Settings › Privacy & Security › "
        "Screen & System Audio Recording, then restart Pellora). Use ui_elements instead for now.");
}

}  // namespace

Screenshot screenshot() {
    const auto capture = platform::services().screenCapture;
    if (!capture) throw LauncherError::bad(QStringLiteral("Screenshots aren't available on this system. Use ui_elements instead for now."));
    // Availability is settled before consent, so the user isn't asked for a permission where
    // capture can't work anyway.
    if (const QString reason = capture->unavailableReason(); !reason.isEmpty())
        throw LauncherError::bad(reason + QStringLiteral(" Use ui_elements instead for now."));
    // Asking for consent ends this call whatever the user answers; a capture needs a later call
    // that finds hasConsent() true.
    if (!capture->hasConsent()) {
        capture->requestConsent();
        throw LauncherError::bad(consentMessage());
    }

    const auto shot = capture->captureMainDisplay();
    if (!shot || shot->image.isNull()) throw failed();
    const int width = shot->points.width();
    const int height = shot->points.height();
    // Both sizes must be positive, as they become the JPEG's size. A 2880×1800 capture of a
    // 1440×900 point display is scaled to 1440×900, so pixel (700, 400) is the click at x 700, y
    // 400.
    if (width <= 0 || height <= 0) throw failed();

    // Filled to exactly the target size, without alpha, then JPEG at 0.6.
    const QImage scaled = shot->image.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                              .convertToFormat(QImage::Format_RGB32);
    if (scaled.isNull()) throw failed();
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(60);
    // write() also returns false when Qt has no JPEG writer installed.
    if (!writer.write(scaled) || jpeg.isEmpty()) throw failed();

    QString front;
    if (const auto app = detail::frontmost()) front = app->name;
    if (front.isEmpty()) front = QStringLiteral("unknown");
    // The name goes in last: arg() searches the text built so far, so a "%2" in an application's
    // name would otherwise be taken for a place marker.
    const QString description = QStringLiteral("Main display, %1×%2 points; click x/y use these coordinates. Frontmost app: %3.")
                                    .arg(width)
                                    .arg(height)
                                    .arg(front);
    return {jpeg, description};
}

}  // namespace pellora::MacControl
