#pragma once

#include "dashboard/MusicApp.h"

#include <QObject>
#include <QString>

#include <functional>
#include <map>
#include <optional>

namespace pellora {

class NowPlaying;

// Starting one Spotify record, in the Spotify application or in the web player, and waiting for
// it to play. Each start is an object of its own under the model, reporting through the model's
// message ("Loading …", then what came of it, cleared 3 s later) and refreshing it at the end.
// Its waits run on the scheduler, its player and workspace calls on the model's start queue.
// Nothing is queued or cancelled: two starts run side by side.
class SpotifyStart : public QObject {
    Q_OBJECT
public:
    // Opens the URI in the Spotify application (launching it first when it isn't running) up to
    // 8 times until it plays.
    static void inApp(NowPlaying& owner, const QString& uri, const QString& name);
    // Opens the item's web-player address in the preferred browser (else the default one), then
    // looks up to 15 times, a second apart, for the browser's page of the item to play it: a
    // media session whose address is the item's (Firefox gives it), or, for a browser that gives
    // none, a session of that browser that appeared or changed its song after the open and whose
    // window shows the web player.
    static void onWeb(NowPlaying& owner, const QString& kind, const QString& id, const QString& name);

    // The web player's address of an item, both parts percent-encoded.
    static QString webAddress(const QString& kind, const QString& id);

private:
    SpotifyStart(NowPlaying& owner, QString name);

    // Runs `work` on the start queue and `then` with its result on the main thread.
    void background(std::function<bool()> work, std::function<void(bool)> then);
    void after(double seconds, std::function<void()> next);
    void finish(const QString& message);

    void checkRunning(int check);
    void tryPlay(int attempt);
    void retry(int attempt);
    void lookForPage(int pass);

    NowPlaying& m_owner;
    QString m_name;
    QString m_uri;      // in the application
    QString m_id;       // on the web
    QString m_address;  // on the web
    std::optional<MusicApp> m_browser;  // the browser it was opened in; nullopt: the default one
    std::map<QString, QString> m_before;  // the browsers' sessions and their songs before the open
};

}  // namespace pellora
