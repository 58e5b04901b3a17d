#pragma once

#include <QString>

#include <optional>

namespace pellora::platform {

// The consents the desktop guards for other applications: whether this process may send a target
// application events (automation), starting and quitting a target so that it can be asked, and the
// settings panes where the user changes such consents. Targets are named by their Mac bundle
// identifiers ("com.apple.Terminal"); a backend maps them to its own applications. Safe to use from
// any thread.
class Privacy {
public:
    enum class Consent {
        granted,   // events may be sent
        denied,    // the user refused; only the settings can change it
        notAsked,  // sending an event would ask the user first
        unknown,   // no verdict (the query failed, the target isn't running, or there is no consent here)
    };

    enum class Launch { notRunning, launching, running };

    Privacy() = default;
    Privacy(const Privacy&) = delete;
    Privacy& operator=(const Privacy&) = delete;
    virtual ~Privacy() = default;

    // Empty where the desktop keeps automation consents; otherwise the sentence saying why it has
    // none. Where it has none, every target's consent is `unknown` and there is nothing to ask.
    virtual QString automationUnavailableReason() = 0;

    // Whether an application standing for the target is installed.
    virtual bool isInstalled(const QString& bundleID) = 0;
    // The consent to send the target events. With `ask`, the desktop may put the question to the
    // user, and this blocks until they answer; it may block for a while without `ask` too.
    virtual Consent consent(const QString& bundleID, bool ask) = 0;

    // Whether the target runs, and whether it has finished launching.
    virtual Launch launchState(const QString& bundleID) = 0;
    // Starts the target hidden, without bringing it to the front or adding it to recent items;
    // returns once the request was handed over (true) or refused (false).
    virtual bool launchHidden(const QString& bundleID) = 0;
    // Asks every running instance of the target to quit, normally; does not wait.
    virtual void terminate(const QString& bundleID) = 0;

    // Opens the privacy settings pane named by `anchor` ("Privacy_Accessibility",
    // "Privacy_Automation"). nullopt once it opened; otherwise the sentence saying why it didn't.
    virtual std::optional<QString> openSettingsPane(const QString& anchor) = 0;
};

}  // namespace pellora::platform
