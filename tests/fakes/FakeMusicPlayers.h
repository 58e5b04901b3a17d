#pragma once

#include "platform/MusicPlayers.h"

#include <QMap>

#include <mutex>

namespace pellora::fakes {

// Players and installed applications the test lists. Commands and opened addresses are recorded;
// `refusal` makes every command and OpenUri fail with that text. Thread-safe.
class FakeMusicPlayers final : public platform::MusicPlayers {
public:
    struct Player {
        platform::MediaPlayer player;
        platform::MediaReading reading;
    };

    QString unavailableReason() override { return {}; }
    std::vector<platform::MediaPlayer> players() override {
        std::lock_guard lock(mutex);
        std::vector<platform::MediaPlayer> out;
        for (const auto& p : running) out.push_back(p.player);
        return out;
    }
    using platform::MusicPlayers::read;
    std::vector<std::optional<platform::MediaReading>> read(const QStringList& ids) override {
        std::lock_guard lock(mutex);
        std::vector<std::optional<platform::MediaReading>> out;
        for (const QString& id : ids) {
            out.emplace_back();
            for (const auto& p : running)
                if (p.player.id == id) out.back() = p.reading;
        }
        return out;
    }
    std::optional<QString> send(const QString& id, platform::PlayerCommand command) override {
        std::lock_guard lock(mutex);
        commands.push_back({id, command});
        return refusal;
    }
    std::optional<QString> openURI(const QString& id, const QString& uri) override {
        std::lock_guard lock(mutex);
        opened.push_back({id, uri});
        return refusal;
    }
    bool isInstalled(const QStringList& ids) override {
        std::lock_guard lock(mutex);
        for (const QString& id : ids)
            if (installed.contains(id)) return true;
        return false;
    }
    QIcon icon(const QStringList&) override { return {}; }
    std::optional<QString> launch(const QStringList& ids) override {
        std::lock_guard lock(mutex);
        launched << ids.value(0);
        return std::nullopt;
    }
    QString defaultHandler(const QUrl&) override {
        std::lock_guard lock(mutex);
        return defaultBrowser;
    }
    QStringList appIDsNamed(const QString& name) override {
        std::lock_guard lock(mutex);
        return named.value(name);
    }

    std::mutex mutex;
    std::vector<Player> running;
    QStringList installed;
    QString defaultBrowser;
    QMap<QString, QStringList> named;  // the installed applications' ids by the names they are shown by
    std::optional<QString> refusal;
    std::vector<std::pair<QString, platform::PlayerCommand>> commands;
    std::vector<std::pair<QString, QString>> opened;
    QStringList launched;
};

}  // namespace pellora::fakes
