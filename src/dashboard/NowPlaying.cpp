#include "dashboard/NowPlaying.h"

#include "core/Settings.h"

#include <QPointer>

namespace pellora {

namespace {
std::unique_ptr<NowPlaying>& sharedSlot() {
    static std::unique_ptr<NowPlaying> s;
    return s;
}
}  // namespace

NowPlaying& NowPlaying::shared() {
    auto& s = sharedSlot();
    if (!s) s = std::make_unique<NowPlaying>();
    return *s;
}

void NowPlaying::resetShared() { sharedSlot().reset(); }

void NowPlaying::setTrack(std::optional<Track> track) {
    if (m_track == track) return;
    m_track = std::move(track);
    emit trackChanged();
}

void NowPlaying::poll(double interval) {
    const auto wanted = seconds(interval);
    if (m_timer && m_timer->interval() == wanted) return;
    m_timer.reset();
    refresh();
    // The timer holds the model weakly: it is dropped with the model.
    m_timer = Scheduler::current().every(wanted, this, [this] { refresh(); });
}

void NowPlaying::idle() {
    if (Settings::shared().notchPeek()) poll(3.0);
    else m_timer.reset();
}

void NowPlaying::refresh() { ++m_refreshes; }

std::optional<double> NowPlaying::pollInterval() const {
    if (!m_timer) return std::nullopt;
    return m_timer->interval().count() / 1000.0;
}

}  // namespace pellora
