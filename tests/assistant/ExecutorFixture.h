/*
 * Runs lists of actions through the executor with fakes for the workspace, dialogs and terminal,
 * and turns the outcome or a known error into text that a test can compare. SetUp installs the
 * fakes and points HOME into a temporary folder before anything runs. A test then builds actions
 * with the static helpers, passes them to run() or summary(), and can inspect the fakes
 * afterwards.
 */
#pragma once

#include "assistant/Executor.h"

#include "assistant/LauncherError.h"
#include "assistant/PersonalContext.h"
#include "fakes/FakeDialogs.h"
#include "fakes/FakeTerminal.h"
#include "fakes/FakeWorkspace.h"
#include "platform/SystemError.h"
#include "support/ScopedEnv.h"
#include "support/TestPlatform.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <memory>

namespace pellora::fakes {
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// FakeWorkspace. The bar keeps arguments with spaces apart: "-a" and "My App" print as [-a|My
// App].
inline void PrintTo(const FakeWorkspace::Call& c, std::ostream* os) {
    *os << c.program.toStdString() << " [" << c.arguments.join("|").toStdString() << "]";
}
}  // namespace pellora::fakes

namespace pellora::testing {

// The executor over a recording workspace, dialogs and terminal, in a temporary home folder.
class ExecutorTest : public PlatformTest {
protected:
    using Call = fakes::FakeWorkspace::Call;

    void SetUp() override {
        PlatformTest::SetUp();
        m_homePath = m_dir.filePath("home");
        QDir().mkpath(m_homePath + "/Desktop");
        m_home = std::make_unique<ScopedEnv>("HOME", m_homePath.toUtf8());
        m_workspace = std::make_shared<fakes::FakeWorkspace>();
        m_dialogs = std::make_shared<fakes::FakeDialogs>();
        m_terminal = std::make_shared<fakes::FakeTerminal>();
        auto services = platform::services();
        services.workspace = m_workspace;
        services.dialogs = m_dialogs;
        services.terminal = m_terminal;
        platform::install(services);
    }
    // The base class is torn down while HOME still points into the temporary folder; only then is
    // the override dropped.
    void TearDown() override {
        PlatformTest::TearDown();
        m_home.reset();
    }

    // "Opened …" / "Done: …" and the output, or "error: " and the error's text.
    struct Result {
        QString summary;
        QString output;
    };
    // Waits for the future first, then lets result() throw what the run failed with. The two
    // prefixes tell a LauncherError from a SystemError, and output is empty for both. Other
    // exceptions pass through and fail the test.
    Result run(const std::vector<Action>& actions) {
        auto future = Executor::run(actions);
        EXPECT_TRUE(waitUntil([&] { return future.isFinished(); }, 40000));
        try {
            const Executor::Outcome o = future.result();
            return {o.summary, o.output};
        } catch (const LauncherError& e) {
            return {"error: " + e.errorDescription(), {}};
        } catch (const platform::SystemError& e) {
            return {"system error: " + e.description(), {}};
        }
    }
    QString summary(const std::vector<Action>& actions) { return run(actions).summary; }

    // Opening a file doesn't create its folder, so that is made first. Truncating lets a test call
    // this again with shorter text.
    void writeContext(const QByteArray& json) {
        QDir().mkpath(QFileInfo(ContextStore::url()).path());
        QFile f(ContextStore::url());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(json);
    }
    // Takes raw text instead of a CommandPolicy, so a test can also store a name that is no
    // policy.
    void setPolicy(const char* raw) { m_defaults->set("commandPolicy", QString::fromLatin1(raw)); }

    static Action make(Action::Kind kind) {
        Action a;
        a.type = kind;
        return a;
    }
    // The address is optional too, so a test can build an action that lacks one.
    static Action url(const std::optional<QString>& address, const std::optional<QString>& app = std::nullopt) {
        Action a = make(Action::Kind::openURL);
        a.url = address;
        a.app = app;
        return a;
    }
    static Action app(const QString& name) {
        Action a = make(Action::Kind::openApp);
        a.app = name;
        return a;
    }
    // Left out, risky stays unset, which is not the same as false.
    static Action command(const QString& line, std::optional<bool> risky = std::nullopt) {
        Action a = make(Action::Kind::runCommand);
        a.command = line;
        a.risky = risky;
        return a;
    }

    QString m_homePath;
    // A pointer, so the override can begin after the base SetUp and end at a chosen point in
    // TearDown.
    std::unique_ptr<ScopedEnv> m_home;
    std::shared_ptr<fakes::FakeWorkspace> m_workspace;
    std::shared_ptr<fakes::FakeDialogs> m_dialogs;
    std::shared_ptr<fakes::FakeTerminal> m_terminal;
};

// Inline, so that several test files can include this header without duplicate definitions.
inline QString open() { return QStringLiteral("/usr/bin/open"); }
inline QString osascript() { return QStringLiteral("/usr/bin/osascript"); }

}  // namespace pellora::testing
