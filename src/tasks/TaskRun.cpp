/*
 * Turns a plan into numbered steps, then applies status reports, output lines and launch failures
 * to the run's steps, log and outcome. The newest run sits in one static slot, which create()
 * overwrites. Each change that takes effect ends with changed(), so listeners read the finished
 * state and not a half-applied one.
 */
#include "tasks/TaskRun.h"

#include "tasks/TaskClock.h"

#include <algorithm>

namespace pellora {

namespace {

std::shared_ptr<TaskRun>& currentSlot() {
    static std::shared_ptr<TaskRun> run;
    return run;
}

// In the order of StepState: rawValue() indexes this table by the enum's value and stepState()
// casts the index back, so a change to one needs the same change to the other.
const char* const kStateWords[] = {"pending", "running", "done", "failed", "skipped"};

}  // namespace

TaskRun::TaskRun(const TaskPlan& plan, const QString& request)
    : m_request(request), m_title(plan.title) {
    m_steps.reserve(plan.steps.size());
    int id = 0;
    for (const QString& text : plan.steps) m_steps.push_back(Step{++id, text, StepState::pending, std::nullopt, {}});
}

std::shared_ptr<TaskRun> TaskRun::create(const TaskPlan& plan, const QString& request) {
    std::shared_ptr<TaskRun> run(new TaskRun(plan, request));
    currentSlot() = run;
    return run;
}

std::shared_ptr<TaskRun> TaskRun::current() { return currentSlot(); }

void TaskRun::resetCurrent() { currentSlot().reset(); }

QString TaskRun::rawValue(StepState state) { return QString::fromLatin1(kStateWords[static_cast<int>(state)]); }

std::optional<TaskRun::StepState> TaskRun::stepState(const QString& raw) {
    for (int i = 0; i < 5; ++i)
        if (raw == QLatin1String(kStateWords[i])) return static_cast<StepState>(i);
    return std::nullopt;
}

void TaskRun::update(qint64 step, const QString& status, const std::optional<QString>& note) {
    auto found = std::find_if(m_steps.begin(), m_steps.end(), [step](const Step& s) { return s.id == step; });
    if (found == m_steps.end()) return;
    const auto state = stepState(status);
    if (!state) return;

    // With step 1 running, a report that step 2 runs marks step 1 done; repeating the report for
    // step 2 leaves it running.
    if (*state == StepState::running)
        for (Step& other : m_steps)
            if (other.id != found->id && other.state == StepState::running) other.state = StepState::done;
    found->state = *state;
    if (note && !note->isEmpty()) found->note = *note;
    emit changed();
}

void TaskRun::fail(const QString& message) {
    m_phase = Phase::failed;
    m_finished = task_clock::now();
    m_summary = message;
    emit changed();
}

void TaskRun::handle(const QByteArray& line) {
    auto read = readStreamLine(line);
    if (!read) return;
    m_log.append(read->activity);
    if (read->succeeded) m_succeeded = *read->succeeded;
    if (read->summary) m_summary = read->summary;
    // Drops the oldest lines, before listeners look: 403 entries lose the first 3.
    if (m_log.size() > kLogLimit) m_log.remove(0, m_log.size() - kLogLimit);
    emit changed();
}

void TaskRun::appendLog(const QString& line) {
    m_log.append(line);
    emit changed();
}

}  // namespace pellora
