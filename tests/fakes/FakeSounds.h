#pragma once

#include "platform/Sounds.h"

#include <QStringList>

#include <mutex>

namespace pellora::fakes {

// Records the names of the sounds played, in order.
class FakeSounds final : public platform::Sounds {
public:
    void play(const QString& name) override {
        std::lock_guard lock(m_mutex);
        m_played.append(name);
    }

    QStringList played() const {
        std::lock_guard lock(m_mutex);
        return m_played;
    }

private:
    mutable std::mutex m_mutex;
    QStringList m_played;
};

}  // namespace pellora::fakes
