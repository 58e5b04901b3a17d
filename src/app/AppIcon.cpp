#include "app/AppIcon.h"

#include "ui/Design.h"

#include <QGuiApplication>
#include <QPainter>

#include <algorithm>

namespace pellora::app_icon {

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

QIcon icon() {
    const QString name = QString::fromLatin1(kName);
    if (QIcon::hasThemeIcon(name)) return QIcon::fromTheme(name);
    QIcon icon;
    for (int side : {16, 22, 24, 32, 48, 64, 128}) icon.addPixmap(drawn(side));
    return icon;
}

void install() {
    QGuiApplication::setDesktopFileName(QString::fromLatin1(kName));
    QGuiApplication::setWindowIcon(icon());
}

}  // namespace pellora::app_icon
