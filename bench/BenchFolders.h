#pragma once

#include "platform/Folders.h"

#include <QString>

#include <utility>

namespace pellora::bench {

// Every folder in one temporary place, so that the notes folder and the rest are the benchmark's.
class BenchFolders final : public platform::Folders {
public:
    explicit BenchFolders(QString root) : m_root(std::move(root)) {}
    QString applicationSupport() const override { return m_root; }
    QString caches() const override { return m_root; }
    QString config() const override { return m_root; }
    QString temporary() const override { return m_root; }

private:
    QString m_root;
};

}  // namespace pellora::bench
