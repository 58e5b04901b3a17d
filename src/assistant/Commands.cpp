#include "assistant/Commands.h"

#include "core/Settings.h"
#include "platform/Platform.h"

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
        // The Mac's tools, each followed by its Linux kin: systemctl and loginctl beside launchctl,
        // the *ctl setters beside systemsetup and scutil, the user tools beside dscl, chattr beside
        // chflags, the disk tools beside diskutil, package removal, secret-tool beside security,
        // and the firewalls. Read-only verbs (status, list, lock-session) stay harmless.
        QStringLiteral(R"((^|[\s;&|(`$])(sudo|su|pkexec|rm|rmdir|srm|shred|dd|mkfs\S*|fdisk|diskutil|kill|killall|pkill|shutdown|reboot|halt|launchctl|chmod|chown|chflags|mv|truncate|crontab|scutil|tmutil|csrutil|spctl|security|systemsetup|dscl|passwd|find\s.*-delete)"
                       R"(|systemctl(\s+-\S+)*\s+(start|stop|restart|try-restart|reload\S*|enable|disable|mask|unmask|kill|isolate|set-\S+|edit|revert|preset\S*|daemon-reload|poweroff|reboot|halt|suspend|hibernate|hybrid-sleep|suspend-then-hibernate|kexec|rescue|emergency|default))"
                       R"(|loginctl(\s+-\S+)*\s+(terminate-\S+|kill-\S+|enable-linger|disable-linger|attach|flush-devices|poweroff|reboot|suspend|hibernate))"
                       R"(|(hostnamectl|timedatectl|localectl)(\s+-\S+)*\s+(set-\S+|hostname\s+\S+))"
                       R"(|useradd|usermod|userdel|groupadd|groupmod|groupdel|chpasswd|chattr|wipefs|parted|mkswap|swapoff)"
                       R"(|(apt|apt-get|aptitude)(\s+-\S+)*\s+(remove|purge|autoremove)|dpkg(\s+\S+)*?\s+(-[rP]|--remove|--purge))"
                       R"(|snap(\s+-\S+)*\s+remove|flatpak(\s+-\S+)*\s+(uninstall|remove)|secret-tool\s+clear|ufw|iptables|ip6tables|nft)(\s|$))"),
        // Beside defaults, pmset and networksetup: the desktop's settings stores, power profiles,
        // NetworkManager, radios and interfaces.
        QStringLiteral(R"(defaults\s+(delete|write)|pmset\s+-[abcu]\b|networksetup\s+-set)"
                       R"(|gsettings\s+(set|reset\S*)\b|dconf\s+(write|reset|load)\b|kwriteconfig[56]?\b|xfconf-query\s.*\s(-s|--set|-r|--reset|-n|--create)(\s|$))"
                       R"(|nmcli\b.*\s(on|off|up|down|connect|disconnect|add|modify|edit|delete|reapply|set|import|hotspot|load|reload)(\s|$))"
                       R"(|rfkill\s+(un)?block\b|powerprofilesctl\s+set\b|\bip(\s+-\S+)*\s+(link|addr|address|route)\s+(set|del|delete|add|flush|change|replace)\b)"),
        QStringLiteral(R"(git\s+(push|reset|clean|checkout\s+--))"),
        QStringLiteral(R"((curl|wget)\b.*\|\s*(sudo\s+)?(sh|bash|zsh|python\d?)\b)"),
        QStringLiteral(R"((^|[^0-9&>])>(?!\s*/dev/null))"),
        QStringLiteral(R"(administrator privileges|empty( the)? trash|shut ?down|restart|log ?out|\bdelete\b)"
                       R"(|gio\s+trash\s+--empty|trash-empty)"),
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

QString terminalMissing() {
    const auto& terminal = platform::services().terminal;
    if (!terminal) return QStringLiteral("Terminal shortcuts need a terminal, and none is available here.");
    return terminal->unavailableReason();
}

}  // namespace pellora
