/*
 * Finds the codex program, runs it once for a request and turns the outcome into a reply or a
 * LauncherError. run looks the program up on every call and sends both prompts as one text on
 * standard input, while checkReady works on a path its caller already has.
 */
#include "assistant/CodexCLI.h"

#include "assistant/CommandLineTool.h"
#include "assistant/LauncherError.h"
#include "assistant/Prompt.h"
#include "core/Text.h"

#include <QDir>

namespace pellora::CodexCLI {

std::optional<QString> findBinary() {
    if (auto fixed = command_line_tool::firstExecutable({
            QStringLiteral("/opt/homebrew/bin/codex"),
            QStringLiteral("/usr/local/bin/codex"),
            QStringLiteral("/usr/bin/codex"),
            QDir::homePath() + QStringLiteral("/.local/bin/codex"),
            QStringLiteral("/Applications/ChatGPT.app/Contents/Resources/codex-cli/CodexCLI.app/Contents/MacOS/codex"),
        }))
        return fixed;
    // Reached only when no fixed place has an executable file; there is no further fallback, so
    // nullopt from here means not found.
    return command_line_tool::loginShellAnswer(QStringLiteral("codex"));
}

QString run(const QString& model, const QString& user) {
    const auto path = findBinary();
    if (!path) throw LauncherError::setup(QStringLiteral("Codex CLI not found"));
    // The closing "-" makes codex read the prompt from standard input, so it must stay in step
    // with the input given to launch.
    const QStringList arguments{
        QStringLiteral("exec"),
        QStringLiteral("--model"),
        model,
        QStringLiteral("-c"),
        QStringLiteral("model_reasoning_effort=\"low\""),
        QStringLiteral("--sandbox"),
        QStringLiteral("read-only"),
        QStringLiteral("--ephemeral"),
        QStringLiteral("--skip-git-repo-check"),
        QStringLiteral("--ignore-user-config"),
        QStringLiteral("--ignore-rules"),
        QStringLiteral("--color"),
        QStringLiteral("never"),
        QStringLiteral("-"),
    };
    const QByteArray input = (Prompt::system() + QStringLiteral("\n\n") + user).toUtf8();
    const auto finished = child_process::run(command_line_tool::launch(*path, arguments, input));
    const QString output = text::trimmed(text::utf8OrEmpty(finished.standardOutput));
    if (finished.status == 0 && !output.isEmpty()) return output;
    const QString errors = text::utf8OrEmpty(finished.standardError);
    // The end of the text is kept here, so with more than 500 characters the earliest ones are
    // dropped.
    throw LauncherError::setup(QStringLiteral("codex failed: ") +
                               text::lastCharacters(errors.isEmpty() ? output : errors, 500));
}

command_line_tool::Readiness checkReady(const QString& path, std::chrono::milliseconds limit) {
    // The last non-empty line of standard error, else of standard output, is passed on as it
    // stands.
    return command_line_tool::askReady(path, {QStringLiteral("login"), QStringLiteral("status")}, limit);
}

}  // namespace pellora::CodexCLI
