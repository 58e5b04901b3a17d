#include "assistant/ToolAdvice.h"

#include "assistant/CommandLineTool.h"

#include <QRegularExpression>

namespace pellora::tool_advice {

namespace {

const QString kClaudeFailed = QStringLiteral("claude failed: ");
const QString kCodexFailed = QStringLiteral("codex failed: ");

// Words the tools use when their login is missing or has run out.
bool aboutSigningIn(const QString& said) {
    static const QRegularExpression words(
        QStringLiteral("log ?in|logged|sign ?in|signed|auth|credential|api key|expired|401|403"),
        QRegularExpression::CaseInsensitiveOption);
    return words.match(said).hasMatch();
}

QString command(Provider tool) { return tool == Provider::claude ? QStringLiteral("claude") : QStringLiteral("codex"); }

}  // namespace

std::optional<Failure> read(const QString& detail) {
    const QString notFound = QStringLiteral("not found");
    if (detail == QLatin1String("Claude Code CLI not found")) return Failure{Provider::claude, notFound};
    if (detail == QLatin1String("Codex CLI not found")) return Failure{Provider::codex, notFound};
    for (const auto& [prefix, tool] :
         {std::pair{kClaudeFailed, Provider::claude}, std::pair{kCodexFailed, Provider::codex}}) {
        if (!detail.startsWith(prefix)) continue;
        const QString said = command_line_tool::lastLine(detail.mid(prefix.size()));
        return Failure{tool, said.isEmpty() ? QStringLiteral("It stopped without saying why.") : said};
    }
    return std::nullopt;
}

QString fix(Provider tool, const QString& said) {
    const bool claude = tool == Provider::claude;
    if (said == QLatin1String("not found"))
        return claude ? QStringLiteral("Install it in a terminal, run `claude` and log in.")
                      : QStringLiteral("Install it in a terminal, run `codex` and sign in with ChatGPT.");
    if (aboutSigningIn(said))
        return claude ? QStringLiteral("Log in: run `claude` in a terminal and type /login, then press Check again.")
                      : QStringLiteral("Sign in: run `codex login` in a terminal, then press Check again.");
    return QStringLiteral("Run `%1` in a terminal to see what it needs, then press Check again.").arg(command(tool));
}

}  // namespace pellora::tool_advice
