/*
 * Finds the claude program, runs it once for a request and turns the outcome into a reply or a
 * LauncherError. run looks the program up anew on every call, sends the user text through
 * child_process::run and hands back what was printed; checkReady takes the path from its caller
 * and asks only about the login. Nothing is kept between calls here: the login shell's answers are
 * remembered in command_line_tool, behind its lock.
 */
#include "assistant/ClaudeCLI.h"

#include "assistant/CommandLineTool.h"
#include "assistant/LauncherError.h"
#include "assistant/Prompt.h"
#include "core/Json.h"
#include "core/Text.h"

#include <QDir>

#include <algorithm>

namespace pellora::ClaudeCLI {

namespace {

// Runs of digits compare as numbers ("2.0.10" after "2.0.9"); everything else by code unit.
int numericCompare(const QString& a, const QString& b) {
    qsizetype i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (a[i].isDigit() && b[j].isDigit()) {
            qsizetype ei = i, ej = j;
            while (ei < a.size() && a[ei].isDigit()) ++ei;
            while (ej < b.size() && b[ej].isDigit()) ++ej;
            // Leading zeros do not make a number larger.
            qsizetype si = i, sj = j;
            while (si + 1 < ei && a[si] == u'0') ++si;
            while (sj + 1 < ej && b[sj] == u'0') ++sj;
            // With leading zeros skipped, the longer run is the larger number, so nothing is
            // converted and no length can overflow: "9" against "10" gives 1 < 2, hence -1.
            if (ei - si != ej - sj) return ei - si < ej - sj ? -1 : 1;
            // At equal length, text order is number order.
            if (const int c = a.mid(si, ei - si).compare(b.mid(sj, ej - sj)); c != 0) return c;
            i = ei;
            j = ej;
            continue;
        }
        if (a[i] != b[j]) return a[i] < b[j] ? -1 : 1;
        ++i;
        ++j;
    }
    // What is left over on one side makes that side larger: "2.0.1" comes after "2.0".
    if (i < a.size()) return 1;
    if (j < b.size()) return -1;
    // Both ended together but may still differ in leading zeros ("1.02" and "1.2"); the plain
    // comparison gives such pairs a fixed order for the sort.
    return a.compare(b);
}

// The newest editor-extension copy of Claude Code that is an executable file.
std::optional<QString> bundledBinary() {
    const QString extensions = QDir::homePath() + QStringLiteral("/.vscode/extensions");
    QStringList names = QDir(extensions).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    names.erase(std::remove_if(names.begin(), names.end(),
                               [](const QString& n) { return !n.startsWith(QLatin1String("anthropic.claude-code-")); }),
                names.end());
    // Newest first, because firstExecutable returns the first candidate that passes; a newer copy
    // without an executable file is passed over for the next older one.
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) { return numericCompare(a, b) > 0; });
    QStringList candidates;
    for (const QString& name : names)
        candidates << extensions + u'/' + name + QStringLiteral("/resources/native-binary/claude");
    return command_line_tool::firstExecutable(candidates);
}

}  // namespace

std::optional<QString> findBinary() {
    const QString home = QDir::homePath();
    // These cost only a file check each, so they come before the login shell, which may have to be
    // started.
    if (auto fixed = command_line_tool::firstExecutable({
            QStringLiteral("/opt/homebrew/bin/claude"),
            QStringLiteral("/usr/local/bin/claude"),
            QStringLiteral("/usr/bin/claude"),
            home + QStringLiteral("/.local/bin/claude"),
            home + QStringLiteral("/.claude/local/claude"),
        }))
        return fixed;
    if (auto answer = command_line_tool::loginShellAnswer(QStringLiteral("claude"))) return answer;
    return bundledBinary();
}

QString run(const QString& model, const QString& user) {
    const auto path = findBinary();
    if (!path) throw LauncherError::setup(QStringLiteral("Claude Code CLI not found"));
    // The user text goes on standard input: with many notes it is longer than the kernel takes in
    // one argument (128 KiB).
    const QStringList arguments{
        QStringLiteral("-p"),
        QStringLiteral("--model"),
        model,
        QStringLiteral("--output-format"),
        QStringLiteral("text"),
        QStringLiteral("--system-prompt"),
        Prompt::system(),
        QStringLiteral("--tools"),
        QString(),
        QStringLiteral("--strict-mcp-config"),
        QStringLiteral("--disable-slash-commands"),
        QStringLiteral("--no-session-persistence"),
    };
    // launch sets no time limit, so this waits for as long as the tool runs.
    const auto finished = child_process::run(command_line_tool::launch(*path, arguments, user.toUtf8()));
    const QString output = text::utf8OrEmpty(finished.standardOutput);
    // Unchanged: the reply parser finds the JSON inside.
    if (finished.status == 0 && !output.isEmpty()) return output;
    const QString errors = text::utf8OrEmpty(finished.standardError);
    // Standard error explains a failure best; standard output stands in when that is empty, as it
    // also does for a run that exits with 0 but prints nothing to standard error.
    throw LauncherError::setup(QStringLiteral("claude failed: ") +
                               text::firstCharacters(errors.isEmpty() ? output : errors, 500));
}

command_line_tool::Readiness checkReady(const QString& path, std::chrono::milliseconds limit) {
    // Whether the tool is ready comes from the exit status alone; the JSON below changes only the
    // words shown. After a timeout or a failed start the output is empty, so the message askReady
    // gave stays.
    auto answer = command_line_tool::askReady(path, {QStringLiteral("auth"), QStringLiteral("status")}, limit);
    // It answers in JSON; the last line of that ("}") says nothing to the user.
    if (const auto status = json::parse(answer.output.toUtf8()); status && status->is_object()) {
        const auto* loggedIn = json::member(*status, "loggedIn");
        if (loggedIn && loggedIn->is_boolean())
            answer.said = loggedIn->get<bool>() ? QStringLiteral("Logged in.") : QStringLiteral("Not logged in.");
    }
    return answer;
}

}  // namespace pellora::ClaudeCLI
