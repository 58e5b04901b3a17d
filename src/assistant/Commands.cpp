#include "assistant/Commands.h"

#include "core/Settings.h"

#include <QRegularExpression>

#include <vector>

namespace pellora {

namespace {

const std::vector<QRegularExpression>& compiledPatterns() {
    // Unicode properties make \s, \d and \b behave as in the ICU syntax the patterns are written in.
    static const std::vector<QRegularExpression> patterns = [] {
        std::vector<QRegularExpression> out;
        for (const QString& p : riskPatterns())
            out.emplace_back(p, QRegularExpression::CaseInsensitiveOption |
                                    QRegularExpression::UseUnicodePropertiesOption);
        return out;
    }();
    return patterns;
}

}  // namespace

const QStringList& riskPatterns() {
    static const QStringList patterns{
        QStringLiteral(R"((^|[\s;&|(`$])(sudo|su|pkexec|rm|rmdir|srm|shred|dd|mkfs\S*|fdisk|diskutil|kill|killall|pkill|shutdown|reboot|halt|launchctl|chmod|chown|chflags|mv|truncate|crontab|scutil|tmutil|csrutil|spctl|security|systemsetup|dscl|passwd|find\s.*-delete)(\s|$))"),
        QStringLiteral(R"(defaults\s+(delete|write)|pmset\s+-[abcu]\b|networksetup\s+-set)"),
        QStringLiteral(R"(git\s+(push|reset|clean|checkout\s+--))"),
        QStringLiteral(R"((curl|wget)\b.*\|\s*(sudo\s+)?(sh|bash|zsh|python\d?)\b)"),
        QStringLiteral(R"((^|[^0-9&>])>(?!\s*/dev/null))"),
        QStringLiteral(R"(administrator privileges|empty( the)? trash|shut ?down|restart|log ?out|\bdelete\b)"),
    };
    return patterns;
}

bool matchesRiskPattern(const QString& commandLine) {
    for (const QRegularExpression& re : compiledPatterns())
        if (re.match(commandLine).hasMatch()) return true;
    return false;
}

std::optional<CommandPolicy> storedCommandPolicy() {
    const auto raw = platform::stringValue(Settings::shared().d(), QStringLiteral("commandPolicy"));
    return commandPolicyFromRaw(raw.value_or(QString()));
}

}  // namespace pellora
