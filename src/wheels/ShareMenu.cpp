#include "wheels/ShareMenu.h"

#include "platform/Platform.h"
#include "ui/Toast.h"

#include <QCoreApplication>
#include <QCursor>
#include <QMenu>
#include <QMetaObject>
#include <QThreadPool>

#include <atomic>

namespace pellora::smart_wheel {

namespace {

std::vector<platform::FileSharing::Way>& known() {
    static std::vector<platform::FileSharing::Way> ways;
    return ways;
}

std::atomic<int>& lookups() {
    static std::atomic<int> running{0};
    return running;
}

// The desktop's senders may keep a look-up or a hand-over waiting for seconds; quitting doesn't
// wait for them (the pool is never torn down), and what they started is the desktop's own.
QThreadPool& pool() {
    static auto* p = new QThreadPool;
    return *p;
}

}  // namespace

const std::vector<platform::FileSharing::Way>& shareWays() { return known(); }

void lookForShareWays() {
    const auto sharing = platform::services().fileSharing;
    if (!sharing) {
        known().clear();
        return;
    }
    if (lookups() > 0) return;
    ++lookups();
    pool().start([sharing] {
        auto ways = sharing->ways();
        if (QCoreApplication* app = QCoreApplication::instance())
            QMetaObject::invokeMethod(app, [ways = std::move(ways)] {
                known() = ways;
                --lookups();
            }, Qt::QueuedConnection);
    });
}

void waitForShareWays() {
    pool().waitForDone();
    while (lookups() > 0) QCoreApplication::processEvents();
}

QMenu* showShareMenu(const std::vector<QUrl>& files) {
    QStringList paths;
    for (const QUrl& f : files) paths << f.toLocalFile();
    auto* menu = new QMenu;
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setAccessibleName(QStringLiteral("Share"));
    for (const auto& way : known()) {
        // An "&" in a phone's name is no accelerator.
        QString title = way.title;
        title.replace(u'&', QStringLiteral("&&"));
        QObject::connect(menu->addAction(title), &QAction::triggered, menu, [id = way.id, paths] {
            const auto sharing = platform::services().fileSharing;
            if (!sharing) return;
            // A failure is told whenever it comes, also after the hand-over seemed done.
            const auto tell = [](const QString& text) {
                if (QCoreApplication* app = QCoreApplication::instance())
                    QMetaObject::invokeMethod(app, [text] { Toast::shared().show(text, true, false); }, Qt::QueuedConnection);
            };
            pool().start([sharing, id, paths, tell] {
                if (const auto failure = sharing->share(id, paths, tell)) tell(*failure);
            });
        });
    }
    menu->popup(QCursor::pos());
    return menu;
}

}  // namespace pellora::smart_wheel
