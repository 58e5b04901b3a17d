#include "dashboard/NowPlaying.h"

#include "core/MainThread.h"
#include "core/Settings.h"
#include "dashboard/ImageDownload.h"
#include "dashboard/NowPlayingPoll.h"
#include "platform/Platform.h"
#include "ui/Screens.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThread>

namespace pellora {

namespace {
std::unique_ptr<NowPlaying>& sharedSlot() {
    static std::unique_ptr<NowPlaying> s;
    return s;
}
}  // namespace

NowPlaying::NowPlaying()
    : m_players(platform::services().musicPlayers),
      m_windows(platform::services().runningApps),
      m_workspace(platform::services().workspace),
      m_polledAt(Scheduler::current().now()) {
    m_queue.setMaxThreadCount(1);
    m_queue.setObjectName(QStringLiteral("dev.corvane.pellora.music"));
    m_commands.setMaxThreadCount(1);
    m_commands.setObjectName(QStringLiteral("dev.corvane.pellora.music.commands"));
}

NowPlaying::~NowPlaying() {
    m_timer.reset();
    m_queue.waitForDone();
    m_commands.waitForDone();
    m_starts.waitForDone();
}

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
    // The peek needs a notch to show beside; without one nothing is polled for it.
    if (Settings::shared().notchPeek() && screens::noNotchReason().isEmpty()) poll(3.0);
    else m_timer.reset();
}

void NowPlaying::refresh() {
    ++m_refreshes;
    // Without the players' service there is nothing to ask, and what was published stays.
    if (!m_players) return;
    // One running and one waiting is enough: the waiting one reads whatever changed meanwhile.
    if (m_polls >= 2) return;
    ++m_polls;
    // The pages told so far are touched only here, one poll at a time.
    background(m_queue, [players = m_players, windows = m_windows, known = &m_knownPages, this] {
        auto track = now_playing::poll(*players, windows.get(), known);
        return [this, track = std::move(track)] {
            --m_polls;
            apply(track);
        };
    });
}

void NowPlaying::background(QThreadPool& pool, std::function<std::function<void()>()> work) {
    ++m_inFlight;
    QPointer<NowPlaying> self(this);
    pool.start([work = std::move(work), self] {
        auto then = work();
        main_thread::post([self, then = std::move(then)] {
            if (!self) return;
            --self->m_inFlight;
            then();
        });
    });
}

void NowPlaying::waitForPendingWork() {
    while (m_inFlight > 0) {
        QCoreApplication::sendPostedEvents();
        if (m_inFlight > 0) QThread::msleep(1);
    }
}

std::optional<double> NowPlaying::pollInterval() const {
    if (!m_timer) return std::nullopt;
    return m_timer->interval().count() / 1000.0;
}

void NowPlaying::apply(std::optional<Track> track) {
    m_polledAt = Scheduler::current().now();
    setTrack(std::move(track));
    if (m_track) {
        // Browser pages are always controllable through their media session, so no browser
        // setting ever needs switching on here.
        const QString key = m_track->app.name + u'|' + m_track->title + u'|' + m_track->album;
        if (m_artworkKey != key) {
            m_artworkKey = key;
            m_artworkURL = m_track->artworkURL;
            setArtwork({});
            loadArtwork(*m_track, key);
        } else if (m_artwork.isNull() && m_track->artworkURL != m_artworkURL) {
            // A browser names the page's song first and its cover once it has written it to a
            // file: the same song, coverless so far, gets the cover that came later.
            m_artworkURL = m_track->artworkURL;
            loadArtwork(*m_track, key);
        }
    } else {
        setArtwork({});
        m_artworkKey.reset();
        m_artworkRequest.reset();
    }
    emit polled();
}

void NowPlaying::loadArtwork(const Track& track, const QString& key) {
    // The Music application's cover came by script; it doesn't exist here. Browsers publish theirs
    // as a local file.
    m_artworkRequest = std::make_unique<QObject>();
    const auto url = image_download::coverAddress(track.artworkURL);
    if (!url) return;
    image_download::fetch(*url, m_artworkRequest.get(), [this, key](QImage image) {
        // A cover for a track that is no longer shown is dropped.
        if (m_artworkKey == key) setArtwork(std::move(image));
    });
}

void NowPlaying::setArtwork(QImage image) {
    if (image.isNull() && m_artwork.isNull()) return;
    m_artwork = std::move(image);
    emit artworkChanged();
}

void NowPlaying::setMessage(std::optional<QString> message) {
    if (m_message == message) return;
    m_message = std::move(message);
    emit messageChanged();
}

void NowPlaying::flash(const QString& message) {
    setMessage(message);
    Scheduler::current().after(seconds(3.0), this, [this] { setMessage(std::nullopt); });
}

}  // namespace pellora
