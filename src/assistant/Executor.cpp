/*
 * Turns a list of actions into one future by walking it as a resumable loop. run() copies the list
 * into a shared state and enters proceed(), which handles pages, apps and folders on the spot and
 * adds a word for each to the summary. A command or a terminal shortcut leaves the loop instead,
 * and its callback enters proceed() again for the next action. The helpers report trouble by
 * throwing; proceed() and the callbacks pass it to fail(), which ends the future, so later actions
 * aren't started.
 */
#include "assistant/Executor.h"

#include "assistant/Commands.h"
#include "assistant/ExecutorScripts.h"
#include "assistant/FolderSearch.h"
#include "assistant/LauncherError.h"
#include "assistant/PersonalContext.h"
#include "assistant/Shell.h"
#include "core/Settings.h"
#include "core/Text.h"
#include "platform/Platform.h"
#include "platform/SystemError.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QPromise>
#include <QThread>
#include <QUrl>

#include <memory>

namespace pellora::Executor {

namespace detail {

// Throws instead of returning null, so callers can use the result unchecked and a missing service
// ends the list like any other error.
platform::Workspace& workspace() {
    const auto& w = platform::services().workspace;
    if (!w) throw platform::SystemError(QStringLiteral("Opening apps and pages isn't available on this system."));
    return *w;
}

}  // namespace detail

namespace {

// Actions past this count are passed over without an error: a list of ten can succeed after its
// eighth.
constexpr std::size_t kMostActions = 8;
constexpr double kCommandSeconds = 30;
constexpr qsizetype kShownCommand = 60;

// Present and not empty.
bool given(const std::optional<QString>& field) { return field && !field->isEmpty(); }

std::optional<QString> storedText(const char* key) {
    return platform::stringValue(Settings::shared().d(), QString::fromLatin1(key));
}

QUrl validURL(const std::optional<QString>& text) {
    if (!text) throw LauncherError::bad(QStringLiteral("refused URL: nil"));
    const QUrl url(*text, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty()) throw LauncherError::bad(QStringLiteral("refused URL: ") + *text);
    const QString scheme = url.scheme().toLower();
    if ((scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty()) return url;
    throw LauncherError::bad(QStringLiteral("refused URL: ") + *text);
}

// The open tool with these arguments, each passed as it is.
void open(const QStringList& arguments) {
    const platform::ToolResult r = detail::workspace().open(arguments);
    // The tool's own error text becomes the message the caller sees.
    if (r.status != 0) throw LauncherError::bad(text::trimmed(text::utf8OrEmpty(r.standardError)));
}

// Browsers of the Chromium family take a new window through their command line.
bool isChromium(const QString& app) {
    // Compared as substrings of the lower-cased name, so other words around a marker don't matter.
    static const char* const markers[] = {"chrome", "brave", "edge", "arc", "chromium", "vivaldi", "opera"};
    const QString name = app.toLower();
    for (const char* m : markers)
        if (name.contains(QLatin1String(m))) return true;
    return false;
}

// Picks the browser, then the profile, then the way to open the page; returns the host for the
// summary. An app or profile named by the action wins over the settings.
QString openURL(const Action& a) {
    const QUrl url = validURL(a.url);
    // Dereferencing is fine here because validURL() has already thrown for a missing address.
    const QString& address = *a.url;  // its absolute text: as the action wrote it
    const QString chosen = Settings::shared().browser();
    const QString browser = given(a.app) ? *a.app : chosen;
    const bool safari = browser.toLower() == QLatin1String("safari");
    // Safari where it is installed keeps its profiles in its menu; everywhere else the workspace
    // opens a browser's profile.
    const bool safariMenu = safari && detail::workspace().browserNames().contains(QStringLiteral("Safari"));
    QString profile = given(a.profile) ? *a.profile : QString();
    // The stored profile is the chosen browser's, and counts while that browser has profiles.
    if (profile.isEmpty() && (safariMenu || (browser == chosen && browser != Settings::systemDefaultBrowser &&
                                             detail::workspace().browserProfiles(browser))))
        profile = storedText("safariProfile").value_or(QString());
    // The system default has no browser name to open a profile with, so it is refused. Only a
    // profile named by the action can get there, since the stored one isn't read for the system
    // default.
    if (!profile.isEmpty()) {
        if (safariMenu) detail::openInSafariProfile(profile, address);
        else if (browser == Settings::systemDefaultBrowser)
            throw LauncherError::bad(QStringLiteral("To open the profile \"") + profile +
                                     QStringLiteral("\", choose a browser under Browser in Pellora's menu."));
        else if (auto reason = detail::workspace().openInBrowserProfile(browser, profile, address))
            throw LauncherError::bad(*reason);
    } else if (safari) {
        open({QStringLiteral("-a"), QStringLiteral("Safari"), address});
    } else if (browser == Settings::systemDefaultBrowser) {
        // A page that did not open is a failure, in the opener's words, never "Opened …".
        if (auto reason = detail::workspace().openInDefaultBrowser(url)) throw LauncherError::bad(*reason);
    } else {
        open({QStringLiteral("-a"), browser, address});
    }
    return url.host();
}

QString openApp(const Action& a) {
    if (!given(a.app)) throw LauncherError::bad(QStringLiteral("missing app"));
    open({QStringLiteral("-a"), *a.app});
    return *a.app;
}

QString newWindow(const Action& a) {
    if (!given(a.app)) throw LauncherError::bad(QStringLiteral("missing app"));
    const QString& app = *a.app;
    const bool chromium = isChromium(app);
    QStringList arguments;
    if (given(a.url)) {
        // Called only for its throw; the address is passed on as the action wrote it.
        validURL(a.url);
        arguments = chromium ? QStringList{QStringLiteral("-na"), app, QStringLiteral("--args"), QStringLiteral("--new-window"), *a.url}
                             : QStringList{QStringLiteral("-a"), app, *a.url};
    } else {
        arguments = chromium ? QStringList{QStringLiteral("-na"), app, QStringLiteral("--args"), QStringLiteral("--new-window")}
                             : QStringList{QStringLiteral("-n"), QStringLiteral("-a"), app};
    }
    open(arguments);
    return QStringLiteral("new ") + app + QStringLiteral(" window");
}

QString openFolder(const Action& a) {
    const QString name = a.path.value_or(QString());
    // A missing or empty path skips the search and ends in the same error as a folder that isn't
    // found.
    const auto folder = given(a.path) ? FolderSearch::resolve(name) : std::nullopt;
    if (!folder)
        throw LauncherError::bad(QStringLiteral("No folder matching \"") + name + QStringLiteral("\" in ") +
                                 QFileInfo(ContextStore::projectsRoot()).fileName());
    const QString editor = given(a.app) ? *a.app : ContextStore::editor();
    open({QStringLiteral("-a"), editor, *folder});
    return QFileInfo(*folder).fileName();
}

// A command line's done item: its first 60 characters, with an ellipsis when there were more.
QString shownCommand(const QString& line) {
    // A line of exactly 60 characters stays whole; one of 61 becomes its first 60 and the
    // ellipsis.
    if (text::characterCount(line) <= kShownCommand) return line;
    return text::firstCharacters(line, kShownCommand) + QChar(0x2026);
}

// The callbacks hold this through a shared_ptr, which keeps the actions and the promise alive
// while a command or terminal is waited for. `next` is the index of the first action not yet
// started.
struct Run {
    std::vector<Action> actions;
    std::size_t next = 0;
    QStringList done;
    QStringList outputs;
    QPromise<Outcome> promise;
};

void fail(const std::shared_ptr<Run>& run, std::exception_ptr error) {
    run->promise.setException(error);
    run->promise.finish();
}

// Throws for an empty list before touching the promise, so that proceed() can still hand the error
// to fail(). A page and an app give "Opened example.com, Notes"; a page and a command give "Done:
// example.com, ls".
void finish(const std::shared_ptr<Run>& run) {
    if (run->done.isEmpty()) throw LauncherError::bad(QStringLiteral("nothing to open"));
    bool commands = false;
    for (const Action& a : run->actions) commands = commands || a.type == Action::Kind::runCommand;
    const QString prefix = commands ? QStringLiteral("Done: ") : QStringLiteral("Opened ");
    run->promise.addResult(Outcome{prefix + run->done.join(QStringLiteral(", ")), run->outputs.join(u'\n')});
    run->promise.finish();
}

void proceed(const std::shared_ptr<Run>& run);

// Asks under the policy, then runs the line off the main thread and goes on when it has ended.
void startCommand(const std::shared_ptr<Run>& run, const Action& a) {
    const QString line = text::trimmed(a.command.value_or(QString()));
    if (line.isEmpty()) throw LauncherError::bad(QStringLiteral("missing command"));
    // Checked before the question, so nobody is asked about a command that can't run. A missing
    // policy isn't `off` and goes on to the question.
    if (storedCommandPolicy() == CommandPolicy::off)
        throw LauncherError::bad(QStringLiteral("Running commands is turned off in Preferences \u203a Launcher"));
    // The action's flag can only raise the risk: a false one doesn't silence a matching pattern.
    const bool risky = a.risky.value_or(false) || matchesRiskPattern(line);
    if (!Shell::confirm(line, risky)) throw LauncherError::bad(QStringLiteral("Cancelled"));
    // The application object as context brings the continuation back to the main thread, where
    // proceed() must run.
    Shell::run(line, kCommandSeconds).then(QCoreApplication::instance(), [run, line](QFuture<Shell::Result> ended) {
        try {
            // Rethrows whatever the run failed with. It needs the catch here, because the try in
            // proceed() was left when the command started.
            const Shell::Result result = ended.result();
            if (result.status != 0) throw Shell::failure(result);
            if (!result.stdout.isEmpty()) run->outputs << result.stdout;
            run->done << shownCommand(line);
        } catch (...) {
            fail(run, std::current_exception());
            return;
        }
        proceed(run);
    });
}

// Asks where the shortcut wants it, then opens the terminal window and goes on once it is on its way.
void startShortcut(const std::shared_ptr<Run>& run, const Action& a) {
    // Does the shortcut's checks and questions, and throws before any window opens.
    const QString line = detail::shortcutCommandLine(a);
    const auto& terminal = platform::services().terminal;
    if (!terminal) throw LauncherError::bad(terminalMissing());
    // Only an optional failure comes back, so a shortcut adds nothing to the outputs, and its
    // line's exit status isn't known here.
    terminal->open(detail::terminalCommand(line), [run, line](std::optional<QString> failure) {
        if (failure) {
            fail(run, std::make_exception_ptr(LauncherError::bad(QStringLiteral("Terminal: ") + *failure)));
            return;
        }
        run->done << QStringLiteral("ran \"") + line + u'"';
        proceed(run);
    });
}

// Carries out actions until a command or a terminal has to be waited for, or to the end.
void proceed(const std::shared_ptr<Run>& run) {
    try {
        const std::size_t count = std::min(run->actions.size(), kMostActions);
        while (run->next < count) {
            // Advanced before the action starts, so a callback resumes at the one after. For a
            // page, a command and an app, the first pass stops with `next` at 2 and the second
            // opens the app and finishes.
            const Action& a = run->actions[run->next++];
            switch (a.type) {
            case Action::Kind::openURL: run->done << openURL(a); break;
            case Action::Kind::openApp: run->done << openApp(a); break;
            case Action::Kind::newWindow: run->done << newWindow(a); break;
            case Action::Kind::openFolder: run->done << openFolder(a); break;
            // Returns rather than breaks: staying in the loop would start the next action, or
            // finish the promise, while this one is still under way.
            case Action::Kind::runShortcut: startShortcut(run, a); return;
            case Action::Kind::runCommand: startCommand(run, a); return;
            }
        }
        finish(run);
    } catch (...) {
        fail(run, std::current_exception());
    }
}

}  // namespace

QFuture<Outcome> run(const std::vector<Action>& actions) {
    auto state = std::make_shared<Run>();
    state->actions = actions;
    // Taken before any action runs, since a list without waits can finish the promise inside this
    // call.
    QFuture<Outcome> future = state->promise.future();
    state->promise.start();
    QCoreApplication* app = QCoreApplication::instance();
    // Runs at once on the main thread, or when there is no application object to queue on;
    // otherwise the queued call holds the state until the main thread gets to it.
    if (!app || QThread::currentThread() == app->thread()) proceed(state);
    else QMetaObject::invokeMethod(app, [state] { proceed(state); }, Qt::QueuedConnection);
    return future;
}

}  // namespace pellora::Executor
