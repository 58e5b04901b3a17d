#include "app/AppIcon.h"

#include "ui/Design.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QGuiApplication>
#include <QIconEngine>
#include <QPainter>
#include <QSystemTrayIcon>
#include <QWidget>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include <dirent.h>
#include <sys/stat.h>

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

// Whether an icon file of this name lies where a theme lookup could find it: among the
// application icons of the current theme, its fallback or hicolor under each theme search path
// ("<size>/apps/" or "apps/<size>/"), or in a fallback path. A few hundred file checks; Qt's
// own lookup first parses every index.theme of the chain, which costs more than the rest of the
// start after the tray, so it runs only once a file is there.
bool iconFileInstalled() {
    const QByteArray name = QByteArray("/") + kName;
    const auto holdsIcon = [&](const QByteArray& folder) {
        struct stat st {};
        for (const char* suffix : {".svg", ".svgz", ".png", ".xpm"})
            if (::stat((folder + name + suffix).constData(), &st) == 0 && S_ISREG(st.st_mode)) return true;
        return false;
    };
    // The entries of a folder, "." and ".." left out.
    const auto entries = [](const QByteArray& folder) {
        std::vector<QByteArray> names;
        if (DIR* dir = ::opendir(folder.constData())) {
            while (const dirent* e = ::readdir(dir))
                if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.emplace_back(e->d_name);
            ::closedir(dir);
        }
        return names;
    };
    QStringList themes{QIcon::themeName(), QIcon::fallbackThemeName(), QStringLiteral("hicolor")};
    themes.removeAll(QString());
    themes.removeDuplicates();
    for (const QString& root : QIcon::themeSearchPaths()) {
        for (const QString& theme : themes) {
            const QByteArray top = QFile::encodeName(root + u'/' + theme) + '/';
            for (const QByteArray& entry : entries(top)) {
                if (holdsIcon(top + entry + "/apps")) return true;
                if (entry != "apps") continue;
                for (const QByteArray& size : entries(top + entry))
                    if (holdsIcon(top + entry + '/' + size)) return true;
            }
        }
    }
    for (const QString& root : QIcon::fallbackSearchPaths())
        if (holdsIcon(QFile::encodeName(root))) return true;
    return false;
}

bool themeHasIcon() { return iconFileInstalled() && QIcon::hasThemeIcon(QString::fromLatin1(kName)); }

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

namespace {

// The icon windows take: the drawn one until the theme's is found.
QIcon& windowIcon() {
    static QIcon* icon = new QIcon(drawnIcon());
    return *icon;
}

// Gives every window the icon when the first window a window manager lists (not the tray's own,
// the island, the toast or a menu; a tool window such as the task's is listed) is about to show.
// An X window icon holds every size, each drawn and sent for every window there is; nothing made
// at the start shows one.
class FirstWindow final : public QObject {
public:
    bool given = false;

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show && watched->isWidgetType() && listed(*static_cast<QWidget*>(watched))) {
            QCoreApplication::instance()->removeEventFilter(this);
            given = true;
            // Before the window maps: the Show event comes first.
            QGuiApplication::setWindowIcon(windowIcon());
        }
        return false;
    }

private:
    static bool listed(const QWidget& w) {
        const Qt::WindowType type = w.windowType();
        return w.isWindow() && (type == Qt::Window || type == Qt::Dialog || type == Qt::Tool) &&
               !w.windowFlags().testFlag(Qt::BypassWindowManagerHint);
    }
};

FirstWindow& firstWindow() {
    static auto* watcher = new FirstWindow;  // lives as long as the process
    return *watcher;
}

}  // namespace

void install() {
    QGuiApplication::setDesktopFileName(QString::fromLatin1(kName));
    if (!firstWindow().given) QCoreApplication::instance()->installEventFilter(&firstWindow());
}

void useThemeIcon(QSystemTrayIcon* item) {
    if (!themeHasIcon()) return;
    windowIcon() = QIcon::fromTheme(QString::fromLatin1(kName));
    if (firstWindow().given) QGuiApplication::setWindowIcon(windowIcon());
    if (item) item->setIcon(windowIcon());
}

}  // namespace pellora::app_icon
