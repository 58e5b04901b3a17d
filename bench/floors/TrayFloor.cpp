// The floor of a tray application's start: a bare Qt widgets program that shows one tray icon
// (drawn, as Pellora's is) and runs its event loop until it is ended.
#include <QApplication>
#include <QPainter>
#include <QPixmap>
#include <QSystemTrayIcon>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    QPixmap pixmap(22, 22);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::white, 2));
    p.drawEllipse(QRectF(3, 3, 12, 12));
    p.drawLine(QPointF(13, 13), QPointF(19, 19));
    p.end();
    QSystemTrayIcon tray{QIcon(pixmap)};
    tray.show();
    return app.exec();
}
