#pragma once

#include "core/Json.h"
#include "support/ScopedEnv.h"
#include "support/SkipOrFail.h"
#include "support/TestPlatform.h"
#include "tasks/Approvals.h"
#include "tasks/TaskRun.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <optional>

namespace pellora::testing {

// A task run against the stand-in for Claude Code: a Node.js script installed as
// ~/.local/bin/claude in a temporary HOME (with a Desktop), where the executable lookup finds it.
// It starts the real `pellora --mcp-bridge` from its MCP configuration, so its tool calls reach
// the application's tool server through the relay.
class TaskProcessTest : public PlatformTest {
protected:
    void SetUp() override {
        PlatformTest::SetUp();
        m_binary = qEnvironmentVariable("PELLORA_BINARY");
        if (m_binary.isEmpty()) SKIP_OR_FAIL_UNDER_CI() << "PELLORA_BINARY is not set";
        if (QStandardPaths::findExecutable("node").isEmpty()) SKIP_OR_FAIL_UNDER_CI() << "Node.js isn't installed";
        for (const char* system : {"/opt/homebrew/bin/claude", "/usr/local/bin/claude", "/usr/bin/claude"})
            if (QFileInfo::exists(system)) SKIP_OR_FAIL_UNDER_CI() << "a real Claude Code is installed at " << system;

        m_home = m_dir.path() + "/home";
        for (const char* sub : {"Desktop", ".local/bin", "fake-claude"}) QDir(m_home).mkpath(sub);
        m_homeEnv.emplace("HOME", m_home.toUtf8());
        installClaude();
        TaskRun::setOwnExecutable(m_binary);
    }
    void TearDown() override {
        PlatformTest::TearDown();
        TaskRun::setOwnExecutable(std::nullopt);
        m_homeEnv.reset();
    }

    // Installs the stand-in (or the given script) as the user's claude.
    void installClaude(const std::optional<QByteArray>& script = std::nullopt) {
        QByteArray body = script.value_or(QByteArray());
        if (!script) {
            QFile source(QStringLiteral(PELLORA_FAKE_CLAUDE));
            ASSERT_TRUE(source.open(QIODevice::ReadOnly));
            body = source.readAll();
        }
        QFile target(claudePath());
        target.remove();
        ASSERT_TRUE(target.open(QIODevice::WriteOnly));
        target.write(body);
        target.close();
        target.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    QString claudePath() const { return m_home + "/.local/bin/claude"; }

    void writeScenario(const json::Json& steps) {
        QFile f(m_home + "/fake-claude/scenario.json");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray::fromStdString(steps.dump()));
    }
    // What the stand-in saw; an empty object when it never got as far as writing it.
    json::Json record() const {
        QFile f(m_home + "/fake-claude/record.json");
        if (!f.open(QIODevice::ReadOnly)) return json::Json::object();
        return json::parse(f.readAll()).value_or(json::Json::object());
    }

    std::shared_ptr<TaskRun> startRun(const TaskPlan& plan, const QString& request) {
        auto run = TaskRun::create(plan, request);
        run->start();
        return run;
    }
    // Both waits end as soon as their state is reached. Their limits are long: a run starts Node.js
    // and a sanitizer build of the relay, which a busy machine may take tens of seconds to start.
    static constexpr int kWaitMs = 120000;
    // Waits for the run to be launched, then for it to end (the process gone, the run settled).
    static bool waitForEnd(const std::shared_ptr<TaskRun>& run, int timeoutMs = kWaitMs) {
        return waitUntil([&] { return run->phase() != TaskRun::Phase::review && !run->process(); }, timeoutMs);
    }
    // Waits for a question in the notch.
    static const Approvals::Request* waitForRequest(int timeoutMs = kWaitMs) {
        waitUntil([] { return Approvals::shared().current() != nullptr; }, timeoutMs);
        return Approvals::shared().current();
    }

    QString m_binary;
    QString m_home;
    std::optional<ScopedEnv> m_homeEnv;
};

}  // namespace pellora::testing
