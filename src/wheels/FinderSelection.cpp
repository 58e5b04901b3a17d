/*
 * Reads the file manager's selection on a one-thread pool and posts the list back through the
 * application's event loop, so the completion runs on the main thread and not inside the read.
 */
#include "wheels/FinderSelection.h"

#include "platform/Platform.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThreadPool>

namespace pellora::finder_selection {

namespace {

// The serial queue of the reads ("dev.corvane.pellora.finder").
QThreadPool& queue() {
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool;
        p->setMaxThreadCount(1);
        p->setObjectName(QStringLiteral("dev.corvane.pellora.finder"));
        return p;
    }();
    return *pool;
}

}  // namespace

void fetch(std::function<void(std::vector<QUrl>)> completion) {
    // Fetched on the caller's thread and captured by the job. When it is null the list stays
    // empty, and the completion is still posted.
    const auto picked = platform::services().fileSelection;
    queue().start([picked, completion = std::move(completion)]() mutable {
        std::vector<QUrl> urls;
        if (picked && picked->isFileManagerFrontmost()) urls = picked->files();
        QMetaObject::invokeMethod(QCoreApplication::instance(),
                                  [completion = std::move(completion), urls = std::move(urls)] { completion(urls); },
                                  Qt::QueuedConnection);
    });
}

void waitForPendingReads() { queue().waitForDone(); }

}  // namespace pellora::finder_selection
