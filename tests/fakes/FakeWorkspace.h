#pragma once

#include "platform/Workspace.h"

#include <QString>
#include <QTimer>

#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace pellora::fakes {

// Records every tool run as the program a Mac would start and its exact arguments, and answers
// through `respond` (status 0 and no output when unset; it may throw a SystemError to stand for a
// tool that cannot be started).
class FakeWorkspace final : public platform::Workspace {
public:
    static inline const QString open_ = QStringLiteral("/usr/bin/open");
    static inline const QString osascript = QStringLiteral("/usr/bin/osascript");

    struct Call {
        QString program;
        QStringList arguments;
        bool operator==(const Call&) const = default;
    };

    platform::ToolResult open(const QStringList& arguments) override { return record(open_, arguments); }
    platform::ToolResult runAppleScript(const QStringList& arguments) override { return record(osascript, arguments); }
    std::optional<QString> openInDefaultBrowser(const QUrl& url) override {
        browserOpens.push_back(url);
        return browserFailure;
    }
    // Answered on the next turn of the event loop, as the real ones are.
    void openLater(const QStringList& arguments, std::function<void(platform::ToolResult)> done) override {
        const auto result = open(arguments);
        if (done) QTimer::singleShot(0, [done, result] { done(result); });
    }
    void openInDefaultBrowserLater(const QUrl& url, std::function<void(std::optional<QString>)> done) override {
        const auto result = openInDefaultBrowser(url);
        if (done) QTimer::singleShot(0, [done, result] { done(result); });
    }
    QStringList applicationNames() override { return names; }
    QStringList browserNames() override { return browsers; }
    std::optional<QStringList> browserProfiles(const QString& browser) override {
        const auto it = profiles.find(browser);
        return it == profiles.end() ? std::nullopt : std::optional(it->second);
    }
    // Recorded as the open tool with the browser's profile: "-a", the browser, "--profile", the
    // profile, the address.
    std::optional<QString> openInBrowserProfile(const QString& browser, const QString& profile,
                                                const QString& address) override {
        record(open_, {QStringLiteral("-a"), browser, QStringLiteral("--profile"), profile, address});
        return profileFailure;
    }

    std::function<platform::ToolResult(const Call&)> respond;
    std::vector<Call> calls;
    std::vector<QUrl> browserOpens;
    std::optional<QString> browserFailure;  // what the default browser's opener answers
    QStringList names;
    QStringList browsers;
    std::map<QString, QStringList> profiles;  // browser → its profiles; a browser missing has none
    std::optional<QString> profileFailure;  // what opening a profile answers

private:
    platform::ToolResult record(const QString& program, const QStringList& arguments) {
        calls.push_back({program, arguments});
        return respond ? respond(calls.back()) : platform::ToolResult{};
    }
};

}  // namespace pellora::fakes
