#pragma once

#include "platform/FileSelection.h"

#include <QCoreApplication>
#include <QSemaphore>
#include <QThread>

#include <atomic>
#include <mutex>

namespace pellora::fakes {

// A file manager in front (or not) with the files the test picked. With `holdReads` set, a read
// of the files waits until release() is called.
class FakeFileSelection final : public platform::FileSelection {
public:
    bool isFileManagerFrontmost() override {
        if (QThread::currentThread() == QCoreApplication::instance()->thread()) ++frontChecksOnMainThread;
        return frontmost;
    }
    std::vector<QUrl> files() override {
        ++reads;
        if (holdReads) m_gate.acquire();
        std::lock_guard lock(m_mutex);
        return m_files;
    }

    void setFiles(std::vector<QUrl> list) {
        std::lock_guard lock(m_mutex);
        m_files = std::move(list);
    }
    // Lets one held read finish.
    void release() { m_gate.release(); }

    std::atomic<bool> frontmost{true};
    std::atomic<int> frontChecksOnMainThread{0};
    std::atomic<bool> holdReads{false};
    std::atomic<int> reads{0};

private:
    std::mutex m_mutex;
    std::vector<QUrl> m_files;
    QSemaphore m_gate;
};

}  // namespace pellora::fakes
