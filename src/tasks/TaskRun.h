#pragma once

#include "assistant/Action.h"
#include "core/Json.h"
#include "tasks/StreamJson.h"

#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QProcess>
#include <QString>
#include <QStringDecoder>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

namespace pellora {

// One task the agent carries out: the plan under review, each step's progress while Claude Code
// works through it, the activity log and the outcome. Created, read and changed on the main thread
// only; `changed` is emitted after every change of a shown field.
class TaskRun : public QObject, public std::enable_shared_from_this<TaskRun> {
    Q_OBJECT
public:
    enum class StepState { pending, running, done, failed, skipped };
    enum class Phase { review, running, done, failed, stopped };

    struct Step {
        int id = 0;  // 1-based position in the plan
        QString text;
        StepState state = StepState::pending;
        std::optional<QString> note;
        QString comment;

        bool operator==(const Step&) const = default;
    };

    // A new run in review with every step pending; it becomes the current run.
    static std::shared_ptr<TaskRun> create(const TaskPlan& plan, const QString& request);
    ~TaskRun() override;
    // The most recently created run; never cleared by the application.
    static std::shared_ptr<TaskRun> current();
    static void resetCurrent();  // tests

    // The step's word as the task_step tool sends it, and back (exact, case-sensitive).
    static QString rawValue(StepState state);
    static std::optional<StepState> stepState(const QString& raw);

    const QString& request() const { return m_request; }
    const QString& title() const { return m_title; }
    const std::vector<Step>& steps() const { return m_steps; }
    Phase phase() const { return m_phase; }
    const QStringList& log() const { return m_log; }
    const std::optional<QString>& summary() const { return m_summary; }
    const std::optional<QDateTime>& started() const { return m_started; }
    const std::optional<QDateTime>& finished() const { return m_finished; }
    QProcess* process() const { return m_process; }
    const QString& errorText() const { return m_errorText; }
    bool succeeded() const { return m_succeeded; }

    bool isRunning() const { return m_phase == Phase::running; }
    // Done, failed or stopped: the outcome is shown and the panel may close.
    bool hasEnded() const { return m_phase == Phase::done || m_phase == Phase::failed || m_phase == Phase::stopped; }

    // The task_step report: an unknown step number or status changes nothing at all; a step set
    // running closes every other running step as done; an empty note keeps the earlier one.
    void update(qint64 step, const QString& status, const std::optional<QString>& note);

    // The user's comment on a step during review (the step row); an unknown step changes nothing.
    void setComment(qint64 step, const QString& comment);

    // Settles a run that could not be launched: failed, stamped, the message as its summary.
    void fail(const QString& message);

    // "Approve & Run": finds Claude Code (off the main thread), starts the tool server and launches
    // the process; the run is running once it is launched, or failed. Only a run in review starts,
    // once.
    void start();
    // Whether start() is looking for Claude Code; the run is still in review meanwhile.
    bool isStarting() const { return m_starting; }
    // The user left the run (closed its panel) while it was starting: it stays in review and the
    // look-up's answer, when it comes, launches nothing.
    void cancelStart();
    // "Stop": terminates the process and declines every pending approval. Only while running.
    void stop();

    // This executable, which Claude Code starts as the relay; tests name the real one here (an
    // empty text stands for none), nullopt goes back to the running program.
    static void setOwnExecutable(std::optional<QString> path);
    // The standing instruction given to Claude Code with every task.
    static const QString& standingInstruction();
    // The prompt as start() builds it now: the plan with the user's comments and the notes.
    QString prompt() const;
    void setPhaseForTesting(Phase phase) { m_phase = phase; }  // tests
    void setTimesForTesting(std::optional<QDateTime> started, std::optional<QDateTime> finished) {  // tests
        m_started = std::move(started);
        m_finished = std::move(finished);
    }

    // Adds one activity line (the start line, the task tools' lines); the stream reader trims.
    void appendLog(const QString& line);

    // One line of Claude Code's stream-json output, in arrival order.
    void handle(const QByteArray& line);
    // A tool use as a person reads it in the activity log; nullopt for uses that get no line.
    static std::optional<QString> describe(const QString& tool, const json::Json& input);

    static constexpr int kLogLimit = 400;

signals:
    void changed();

private:
    TaskRun(const TaskPlan& plan, const QString& request);

    void launch(const QString& claude);
    void readOutput();
    void readErrors(const QByteArray& bytes);
    void processFinished(int status);
    // The end of the process, once all its output has been read: settles a running run.
    void ended(int status);

    const QString m_request;
    QString m_title;
    std::vector<Step> m_steps;
    Phase m_phase = Phase::review;
    QStringList m_log;
    std::optional<QString> m_summary;
    std::optional<QDateTime> m_started;
    std::optional<QDateTime> m_finished;
    QPointer<QProcess> m_process;
    QString m_errorText;
    bool m_succeeded = false;

    bool m_starting = false;  // the executable lookup of start() is under way
    quint64 m_startTicket = 0;  // which start() the look-up under way belongs to
    std::unique_ptr<LineSplitter> m_splitter;
    std::unique_ptr<QStringDecoder> m_errorDecoder;
};

}  // namespace pellora
