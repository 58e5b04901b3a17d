#pragma once

// File conversion: the kind of a file and the formats it can become, the outside tools, and the
// converters and file actions that write new files beside their sources. Every operation lives in
// the FileConverter namespace; files are named by their absolute paths.
//
// How to call it. An operation that waits for an outside tool returns a QFuture that is already
// running on the conversion threads (threads()). The future ends with the operation's result or
// with what it threw, rethrown unchanged by result(): a Failure carrying one sentence for the user,
// or an error of the system passed on as it came (platform::SystemError when a tool can't be
// started or a file or folder can't be made). Take it with .then(context, …) to come back on a
// QObject's thread, or with result() on a thread that may wait. Such an operation also has a
// blocking twin of the same name in FileConverter::sync, for code that already runs on a
// conversion thread (a converter calling another); the main thread never calls those.
// Operations that only use in-process libraries (routing, the PDF and image actions) are plain
// blocking functions; the main thread runs them through background().
//
// Outputs. A result is written beside its source under a name nobody uses yet; the name is taken
// (created exclusively) the moment it is chosen, so conversions running at once never share one,
// and a failed operation removes what it created and nothing else (OutputNames.h).

#include "convert/Engine.h"

#include <QFuture>
#include <QPromise>
#include <QString>
#include <QThreadPool>

#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>

namespace pellora::FileConverter {

// The subsystem's own error: one complete sentence for the user.
class Failure : public std::exception {
public:
    explicit Failure(QString sentence) : m_text(std::move(sentence)), m_what(m_text.toStdString()) {}

    const QString& errorDescription() const { return m_text; }
    const char* what() const noexcept override { return m_what.c_str(); }

private:
    QString m_text;
    std::string m_what;
};

// One target format offered for a file: the route, the extension written, the name shown, and the
// tool to install when none of the route's tools is present. Made only by the routing.
struct Format {
    QString id;
    QString ext;
    QString label;
    std::optional<Engine> missing;

    bool operator==(const Format&) const = default;
};
size_t qHash(const Format& format, size_t seed = 0);

// The kind of a source file, decided by its extension.
enum class Kind {
    image,
    vector,
    postscript,
    pdf,
    document,
    markdown,
    spreadsheet,
    presentation,
    data,
    ebook,
    video,
    audio,
    subtitle,
    archive,
    model,
    other
};

// The threads conversions run on; tools are waited for there.
QThreadPool& threads();

// Runs `work` on the conversion threads. The future holds what it returned, or what it threw.
template <typename Work>
QFuture<std::invoke_result_t<Work>> background(Work work) {
    using T = std::invoke_result_t<Work>;
    auto promise = std::make_shared<QPromise<T>>();
    QFuture<T> future = promise->future();
    promise->start();
    threads().start([promise, work = std::move(work)]() mutable {
        try {
            if constexpr (std::is_void_v<T>) {
                work();
            } else {
                promise->addResult(work());
            }
        } catch (...) {
            promise->setException(std::current_exception());
        }
        promise->finish();
    });
    return future;
}

}  // namespace pellora::FileConverter
