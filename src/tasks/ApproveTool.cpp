// The approve tool: Claude Code asks it before using one of its own tools that the task run did not
// allow in advance. Shell commands are judged by the user's command policy and the risk patterns;
// everything else goes ahead as requested.
#include "tasks/TaskTools.h"

#include "assistant/Commands.h"
#include "core/Text.h"
#include "tasks/Approvals.h"

#include <QRegularExpression>

namespace pellora::task_tools {

using json::Json;

namespace {

const QString kPolicyOff = QStringLiteral("Running commands is turned off in Pellora's Preferences.");
const QString kDeclined =
    QStringLiteral("The user declined this command. Don't run it; carry on without it or finish.");

// Commands that send messages slip past the shell patterns. A sender counts where the shell runs it
// as a command (at the start, after a separator, inside $( ) or backquotes, after env assignments
// and wrappers such as env or nohup, or as the script of "sh -c"), never where it is only a word
// (grep mail, echo sendmail). The Mac's script form, "osascript … send", stays among them.
bool sendsMessages(const QString& command) {
    static const QString start = QStringLiteral(
        R"((?:^|[;&|\n(`]|\$\(|\b(?:ba|z|da|k)?sh\s+(?:-\w+\s+)*-\w*c\s+['"]?)\s*)"
        R"((?:\w+=\S*\s+)*(?:(?:env|nohup|exec|command|time|nice|xargs|stdbuf|timeout)(?:\s+(?:-\S+|\d\S*))*\s+(?:\w+=\S*\s+)*)*)"
        R"((?:\S*/)?)");
    static const QString end = QStringLiteral(R"((?=$|[\s;&|)`'"]))");
    static const QRegularExpression pattern(
        QStringLiteral(R"(osascript[\s\S]*\bsend\b)") + u'|' + start +
            QStringLiteral(R"((?:(?:mail|mailx|s-nail|mutt|neomutt|sendmail|msmtp|swaks)%1)"
                           R"(|signal-cli\b[^;&|\n]*\ssend%1)"
                           R"(|kdeconnect-cli\b[^;&|\n]*\s--(?:share|share-text|ping-msg|send-sms)\b))")
                .arg(end),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    return pattern.match(command).hasMatch();
}

// An answer as Claude Code reads it; a text that can't be written out (invalid UTF-8 in the input)
// is refused rather than passed on half-made.
QString answer(const Json& object) {
    try {
        return json::qs(object.dump());
    } catch (const Json::exception&) {
        return QStringLiteral(R"({"behavior":"deny","message":"internal error"})");
    }
}

QString deny(const QString& message) { return answer(Json{{"behavior", "deny"}, {"message", json::str(message)}}); }

}  // namespace

QString permission(const QString& tool, const Json& input) {
    const QString allow = answer(Json{{"behavior", "allow"}, {"updatedInput", input}});
    if (tool != QLatin1String("Bash")) return allow;
    auto command = input.find("command");
    if (command == input.end() || !command->is_string()) return allow;
    const QString line = json::qs(command->get<std::string>());

    // Under trust the approve tool still asks for matching commands; only "ask" asks for all.
    const auto policy = storedCommandPolicy().value_or(CommandPolicy::risky);
    if (policy == CommandPolicy::off) return deny(kPolicyOff);
    if (policy != CommandPolicy::ask && !matchesRiskPattern(line) && !sendsMessages(line)) return allow;

    const bool allowed = Approvals::askAndWait(QStringLiteral("Run this command?"), text::trimmed(line),
                                               QStringLiteral("Terminal"), std::nullopt, std::nullopt,
                                               QStringLiteral("Run"));
    return allowed ? allow : deny(kDeclined);
}

}  // namespace pellora::task_tools
