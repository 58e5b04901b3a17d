/*
 * Queues yes/no questions first in, first out, and hands each answer to the callback that came
 * with its question. ask() appends, answer() takes the head, and declineAll() and close() both
 * work through answer(false). askAndWait() makes the callback a blocking call, using a nested
 * event loop on the main thread and a promise elsewhere. The queue has no lock.
 */
#include "tasks/Approvals.h"

#include "core/MainThread.h"
#include "core/Text.h"
#include "platform/Platform.h"
#include "tasks/TaskClock.h"
#include "tasks/TaskRun.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>

#include <future>
#include <memory>

namespace pellora {

namespace {

Approvals*& slot() {
    static Approvals* s = nullptr;
    return s;
}

std::optional<QString> trimmedOrNone(const std::optional<QString>& value) {
    if (!value) return std::nullopt;
    QString t = text::trimmed(*value);
    if (t.isEmpty()) return std::nullopt;
    return t;
}

}  // namespace

Approvals::Approvals() : m_lastAllowed(distantPast()) {
    // The queue is the main thread's, whichever thread first asked for it.
    if (auto* app = QCoreApplication::instance(); app && thread() != app->thread()) moveToThread(app->thread());
}

Approvals::~Approvals() = default;

Approvals& Approvals::shared() {
    auto& s = slot();
    if (!s) s = new Approvals();
    return *s;
}

void Approvals::resetShared() {
    auto& s = slot();
    if (!s) return;
    // Cleared before declining, so the shell's hooks stay silent while the pending replies still
    // run.
    s->onShow = nullptr;
    s->onEmpty = nullptr;
    s->declineAll();
    delete s;
    s = nullptr;
}

QDateTime Approvals::distantPast() {
    static const QDateTime past(QDate(1, 1, 1), QTime(0, 0), Qt::UTC);
    return past;
}

void Approvals::ask(const QString& question, const QString& detail, const std::optional<QString>& app,
                    const std::optional<QString>& recipient, const std::optional<QString>& message,
                    const QString& allow, std::function<void(bool)> reply) {
    // Once closed, the reply runs before ask() returns.
    if (m_closed) {
        if (reply) reply(false);
        return;
    }
    Request request;
    request.id = QUuid::createUuid();
    const auto run = TaskRun::current();
    request.context = run ? run->title() : QStringLiteral("Task");
    request.question = question;
    request.detail = text::trimmed(detail);
    request.app = trimmedOrNone(app);
    request.recipient = trimmedOrNone(recipient);
    request.message = trimmedOrNone(message);
    request.allow = allow;
    request.reply = std::move(reply);
    m_queue.push_back(std::move(request));
    emit queueChanged();

    // A size of one means nothing was waiting; later requests join without sound or onShow.
    if (m_queue.size() == 1) {
        if (const auto& sounds = platform::services().sounds) sounds->play(QStringLiteral("Glass"));
        if (onShow) onShow();
    }
}

bool Approvals::askAndWait(const QString& question, const QString& detail, const std::optional<QString>& app,
                           const std::optional<QString>& recipient, const std::optional<QString>& message,
                           const QString& allow) {
    if (main_thread::isCurrent()) {
        std::optional<bool> answer;
        QEventLoop loop;
        shared().ask(question, detail, app, recipient, message, allow, [&](bool allowed) {
            answer = allowed;
            loop.quit();
        });
        // A closed queue has answered already, and a quit() before exec() has no effect, so
        // entering the loop then would wait forever.
        if (!answer) loop.exec();
        return *answer;
    }

    // Shared because std::function needs a copyable callable and a promise can only be moved.
    auto promise = std::make_shared<std::promise<bool>>();
    auto answer = promise->get_future();
    main_thread::post([=] {
        shared().ask(question, detail, app, recipient, message, allow,
                     [promise](bool allowed) { promise->set_value(allowed); });
    });
    return answer.get();
}

void Approvals::answer(bool allowed) {
    if (m_queue.empty()) return;
    // Taken out before the reply runs, so a reply that calls ask() finds the queue without it.
    Request head = std::move(m_queue.front());
    m_queue.pop_front();
    if (allowed) m_lastAllowed = task_clock::now();
    emit queueChanged();
    if (head.reply) head.reply(allowed);
    // Tested after the reply, which may have queued a new request.
    if (m_queue.empty() && onEmpty) onEmpty();
}

void Approvals::declineAll() {
    while (!m_queue.empty()) answer(false);
}

void Approvals::close() {
    // Set first, so a reply that asks again is refused at once instead of refilling the queue
    // being drained.
    m_closed = true;
    declineAll();
}

}  // namespace pellora
