#pragma once

#include "platform/RunningApps.h"
#include "platform/Workspace.h"

#include <QStringList>

#include <memory>
#include <mutex>
#include <vector>

namespace pellora::platform::linux_backend {

// The workspace on an XDG desktop. An application name is looked up among the desktop entries
// (its name in the user's language or as written, ignoring case, else its desktop-file id) and
// started from its Exec line without a shell, the addresses or paths and the "--args" arguments
// added as arguments of their own; opening an application without anything else goes through the
// running applications, which bring a running one to the front. Addresses and paths without an
// application go to xdg-open, whose failure (within a moment of starting it) is reported with its
// own words, which may take xdg-open a moment: the "later" calls wait for it on the global
// thread pool. There is no AppleScript here.
class XdgWorkspace final : public Workspace {
public:
    // `runningApps` may be null; applications are then always started anew.
    explicit XdgWorkspace(std::shared_ptr<RunningApps> runningApps);

    ToolResult open(const QStringList& arguments) override;
    ToolResult runAppleScript(const QStringList& arguments) override;
    std::optional<QString> openInDefaultBrowser(const QUrl& url) override;
    void openLater(const QStringList& arguments, std::function<void(ToolResult)> done) override;
    void openInDefaultBrowserLater(const QUrl& url, std::function<void(std::optional<QString>)> done) override;
    QStringList applicationNames() override;
    // The shown entries in the freedesktop "WebBrowser" category.
    QStringList browserNames() override;
    // Firefox's and the Chromium family's, however installed (BrowserProfiles.h).
    std::optional<QStringList> browserProfiles(const QString& browser) override;
    std::optional<QString> openInBrowserProfile(const QString& browser, const QString& profile,
                                                const QString& address) override;

private:
    std::shared_ptr<RunningApps> m_runningApps;
    // The status menu asks each time it opens: the entries are read again only when an
    // applications folder changed.
    std::mutex m_browsersMutex;
    std::vector<qint64> m_browsersStamp;
    QStringList m_browsers;
};

}  // namespace pellora::platform::linux_backend
