// Renders of the wheel's pages for review (build/test/review/wheel-*.png), with a few checks of
// what the highlight and the dimming draw.
#include "WheelFixture.h"

#include "support/RenderToPng.h"
#include "wheels/WheelMetrics.h"
#include "wheels/WheelView.h"

#include <QPainter>
#include <QPainterPath>

#include <gtest/gtest.h>

#include <cmath>

namespace pellora::testing {
namespace {

// An app icon of one colour with a letter, like a real one from a distance.
QIcon appIcon(const QColor& color, const QString& letter) {
    QPixmap pixmap(92, 92);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath tile;
    tile.addRoundedRect(QRectF(4, 4, 84, 84), 20, 20);
    p.fillPath(tile, color);
    p.setPen(Qt::white);
    QFont f;
    f.setPixelSize(46);
    f.setBold(true);
    p.setFont(f);
    p.drawText(QRectF(4, 4, 84, 84), Qt::AlignCenter, letter);
    return QIcon(pixmap);
}

WheelSlot appSlot(const QString& title, std::vector<QIcon> icons) {
    WheelSlot s;
    s.title = title;
    s.look = WheelSlot::Apps{std::move(icons)};
    return s;
}

class WheelRenderTest : public WheelFixture {
protected:
    // Renders the model's page as the panel would show it, settled.
    QImage render(WheelModel& model, const QString& name) {
        WheelView view(model);
        const int n = int(model.slotList().size());
        const QSizeF size = model.isList() ? wheel_metrics::listSize(n) : wheel_metrics::ringSize();
        view.resize(size.toSize());
        view.settle();
        EXPECT_FALSE(renderToPng(view, name).isEmpty());
        return renderWidget(view);
    }
    // The colour at `degrees` (clockwise from up) and `radius` from a ring's centre.
    static QColor ringAt(const QImage& image, double degrees, double radius) {
        const double a = degrees * M_PI / 180.0;
        return image.pixelColor(int(144 + radius * std::sin(a)), int(144 - radius * std::cos(a)));
    }
};

TEST_F(WheelRenderTest, AppWheel) {
    WheelModel model;
    model.setPages({WheelPage{"Apps",
                              {appSlot("Files", {appIcon(QColor(70, 130, 220), "F")}),
                               appSlot("Terminal + 1", {appIcon(QColor(40, 40, 40), ">"), appIcon(QColor(230, 120, 40), "E")}),
                               appSlot("Mail + 4", {appIcon(QColor(60, 160, 90), "M"), appIcon(QColor(200, 60, 60), "C"),
                                                    appIcon(QColor(150, 90, 200), "N"), appIcon(QColor(0, 0, 0), "x"),
                                                    appIcon(QColor(0, 0, 0), "y")}),
                               appSlot("Music", {appIcon(QColor(220, 50, 110), "\u266a")})},
                              false}});
    model.setShown(true);
    const QImage idle = render(model, "wheel-apps");
    model.setSelected(1);
    const QImage highlighted = render(model, "wheel-apps-highlighted");

    // Slot 1 of 4 sits at 90 degrees; its sector turns to the accent colour when highlighted.
    const QColor before = ringAt(idle, 90, 120), after = ringAt(highlighted, 90, 120);
    EXPECT_GT(after.blue(), 180) << after.name().toStdString();
    EXPECT_LT(before.blue(), 120) << before.name().toStdString();
    // Outside the ring nothing is drawn.
    EXPECT_EQ(idle.pixelColor(2, 2).alpha(), 0);
}

TEST_F(WheelRenderTest, AppWheelWithoutApps) {
    WheelModel model;
    model.setPages({WheelPage{"Apps", {}, false}});
    model.setShown(true);
    const QImage image = render(model, "wheel-apps-empty");
    EXPECT_EQ(ringAt(image, 0, 91), ringAt(image, 180, 91));  // only the background ring
}

TEST_F(WheelRenderTest, SmartWheelPages) {
    smart_wheel::install(fakeConversions(4));
    SmartWheelServices s = fakeConversions(4);
    s.targets = [](const QUrl&) {
        return std::vector<ConvertFormat>{{"png", "png", "PNG", std::nullopt},
                                          {"webp", "webp", "WebP", std::nullopt},
                                          {"heic", "heic", "HEIC", ConvertFormat::Tool{"ImageMagick", "sudo apt-get install imagemagick"}},
                                          {"pdf", "pdf", "PDF", std::nullopt}};
    };
    smart_wheel::install(s);
    WheelModel model;
    model.setPages(smart_wheel::pages({QUrl::fromLocalFile("/tmp/Holiday photo.jpg")}));
    model.setSubject(QStringLiteral("Holiday photo.jpg"));
    model.setShown(true);
    const QImage convert = render(model, "wheel-smart-convert");
    model.setSelected(2);  // the dimmed one, highlighted: drawn in full
    render(model, "wheel-smart-convert-dimmed-highlighted");
    model.setSelected(std::nullopt);
    model.setPage(1);
    render(model, "wheel-smart-actions");
    model.setSelected(4);
    render(model, "wheel-smart-actions-highlighted");
    EXPECT_EQ(WheelView::hint(model), "Alt+` Convert");

    // While the formats are looked up: one dimmed slot where the conversions come.
    s.formatsReady = [](QObject*, std::function<void()>) { return false; };
    smart_wheel::install(s);
    model.setPages(smart_wheel::pages({QUrl::fromLocalFile("/tmp/Holiday photo.jpg")}));
    model.setPage(0);
    model.setSelected(std::nullopt);
    render(model, "wheel-smart-formats-looked-up");
    EXPECT_EQ(WheelView::hint(model), "Alt+` Actions");
}

TEST_F(WheelRenderTest, SmartWheelList) {
    smart_wheel::install(fakeConversions(8));
    WheelModel model;
    model.setPages(smart_wheel::pages({QUrl::fromLocalFile("/tmp/a.jpg"), QUrl::fromLocalFile("/tmp/b.jpg")}));
    model.setSubject(QStringLiteral("2 files"));
    model.setShown(true);
    ASSERT_TRUE(model.isList());
    EXPECT_EQ(WheelView::hint(model), QStringLiteral("Alt+` Actions  \u00b7  type to search"));
    render(model, "wheel-smart-list");
    model.setQuery("p");
    model.setSelected(1);
    const QImage filtered = render(model, "wheel-smart-list-query");
    EXPECT_EQ(filtered.height(), int(wheel_metrics::listHeight(int(model.slotList().size()))));
    EXPECT_EQ(WheelView::hint(model), "Alt+` Actions");
    // The highlighted second row: accent behind its text.
    const QColor row = filtered.pixelColor(20, 10 + 52 + 30 + 15);
    EXPECT_GT(row.blue(), 180) << row.name().toStdString();
    model.setQuery("zzz");
    const QImage none = render(model, "wheel-smart-list-no-match");
    EXPECT_EQ(none.height(), 102);
}

}  // namespace
}  // namespace pellora::testing
