// Claude Code as the task's child process: the launch with the plan as the prompt and an MCP
// configuration that starts this executable as the relay, the reading of its output, the end of
// the process and the user's stop.
#include "tasks/TaskRun.h"

#include "assistant/ClaudeCLI.h"
#include "assistant/LauncherError.h"
#include "assistant/MemoryNotes.h"
#include "assistant/PersonalContext.h"
#include "core/MainThread.h"
#include "core/Quitting.h"
#include "core/Scheduler.h"
#include "core/Settings.h"
#include "core/Text.h"
#include "tasks/Approvals.h"
#include "tasks/TaskClock.h"
#include "tasks/TaskToolServer.h"
#include "tasks/TaskTools.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcessEnvironment>

#include <mutex>
#include <thread>

namespace pellora {

namespace {

const QString kNotInstalled = QStringLiteral(
    "Tasks are carried out by Claude Code, which isn't installed. The setup guide in Pellora's menu shows how to "
    "install it.");

// Guards g_ownExecutable, which replaces the application's path while it is set.
std::mutex g_executableLock;
std::optional<QString> g_ownExecutable;

QString ownExecutable() {
    {
        std::lock_guard lock(g_executableLock);
        if (g_ownExecutable) return *g_ownExecutable;
    }
    return QCoreApplication::applicationFilePath();
}

QString taskModel() {
    return platform::stringValue(Settings::shared().d(), QStringLiteral("taskModel")).value_or(QStringLiteral("sonnet"));
}

// Each word (between white space) with its first letter upper case and the rest lower case.
QString capitalised(const QString& words) {
    QString out = words.toLower();
    bool wordStart = true;
    for (qsizetype i = 0; i < out.size(); ++i) {
        if (out[i].isSpace()) {
            wordStart = true;
        } else if (wordStart) {
            out[i] = out[i].toUpper();
            wordStart = false;
        }
    }
    return out;
}

// {"mcpServers":{"pellora":{"type":"stdio","command":…,"args":["--mcp-bridge",…]}}}, in that order.
QString mcpConfiguration(const QString& executable, const QString& socketPath) {
    // ordered_json keeps keys in insertion order, where the plain json type would sort them. The
    // key "pellora" is also part of the tool names: Claude Code calls a server's tools
    // mcp__<key>__<tool>, so renaming it means changing the standing instruction, the allowed
    // tools, the permission tool and the prefix that describe() strips.
    try {
        nlohmann::ordered_json server;
        server["type"] = "stdio";
        server["command"] = json::str(executable);
        server["args"] = nlohmann::ordered_json::array({"--mcp-bridge", json::str(socketPath)});
        nlohmann::ordered_json config;
        config["mcpServers"]["pellora"] = std::move(server);
        return QString::fromStdString(config.dump());
    } catch (const nlohmann::ordered_json::exception&) {
        return QStringLiteral("{}");
    }
}

}  // namespace

const QString& TaskRun::standingInstruction() {
    static const QString instruction = QStringLiteral(R"~(You are carrying out a task on the user's Linux desktop for Pellora. The user approved the plan in the prompt and is not watching the conversation: they only see a window with the steps and their status, so report progress with the tools.
- Before you start step N, call mcp__pellora__task_step with {"step":N,"status":"running"}. When it's finished, call it with "done" and a short note of what you did or found. If it can't be done, use "failed" with the reason and stop there, unless later steps don't depend on it. Use "skipped" when a step turns out not to be needed.
- The user may have commented on steps. Follow those comments; where one differs from the step's text, the comment wins.
- When a step says to check or verify something, actually check it (read the output, read the app's UI or take a screenshot) and say what you saw in the note.
- To operate apps use the pellora tools: list_apps, open_app, ui_elements (lists controls with numbers), then click and type_text with those numbers; press_key for Return and shortcuts; scroll; screenshot to look (its coordinates work with click x/y). Prefer element numbers over coordinates, and call ui_elements again after the screen changes. For apps with a command line or D-Bus interface (the file manager, browsers, media players, the desktop's settings) a command through Bash (xdg-open, gdbus, gsettings, xdotool) is often simpler.
- Use the apps the user named; they are installed and signed in. To message someone, find them by name in that app.
- Before anything risky, call mcp__pellora__ask_user with exactly what will happen and continue only if approved: sending a message or email (fill app, recipient and message with the exact text; keep question short), posting, deleting, buying, quitting apps with unsaved work, changing settings, anything hard to undo. If declined, don't do it.
- When you write something in the user's name (a message, an email, a PR title and description, a commit message), follow their notes in the prompt for it, and read a listed note's file when its title fits.
- Never ask the user questions in text; nobody reads it until the end. Use ask_user only for approvals.
- End with a summary of one to three sentences: what was done and what was verified.)~");
    return instruction;
}

// nullopt goes back to the application's own path. The value is read at each launch, so a change
// affects later launches, not a running one.
void TaskRun::setOwnExecutable(std::optional<QString> path) {
    std::lock_guard lock(g_executableLock);
    g_ownExecutable = std::move(path);
}

TaskRun::~TaskRun() {
    // A run dropped while Claude Code still works takes the process with it.
    if (QProcess* process = m_process) {
        // Disconnected first, so that the signals of the dying process can't call handlers on a
        // run that is being destroyed. The wait, 5 seconds at most, lets the killed process be
        // collected before its QProcess goes.
        process->disconnect(this);
        process->kill();
        process->waitForFinished(5000);
    }
}

// An unknown id changes nothing and emits nothing.
void TaskRun::setComment(qint64 step, const QString& comment) {
    for (Step& s : m_steps)
        if (s.id == step) {
            s.comment = comment;
            emit changed();
            return;
        }
}

// Builds the text from the current steps, so comments set before the launch are included. Steps
// are numbered by their id, the number Claude Code is told to send back with task_step; a position
// in the list would break that link if the two ever differed. A comment of white space alone is
// left out.
QString TaskRun::prompt() const {
    QString p = QStringLiteral("Task: ") + m_title;
    p += QStringLiteral("\n\nThe user asked: \"") + m_request + QStringLiteral("\"\n\nThe plan the user approved:\n");
    QStringList stepTexts;
    for (const Step& step : m_steps) {
        p += QString::number(step.id) + QStringLiteral(". ") + step.text + u'\n';
        const QString comment = text::trimmed(step.comment);
        if (!comment.isEmpty()) p += QStringLiteral("   User's comment on this step: ") + comment + u'\n';
        stepTexts.append(step.text);
    }
    p += MemoryNotes::promptBlock(m_request + u' ' + m_title + u' ' + stepTexts.join(u' '), true);
    p += QStringLiteral("\nCarry it out now, step by step.");
    return p;
}

void TaskRun::start() {
    if (m_phase != Phase::review || m_starting) return;
    m_starting = true;
    // Tells this start from earlier ones. After start, cancelStart and start again, the first
    // lookup comes back with ticket 1 while the run is starting with ticket 2; m_starting alone
    // would let it through, and the run would launch on a result that was cancelled.
    const quint64 ticket = ++m_startTicket;
    emit changed();
    // The lookup may ask a login shell, which can take seconds: never on the main thread.
    std::thread([weak = weak_from_this(), ticket] {
        const quitting::Hold hold;  // the lookup reads the shared services
        if (!hold) return;
        const auto claude = ClaudeCLI::findBinary();
        // Back to the main thread, because the run's state and its QProcess belong there.
        main_thread::post([weak, claude, ticket] {
            const auto run = weak.lock();
            // Gone, or left while it was starting: nothing starts.
            if (!run || !run->m_starting || run->m_startTicket != ticket) return;
            run->m_starting = false;
            if (run->m_phase != Phase::review) return;
            if (!claude)
                run->fail(kNotInstalled);
            else
                run->launch(*claude);
        });
    }).detach();
}

// Doesn't stop the lookup, which runs to its end; clearing m_starting makes its answer be ignored.
// The phase is still review, so start() may be called again.
void TaskRun::cancelStart() {
    if (!m_starting) return;
    m_starting = false;
    emit changed();
}

// Sets up in order of need: the dispatcher before the server that may call on it, the server
// before the configuration that names its socket. Each early failure goes to fail() and returns,
// and m_process stays null until the process runs and has its prompt.
void TaskRun::launch(const QString& claude) {
    task_tools::installDispatcher(task_tools::dispatch);
    auto& server = TaskToolServer::shared();
    try {
        server.start();
    } catch (const LauncherError& e) {
        fail(e.errorDescription());
        return;
    }
    const QString executable = ownExecutable();
    if (executable.isEmpty()) {
        fail(QStringLiteral("Couldn't find Pellora's own executable."));
        return;
    }

    const QString model = taskModel();
    // The prompt goes on standard input: with many notes it is longer than the kernel takes in one
    // argument (128 KiB).
    const QStringList arguments{
        QStringLiteral("-p"),
        QStringLiteral("--model"),
        model,
        QStringLiteral("--output-format"),
        QStringLiteral("stream-json"),
        QStringLiteral("--verbose"),
        QStringLiteral("--append-system-prompt"),
        standingInstruction(),
        QStringLiteral("--mcp-config"),
        mcpConfiguration(executable, server.path()),
        QStringLiteral("--strict-mcp-config"),
        QStringLiteral("--allowedTools"),
        QStringLiteral("mcp__pellora"),
        QStringLiteral("Read"),
        QStringLiteral("Glob"),
        QStringLiteral("Grep"),
        QStringLiteral("WebFetch"),
        QStringLiteral("WebSearch"),
        QStringLiteral("TodoWrite"),
        QStringLiteral("--permission-prompt-tool"),
        QStringLiteral("mcp__pellora__approve"),
        QStringLiteral("--max-turns"),
        QStringLiteral("120"),
        QStringLiteral("--no-session-persistence"),
    };
    const QString folder = ContextStore::projectsRoot();
    if (!QFileInfo(folder).isDir()) {
        // Named here: the process's own error would only say that a chdir failed.
        fail(QStringLiteral("Couldn't start Claude Code: the working folder ") + folder + QStringLiteral(" doesn't exist."));
        return;
    }

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Common install folders go in front, since a desktop session's PATH may lack them. With
    // PATH=/usr/bin the child gets ~/.local/bin (written out in full), /usr/local/bin, then
    // /usr/bin; an unset PATH falls back to /usr/bin:/bin.
    environment.insert(QStringLiteral("PATH"),
                       QDir::homePath() + QStringLiteral("/.local/bin:/usr/local/bin:") +
                           environment.value(QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin")));
    // In milliseconds, so 30 minutes: a tool call such as ask_user can wait that long for the
    // user's answer.
    environment.insert(QStringLiteral("MCP_TOOL_TIMEOUT"), QStringLiteral("1800000"));

    auto* process = new QProcess(this);
    process->setProgram(claude);
    process->setArguments(arguments);
    process->setWorkingDirectory(folder);
    process->setProcessEnvironment(environment);

    // The splitter belongs to the run, so the captured pointer can't outlive it. Splitter and
    // decoder exist before the signals are connected, ready for the first bytes.
    m_splitter = std::make_unique<LineSplitter>([this](const QByteArray& line) { handle(line); });
    // A stateful decoder, because a chunk can end inside a character: the two bytes of "é" may
    // arrive in separate reads, and decoding each chunk alone would garble it.
    m_errorDecoder = std::make_unique<QStringDecoder>(QStringDecoder::Utf8);
    // These handlers do nothing while m_process is null; bytes that come earlier stay in the
    // QProcess until a later read takes them.
    connect(process, &QProcess::readyReadStandardOutput, this, [this] { readOutput(); });
    connect(process, &QProcess::readyReadStandardError, this, [this] {
        if (m_process) readErrors(m_process->readAllStandardError());
    });
    connect(process, &QProcess::finished, this, [this](int code, QProcess::ExitStatus) { processFinished(code); });

    process->start();
    // Blocks for up to 30 seconds. errorString() is saved before kill() can change it, and the
    // signals are cut first so that processFinished() doesn't also run for a launch that fail()
    // already reports.
    if (!process->waitForStarted(30000)) {
        const QString why = process->errorString();
        process->disconnect(this);
        process->kill();
        delete process;
        m_splitter.reset();
        m_errorDecoder.reset();
        fail(QStringLiteral("Couldn't start Claude Code: ") + why);
        return;
    }

    process->write(prompt().toUtf8());
    // The channel closes once the queued prompt has been written. Claude Code reads its prompt up
    // to the end of input, so without this it would go on waiting.
    process->closeWriteChannel();

    m_process = process;
    m_started = task_clock::now();
    m_phase = Phase::running;
    appendLog(QStringLiteral("Started Claude Code (") + capitalised(model) + QStringLiteral(") in ") +
              lastPathComponent(folder));
}

void TaskRun::readOutput() {
    if (m_process && m_splitter) m_splitter->feed(m_process->readAllStandardOutput());
}

void TaskRun::readErrors(const QByteArray& bytes) {
    if (bytes.isEmpty() || !m_errorDecoder) return;
    m_errorText += m_errorDecoder->decode(bytes);
    // Keeps the tail, which is the part ended() quotes, and bounds the memory a noisy process can
    // take.
    if (m_errorText.size() > 4000) m_errorText = text::lastCharacters(m_errorText, 4000);
}

void TaskRun::processFinished(int status) {
    // Everything the process wrote is read and handled before its end is: a result line still in
    // the pipe would otherwise be missed and a successful task reported failed.
    if (m_process) {
        readOutput();
        readErrors(m_process->readAllStandardError());
    }
    // Comes after the last read, so a final line without a line feed is whole when it is handled,
    // and before ended(), which judges by m_succeeded.
    if (m_splitter) m_splitter->finish();
    // During this delay the phase is still running, so stop() can still take effect; ended() then
    // finds the run stopped and leaves that outcome alone.
    Scheduler::current().after(seconds(0.4), this, [this, status] { ended(status); });
}

void TaskRun::ended(int status) {
    // deleteLater() frees the process from the event loop; m_process is cleared at once, so later
    // reads find nothing.
    if (QProcess* process = m_process) process->deleteLater();
    m_process = nullptr;
    m_splitter.reset();
    // With the process gone, no one can act on an answer, so open approvals are declined, also
    // after a stop.
    Approvals::shared().declineAll();
    // The phase has already been settled, for example by stop(), so its summary and end time stay.
    if (m_phase != Phase::running) {
        emit changed();
        return;
    }

    m_finished = task_clock::now();
    // Both are needed: an exit code of 0 without a successful result object is a failure, and so
    // is a reported success followed by another exit code.
    const bool done = status == 0 && m_succeeded;
    m_phase = done ? Phase::done : Phase::failed;
    for (Step& step : m_steps)
        if (step.state == StepState::running) step.state = done ? StepState::done : StepState::failed;
    // A failure is explained by the best source there is: the result's summary, then the last 600
    // characters of the error output, then the exit code, as in "Claude Code stopped (exit 1).".
    if (!done && (!m_summary || m_summary->isEmpty())) {
        const QString errors = text::trimmed(m_errorText);
        m_summary = !errors.isEmpty() ? text::lastCharacters(errors, 600)
                                      : QStringLiteral("Claude Code stopped (exit %1).").arg(status);
    }
    emit changed();
}

// Settles the outcome at once instead of waiting for the process. terminate() only asks it to end
// (SIGTERM) and returns immediately; m_process stays set so that ended() can clean up later, and
// since the phase is already stopped, it won't turn this into a failure.
void TaskRun::stop() {
    if (m_phase != Phase::running) return;
    m_phase = Phase::stopped;
    m_finished = task_clock::now();
    if (m_process) m_process->terminate();
    Approvals::shared().declineAll();
    for (Step& step : m_steps)
        if (step.state == StepState::running) {
            step.state = StepState::failed;
            step.note = QStringLiteral("Stopped");
        }
    m_summary = QStringLiteral("You stopped the task.");
    emit changed();
}

}  // namespace pellora
