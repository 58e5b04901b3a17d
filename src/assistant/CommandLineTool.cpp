#include "assistant/CommandLineTool.h"

#include "core/Text.h"
#include "platform/SystemError.h"

#include <QDir>
#include <QFile>

#include <map>
#include <mutex>

#include <sys/stat.h>

namespace pellora::command_line_tool {

std::optional<QString> firstExecutable(const QStringList& candidates) {
    for (const QString& path : candidates)
        if (child_process::isExecutableFile(QFile::encodeName(path))) return path;
    return std::nullopt;
}

namespace {

// The tools the login shell is asked about, all at once.
const QStringList kTools{QStringLiteral("claude"), QStringLiteral("codex")};

// What the login shell said, and the login setup it said it under.
struct Answers {
    QByteArray setup;
    QStringList asked;
    QByteArrayList path;  // the folders of the PATH it had
    std::map<QString, QString> found;
};

// The answers kept for the whole process, and the lock that lets one look-up run at a time.
struct Kept {
    std::mutex mutex;
    std::optional<Answers> answers;
};
Kept& kept() {
    static Kept k;
    return k;
}

// What the shell's answers depend on: the shell, the variables it starts from, and the login files
// it reads (with those they most often read in turn), each by identity, size and times.
QByteArray loginSetup() {
    QByteArray setup = child_process::loginShell();
    for (const char* name : {"HOME", "PATH", "ZDOTDIR", "XDG_CONFIG_HOME"}) setup += '\0' + qgetenv(name);
    const QByteArray home = QFile::encodeName(QDir::homePath());
    const QByteArray zsh = qEnvironmentVariableIsEmpty("ZDOTDIR") ? home : qgetenv("ZDOTDIR");
    const QByteArray config =
        qEnvironmentVariableIsEmpty("XDG_CONFIG_HOME") ? home + "/.config" : qgetenv("XDG_CONFIG_HOME");
    const QByteArrayList files{home + "/.profile", home + "/.bash_profile", home + "/.bash_login", home + "/.bashrc",
                               zsh + "/.zshenv", zsh + "/.zprofile", zsh + "/.zlogin", zsh + "/.zshrc",
                               config + "/fish/config.fish", config + "/fish/conf.d", "/etc/profile", "/etc/profile.d",
                               "/etc/bash.bashrc", "/etc/zsh/zshenv", "/etc/zsh/zprofile", "/etc/zsh/zlogin",
                               "/etc/fish/config.fish", "/etc/fish/conf.d"};
    for (const QByteArray& file : files) {
        struct stat st {};
        setup += '\0' + file;
        if (::stat(file.constData(), &st) != 0) continue;
        for (const qint64 n : {qint64(st.st_dev), qint64(st.st_ino), qint64(st.st_size), qint64(st.st_mtim.tv_sec),
                               qint64(st.st_mtim.tv_nsec), qint64(st.st_ctim.tv_sec), qint64(st.st_ctim.tv_nsec)})
            setup += ' ' + QByteArray::number(n);
    }
    return setup;
}

// One absolute path to an executable file, in UTF-8 as the tools' paths are passed on.
std::optional<QString> executablePath(const QByteArray& answer) {
    const QByteArray path = answer.trimmed();
    const QString text = text::utf8OrEmpty(path);
    if (text.isEmpty() || path.contains('\n') || !child_process::isExecutableFile(path)) return std::nullopt;
    return text;
}

// Asks the login shell (a login shell, so that the user's profile sets up PATH) for its PATH and
// where each tool is; no answer at all counts as none found.
Answers ask(const QByteArray& setup, const QStringList& tools) {
    Answers answers{setup, tools, {}, {}};
    // A line of its own between the answers: "command -v" prints nothing for a tool it doesn't find.
    const QByteArray next = child_process::newFrameMarker();
    QByteArray query = "printf '%s\\n' \"$PATH\"";
    for (const QString& tool : tools) query += "; printf '%s\\n' " + next + "; command -v " + tool.toUtf8();
    const auto said = child_process::askLoginShell(query, loginShellLimit);
    if (!said) return answers;
    QByteArrayList parts;
    for (qsizetype from = 0;;) {
        const qsizetype at = said->indexOf(next, from);
        parts << said->mid(from, at < 0 ? -1 : at - from);
        if (at < 0) break;
        from = at + next.size();
    }
    if (parts.size() != tools.size() + 1) return answers;
    for (const QByteArray& folder : parts.first().trimmed().split(':'))
        if (folder.startsWith('/')) answers.path << folder;
    for (qsizetype i = 0; i < tools.size(); ++i)
        if (const auto path = executablePath(parts[i + 1])) answers.found[tools[i]] = *path;
    return answers;
}

}  // namespace

std::optional<QString> loginShellAnswer(const QString& name) {
    const std::lock_guard lock(kept().mutex);
    auto& answers = kept().answers;
    const QByteArray setup = loginSetup();
    if (answers && answers->setup == setup && answers->asked.contains(name)) {
        const auto found = answers->found.find(name);
        if (found != answers->found.end() && child_process::isExecutableFile(QFile::encodeName(found->second)))
            return found->second;
        if (found == answers->found.end()) {
            // Installed since, in a folder of the login PATH: no need to ask again.
            for (const QByteArray& folder : answers->path)
                if (const auto path = executablePath(folder + '/' + QFile::encodeName(name))) {
                    answers->found[name] = *path;
                    return path;
                }
            return std::nullopt;
        }
    }
    answers = ask(setup, kTools.contains(name) ? kTools : kTools + QStringList{name});
    const auto found = answers->found.find(name);
    return found == answers->found.end() ? std::nullopt : std::optional(found->second);
}

void forgetLoginShellAnswers() {
    const std::lock_guard lock(kept().mutex);
    kept().answers.reset();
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
