#include "app/AppIcon.h"

#include "ui/Design.h"

#include <QGuiApplication>
#include <QIconEngine>
#include <QPainter>
#include <QSystemTrayIcon>

#include <algorithm>
#include <map>
#include <memory>

namespace pellora::app_icon {

namespace {

constexpr int kSides[] = {16, 22, 24, 32, 48, 64, 128};

// The drawn picture at each size when first asked for: a tray wants one or two sizes, and the
// start waits for the tray's.
class DrawnEngine final : public QIconEngine {
public:
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
        painter->drawPixmap(rect, pixmap(rect.size(), mode, state));
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode, QIcon::State) override {
        const int side = std::max(1, std::min(size.width(), size.height()));
        QPixmap& made = (*m_drawn)[side];
        if (made.isNull()) made = drawn(side);
        return made;
    }
    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override {
        const int side = std::min(size.width(), size.height());
        return {side, side};
    }
    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override {
        QList<QSize> sizes;
        for (int side : kSides) sizes << QSize(side, side);
        return sizes;
    }
    QIconEngine* clone() const override { return new DrawnEngine(*this); }
    QString key() const override { return QStringLiteral("pellora-drawn"); }

private:
    // Shared by the copies Qt makes of the icon.
    std::shared_ptr<std::map<int, QPixmap>> m_drawn = std::make_shared<std::map<int, QPixmap>>();
};

bool themeHasIcon() { return QIcon::hasThemeIcon(QString::fromLatin1(kName)); }

}  // namespace

QPixmap drawn(int side) {
    QPixmap pixmap(side, side);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // The installed icon's tile: dark, rounded; its rim keeps its edge on a black panel.
    const double rim = std::max(1.0, side / 32.0);
    const QRectF tile = QRectF(0, 0, side, side).adjusted(rim / 2, rim / 2, -rim / 2, -rim / 2);
    p.setPen(QPen(QColor(255, 255, 255, 110), rim));
    p.setBrush(QColor(0x1c, 0x1c, 0x1e));
    p.drawRoundedRect(tile, side * 0.22, side * 0.22);
    const double inset = side * 0.16;
    design::drawSymbol(p, QStringLiteral("sparkle.magnifyingglass"),
                       QRectF(inset, inset, side - 2 * inset, side - 2 * inset), Qt::white);
    return pixmap;
}

QIcon drawnIcon() {
    // Never destroyed: its pixmaps must not outlive the application object at the process's end.
    static const QIcon* icon = new QIcon(new DrawnEngine);
    return *icon;
}

QIcon icon() { return themeHasIcon() ? QIcon::fromTheme(QString::fromLatin1(kName)) : drawnIcon(); }

void install() {
    QGuiApplication::setDesktopFileName(QString::fromLatin1(kName));
    QGuiApplication::setWindowIcon(drawnIcon());
}

void useThemeIcon(QSystemTrayIcon* item) {
    if (!themeHasIcon()) return;
    const QIcon themed = QIcon::fromTheme(QString::fromLatin1(kName));
    QGuiApplication::setWindowIcon(themed);
    if (item) item->setIcon(themed);
}

}  // namespace pellora::app_icon
