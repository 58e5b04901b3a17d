#include "assistant/CommandLineTool.h"

#include "core/Text.h"
#include "platform/SystemError.h"

#include <QFile>

namespace pellora::command_line_tool {

std::optional<QString> firstExecutable(const QStringList& candidates) {
    for (const QString& path : candidates)
        if (child_process::isExecutableFile(QFile::encodeName(path))) return path;
    return std::nullopt;
}

std::optional<QString> loginShellAnswer(const QString& name) {
    // A login shell, so that the user's profile sets up PATH.
    const auto answer = child_process::askLoginShell("command -v " + name.toUtf8(), loginShellLimit);
    if (!answer) return std::nullopt;
    const QByteArray path = answer->trimmed();
    // One path, in UTF-8 as the tools' paths are passed on.
    const QString text = text::utf8OrEmpty(path);
    if (text.isEmpty() || path.contains('\n') || !child_process::isExecutableFile(path)) return std::nullopt;
    return text;
}

Readiness askReady(const QString& path, const QStringList& arguments, std::chrono::milliseconds limit) {
    child_process::Launch l = launch(path, arguments);
    l.limit = limit;
    try {
        const auto finished = child_process::run(l);
        if (finished.timedOut)
            return {false, QStringLiteral("It didn't answer within %1 s.").arg(limit.count() / 1000.0), {}};
        const QString output = text::utf8OrEmpty(finished.standardOutput);
        const QString errors = lastLine(text::utf8OrEmpty(finished.standardError));
        return {finished.status == 0, errors.isEmpty() ? lastLine(output) : errors, output};
    } catch (const platform::SystemError& e) {
        return {false, e.description(), {}};
    }
}

QString lastLine(const QString& text) {
    const QStringList lines = text.split(u'\n');
    for (auto line = lines.rbegin(); line != lines.rend(); ++line) {
        const QString t = text::trimmed(*line);
        if (!t.isEmpty()) return t;
    }
    return {};
}

child_process::Launch launch(const QString& path, const QStringList& arguments, const std::optional<QByteArray>& input) {
    child_process::Launch l;
    l.program = QFile::encodeName(path);
    for (const QString& a : arguments) l.arguments.push_back(a.toUtf8());
    l.environment = child_process::environmentWithPath(child_process::toolFallbackPath);
    l.workingFolder = child_process::temporaryFolder();
    l.input = input;
    return l;
}

}  // namespace pellora::command_line_tool
