#pragma once

#include "platform/FileManager.h"

#include <vector>

namespace pellora::fakes {

// Records what it was asked to show; reports `shown` at once.
class FakeFileManager final : public platform::FileManager {
public:
    void reveal(const QStringList& paths, Done done = {}) override {
        revealed.push_back(paths);
        if (done) done(shown);
    }
    void showFolder(const QString& path, Done done = {}) override {
        folders.push_back(path);
        if (done) done(shown);
    }

    bool shown = true;
    std::vector<QStringList> revealed;
    std::vector<QString> folders;
};

}  // namespace pellora::fakes
