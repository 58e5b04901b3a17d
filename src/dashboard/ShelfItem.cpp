#include "dashboard/ShelfItem.h"

#include "dashboard/Shelf.h"
#include "dashboard/ShelfThumbnail.h"
#include "platform/Platform.h"
#include "ui/Design.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QScreen>

#include <cmath>

namespace pellora {

namespace {
constexpr QSizeF kPicture{34, 30};
constexpr double kGap = 2;
constexpr double kName = 8;
}  // namespace

double ShelfItem::heightPoints() { return kPicture.height() + kGap + 11; }

ShelfItem::ShelfItem(const QUrl& url, double scale, QWidget* parent) : QWidget(parent), m_url(url), m_scale(scale) {
    setFixedSize(sizeHint());
    setToolTip(url.fileName());
    setAccessibleName(url.fileName());
    setAccessibleDescription(QStringLiteral("On the shelf"));
    m_icon = shelf_thumbnail::typeIcon(url.toLocalFile(), (kPicture * scale * devicePixelRatioF()).toSize());
}

QSize ShelfItem::sizeHint() const { return {design::px(kWidth, m_scale), design::px(heightPoints(), m_scale)}; }

void ShelfItem::paintEvent(QPaintEvent*) {
    // The thumbnail is asked for when the cell is first drawn, so only files scrolled into view
    // cost one.
    if (!m_requested) {
        m_requested = true;
        const QScreen* screen = QGuiApplication::primaryScreen();
        const double dpr = screen ? screen->devicePixelRatio() : 2.0;
        shelf_thumbnail::request(m_url, (kPicture * 2 * m_scale * dpr).toSize(), this, [this](QImage image) {
            if (image.isNull()) return;  // the icon stays
            m_thumb = std::move(image);
            update();
        });
    }
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QImage& picture = m_thumb.isNull() ? m_icon : m_thumb;
    const QRectF area((width() - kPicture.width() * m_scale) / 2, 0, kPicture.width() * m_scale, kPicture.height() * m_scale);
    if (!picture.isNull()) {
        QSizeF fitted = QSizeF(picture.size()).scaled(area.size(), Qt::KeepAspectRatio);
        QRectF target(QPointF(), fitted);
        target.moveCenter(area.center());
        p.drawImage(target, picture);
    }
    const QFont font = design::font(kName, QFont::Normal, m_scale);
    p.setFont(font);
    p.setPen(design::secondary());
    const QRectF name(0, area.bottom() + kGap * m_scale, width(), height() - area.bottom() - kGap * m_scale);
    const QString shown = QFontMetricsF(font).elidedText(m_url.fileName(), Qt::ElideMiddle, name.width());
    p.drawText(name, Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine, shown);
}

void ShelfItem::mouseDoubleClickEvent(QMouseEvent*) { open(); }

void ShelfItem::open() const {
    if (const auto& workspace = platform::services().workspace) {
        try {
            workspace->openLater({m_url.toLocalFile()}, {});  // never waits on xdg-open
        } catch (const std::exception&) {
            // Nothing opens it; the file stays on the shelf.
        }
    }
}

QMimeData* ShelfItem::clipboardData(const QUrl& url) {
    auto* data = new QMimeData;
    data->setUrls({url});
    data->setData(QStringLiteral("x-special/gnome-copied-files"), "copy\n" + url.toEncoded());
    return data;
}

void ShelfItem::copy() const { QGuiApplication::clipboard()->setMimeData(clipboardData(m_url)); }

void ShelfItem::reveal() const {
    if (const auto& files = platform::services().fileManager) files->reveal({m_url.toLocalFile()});
}

void ShelfItem::contextMenuEvent(QContextMenuEvent* e) {
    QMenu menu(this);
    menu.addAction(QStringLiteral("Open"), this, &ShelfItem::open);
    menu.addAction(QStringLiteral("Copy"), this, &ShelfItem::copy);
    menu.addAction(QStringLiteral("Show in Folder"), this, &ShelfItem::reveal);
    menu.addSeparator();
    const QUrl url = m_url;
    // The cell goes away with the reload; the menu's action must not touch it afterwards.
    menu.addAction(QStringLiteral("Remove"), &Shelf::shared(), [url] { Shelf::shared().remove(url); });
    menu.exec(e->globalPos());
}

}  // namespace pellora
