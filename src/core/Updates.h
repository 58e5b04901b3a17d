#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class QProcess;

namespace pellora {

namespace web {
class Client;
}

// Learns whether a newer release exists from the web site's "releases/latest.json". It only
// records the newest version seen; nothing is downloaded or installed.
class Updates : public QObject {
    Q_OBJECT
public:
    static Updates& shared();
    static void resetShared();  // tests
    ~Updates() override;

    // Starts one check unless one is running; returns at once. Main thread only. The feed is read
    // to kFeedBytes at most: a longer answer is no feed.
    void check();

    // The program the check runs as "<program> --update-feed <url> <max bytes> <stall ms> <limit ms>"
    // to fetch the feed in a short-lived process, so that the web's libraries don't stay in this one;
    // none (tests): the check fetches here, on this thread's event loop.
    static void setFetcher(const QString& program);

    static constexpr qint64 kFeedBytes = 64 * 1024;

    const std::optional<QString>& latest() const { return m_latest; }
    bool checking() const { return m_checking; }
    bool checkedOnce() const { return m_checkedOnce; }
    // The last finished check learned no version (no network, no answer, no "version").
    bool lastCheckFailed() const { return m_lastCheckFailed; }

    // The version of this build, "0" when it has none.
    static QString installed();
    // Dotted numeric comparison; missing or non-numeric pieces count as 0.
    static bool isNewer(const QString& version, const QString& than);

    // The product's web site: the defaults text "updateSiteURL" when set, else the build's.
    static QUrl siteURL();
    static QUrl feedURL();
    static QUrl downloadURL();

signals:
    void changed();

private:
    Updates();
    void fetchApart(std::function<void(const QByteArray&)> finished);

    // Made at the first check: the network library is loaded only then.
    std::unique_ptr<web::Client> m_web;
    // The fetch under way in a process of its own.
    QPointer<QProcess> m_fetch;
    std::optional<QString> m_latest;
    bool m_checking = false;
    bool m_checkedOnce = false;
    bool m_lastCheckFailed = false;
};

}  // namespace pellora
