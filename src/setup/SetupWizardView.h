#pragma once

#include "assistant/CommandLineTool.h"
#include "assistant/ToolAdvice.h"
#include "core/Provider.h"
#include "core/Scheduler.h"
#include "setup/SetupStep.h"

#include <QMap>
#include <QStringList>
#include <QString>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <set>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace pellora {

class Permissions;
class SetupPage;
class SetupStepButton;
class ShortcutRecorder;

// How the assistant step finds the command-line tools and asks whether a found one answers (its
// status command, within a time-out). Each may block (a login shell, the tool); they run off the
// main thread.
struct SetupLookups {
    using Check = std::function<command_line_tool::Readiness(Provider tool, const QString& path)>;
    std::function<std::optional<QString>()> claude;
    std::function<std::optional<QString>()> codex;
    Check check;
    // Before "Check again": what the look-ups keep is dropped, so that they look afresh.
    std::function<void()> forget;
    static SetupLookups system();  // the assistant's own look-ups and status commands
};

// The app wheel as the shortcuts step uses it: how many apps it holds, and asking for more.
struct SetupWheel {
    std::function<int()> appCount;
    std::function<void()> addFromPicker;
    // The shared slices: the picker's apps go into the first empty slice (a new one while there
    // are at most five), with a toast. `choose` is the application picker.
    static SetupWheel store(std::function<QStringList()> choose = nullptr);
};

// The setup guide: seven steps in one view, a sidebar and a footer, live done-checks fed by a
// refresh every 1.5 s while the guide is on screen. Main thread only.
class SetupWizardView : public QWidget {
    Q_OBJECT
public:
    static constexpr double kRefreshInterval = 1.5;  // seconds
    // For one tool look-up with its status command (a login shell, then the tool), or a keyring
    // answer.
    static constexpr double kLookupTimeout = 30;
    static constexpr int kWidth = 820;
    static constexpr int kHeight = 560;

    SetupWizardView(ShortcutRecorder& recorder, std::function<void()> onFinish, SetupLookups lookups = SetupLookups::system(),
                    SetupWheel wheel = SetupWheel::store(), QWidget* parent = nullptr);
    ~SetupWizardView() override;

    // The state the pages show.
    SetupStep step() const { return m_step; }
    const std::set<SetupStep>& visited() const { return m_visited; }
    const QMap<QString, bool>& folders() const { return m_folders; }
    // The folders that don't exist, as of the last refresh.
    const QStringList& missingFolders() const { return m_missingFolders; }
    // Whether "Allow folders" has been pressed and its reading has ended.
    bool foldersAsked() const { return m_foldersAsked; }
    std::optional<QString> toolPath(Provider tool) const;
    bool lookingFor(Provider tool) const;  // a look-up runs and hasn't timed out
    // What the found tool answered when asked whether it can work; nullopt until it answered.
    std::optional<command_line_tool::Readiness> readiness(Provider tool) const;
    // The last failed launcher request's tool and words, while the guide is shown for it. A check
    // of that tool begun after the failure that finds it ready clears it (failureCleared).
    const std::optional<tool_advice::Failure>& lastFailure() const { return m_lastFailure; }
    // The found tool answered that it is ready, and no request failed in it since it was asked.
    bool toolWorks(Provider tool) const;
    // Shows the detail of a failed AI tool run (as the backends write it) on the assistant step;
    // nullopt, or a detail of another kind, shows none.
    void showFailure(const std::optional<QString>& detail);
    std::optional<bool> geminiSaved() const { return m_geminiSaved; }  // nullopt until first known
    bool wheelOn() const { return m_wheelOn; }
    bool hoverOn() const { return m_hoverOn; }
    int wheelApps() const;
    ShortcutRecorder& recorder() const { return m_recorder; }
    Permissions& permissions() const;

    // Re-reads every status the done-checks use.
    void refresh();
    // Shows the step (and counts it as visited).
    void go(SetupStep step);
    bool isDone(SetupStep step) const;

    // What the pages' controls do.
    void allowFolders();
    void setWheelOn(bool on);
    void setHoverOn(bool on);
    void addWheelApps();
    void checkAgain(Provider tool);
    // Opens the product's help page; nullopt once handed to the browser, else why it wasn't.
    // Opens the help page off the main thread; `done` gets why it couldn't, on the main thread.
    void openHelp(std::function<void(std::optional<QString>)> done);
    void saveGeminiKey(const QString& typed);

    // The page and footer buttons, for the window's default key and tests.
    SetupPage& page(SetupStep step) const { return *m_pages[rawValue(step)]; }
    QPushButton* backButton() const { return m_back; }
    QPushButton* skipButton() const { return m_skip; }
    QPushButton* continueButton() const { return m_continue; }
    QString stepText() const;
    SetupStepButton& sidebarButton(SetupStep step) const { return *m_stepButtons[rawValue(step)]; }

    // Puts every control in line with the state.
    void sync();

signals:
    // The failure shown is no longer true: its tool has been found ready since.
    void failureCleared();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    struct Lookup {
        Provider tool = Provider::claude;
        std::function<std::optional<QString>()> find;
        std::optional<QString> path;
        std::optional<command_line_tool::Readiness> readiness;  // of `path`
        bool running = false;  // a look-up thread runs
        bool waiting = false;  // and its answer is still awaited
        bool replace = false;  // its answer replaces the path even when nothing is found
        int generation = 0;
        int startedAt = 0;  // when the look-up running now began, on the guide's own count of events
    };

    QWidget* makeSidebar();
    QWidget* makeFooter();
    void startLookup(Lookup& lookup, bool replace);
    void awaitLookup(Lookup& lookup);
    void checkGeminiKey();
    void answerGeminiKey(std::function<bool()> saved);
    Lookup& lookup(Provider tool);
    const Lookup& lookup(Provider tool) const;
    void advance(int by);

    ShortcutRecorder& m_recorder;
    std::function<void()> m_onFinish;
    SetupWheel m_wheel;
    SetupStep m_step = SetupStep::welcome;
    std::set<SetupStep> m_visited{SetupStep::welcome};
    QMap<QString, bool> m_folders;
    QStringList m_missingFolders;
    bool m_foldersAsked = false;
    bool m_wheelOn;
    bool m_hoverOn;
    std::array<Lookup, 2> m_lookups;
    SetupLookups::Check m_check;
    std::function<void()> m_forget;
    std::optional<tool_advice::Failure> m_lastFailure;
    int m_events = 0;     // counts look-ups begun and failures shown, to order them
    int m_failureAt = 0;  // when the failure shown came
    std::optional<bool> m_geminiSaved;
    std::unique_ptr<Scheduler::Timer> m_timer;

    std::array<SetupPage*, 7> m_pages{};
    std::array<SetupStepButton*, 7> m_stepButtons{};
    QVBoxLayout* m_content = nullptr;
    QPushButton* m_back = nullptr;
    QPushButton* m_skip = nullptr;
    QPushButton* m_continue = nullptr;
    QLabel* m_stepLabel = nullptr;
};

}  // namespace pellora
