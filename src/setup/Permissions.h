#pragma once

#include <QObject>
#include <QString>

#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace pellora {

// The one model of the user's consent: whether this process is trusted for accessibility, and for
// each application other features drive, whether it may send that application events
// (automation). It probes without asking, walks the user through every missing consent in one
// pass, and opens the privacy settings. Nothing of it is stored: every launch starts with no
// automation state and learns it by probing.
//
// Main thread only. Every blocking question to the platform runs on a thread of its own; the
// passes are state machines on the main thread whose time-outs and waits run on the scheduler.
class Permissions : public QObject {
    Q_OBJECT
public:
    enum class State {
        granted,   // events may be sent
        denied,    // the user refused; only the settings can change it
        notAsked,  // asking would raise the consent question
        unknown,   // no verdict (the query failed, or the system keeps no such consent)
        noAnswer,  // the query didn't return in time, or one for the same target still runs
    };

    struct Target {
        QString name;
        QString bundleID;  // the target's identity
        QString why;       // what the consent is used for
        bool operator==(const Target&) const = default;
    };

    static constexpr double kProbeTimeout = 2;    // seconds, for a refresh's probe
    static constexpr double kAskTimeout = 60;     // for the user to answer a question
    static constexpr double kLaunchWait = 15;     // for a launch request, then for the launch
    static constexpr double kLaunchPoll = 0.25;
    static constexpr double kLaunchSettle = 1;

    static Permissions& shared();
    static void resetShared();  // tests

    Permissions();
    ~Permissions() override;

    // Every application the consent is asked for, in the order shown.
    static const std::vector<Target>& automationTargets();

    bool accessibility() const { return m_accessibility; }
    const std::map<QString, State>& automation() const { return m_automation; }
    bool busy() const { return m_busy; }
    const QString& progress() const { return m_progress; }
    bool cancelled() const { return m_cancelled; }
    // A trust test started by a refresh is under way; a refresh's probes are under way.
    bool checkingTrust() const { return m_trustProbeRunning; }
    bool probing() const { return m_refreshPasses > 0; }

    // The targets whose applications are installed, in table order; asked afresh on every read.
    std::vector<Target> installedTargets() const;
    // The target's last known state; `unknown` when none is known.
    State state(const QString& bundleID) const;
    // Empty where the system keeps automation consents; otherwise why there are none. Targets then
    // have nothing to grant, and passes skip them.
    QString automationUnavailableReason() const;
    // Whether the target still waits for a grant: not granted, and the system has such a consent.
    bool needsGrant(const Target& target) const;
    // Accessibility trusted and no installed target waiting for a grant.
    bool everythingGranted() const;
    bool anyDenied() const;

    // Tests the accessibility trust again and probes every installed target in the background,
    // without asking; the results arrive later. Automation is left alone while a pass runs.
    void refresh();
    // One pass over every installed target that isn't granted: each is started hidden when it
    // isn't running, asked, and quit again when the pass started it; the pass ends with the
    // accessibility question unless it was stopped or the trust is there. Nothing while busy.
    void requestAll();
    // Stops the running pass before its next target ("Stopping…").
    void stop();
    // Asks for the accessibility trust at once; the answer replaces `accessibility` when it comes.
    void requestAccessibility();
    // Opens the privacy settings pane ("Privacy_Accessibility", "Privacy_Automation"); nullopt
    // once opened, otherwise the sentence saying why nothing opened.
    std::optional<QString> openPrivacySettings(const QString& anchor);

signals:
    void changed();

private:
    class RefreshPass;
    class RequestPass;
    friend class RefreshPass;
    friend class RequestPass;

    void setAccessibility(bool trusted);
    void setProgress(const QString& text);
    void mergeRefresh(const std::map<QString, State>& results);
    void writeState(const QString& bundleID, State state);
    void passEnded();

    bool m_accessibility = false;
    std::map<QString, State> m_automation;
    bool m_busy = false;
    QString m_progress;
    bool m_cancelled = false;
    bool m_trustProbeRunning = false;
    int m_refreshPasses = 0;
};

// "granted", "denied" … for test messages and accessible descriptions.
QString rawValue(Permissions::State state);

}  // namespace pellora
