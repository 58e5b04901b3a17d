// The relay and the tool server as a real MCP host sees them: the official TypeScript SDK client
// starts `pellora --mcp-bridge` as its stdio server and goes through initialize, tools/list, a
// tools/call and a ping.
#include "ServerFixture.h"

#include "core/Updates.h"
#include "support/SkipOrFail.h"

#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <mutex>

namespace pellora {
namespace {

using json::Json;

class MCPSdkInteropTest : public testing::ServerTest {};

TEST_F(MCPSdkInteropTest, TheSdkClientTalksToPelloraThroughTheRelay) {
    const QString binary = qEnvironmentVariable("PELLORA_BINARY");
    if (binary.isEmpty()) SKIP_OR_FAIL_UNDER_CI() << "PELLORA_BINARY is not set";
    const QString clientDir = QStringLiteral(PELLORA_MCP_CLIENT_DIR);
    if (!QFileInfo::exists(clientDir + "/node_modules/@modelcontextprotocol/sdk/package.json"))
        SKIP_OR_FAIL_UNDER_CI() << "the MCP SDK isn't installed; run `npm ci` in " << clientDir.toStdString();
    QString node = QStandardPaths::findExecutable("node");
    if (node.isEmpty()) node = QStandardPaths::findExecutable("nodejs");
    if (node.isEmpty()) SKIP_OR_FAIL_UNDER_CI() << "Node.js isn't installed";

    // The test thread is blocked in waitForFinished while the tool call is handled, so the handler
    // runs on another thread. The mutex guards the list it fills, and both must outlive the calls
    // because the lambda holds references to them.
    std::mutex lock;
    std::vector<std::pair<QString, Json>> calls;
    task_tools::installDispatcher([&](const QString& name, const Json& arguments) {
        std::lock_guard guard(lock);
        calls.emplace_back(name, arguments);
        return task_tools::text("ok");
    });

    QProcess client;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The client and the relay it starts inherit this environment, so the exchange has to work
    // with no X display to connect to.
    env.remove("DISPLAY");
    client.setProcessEnvironment(env);
    client.setWorkingDirectory(clientDir);
    client.start(node, {clientDir + "/client.mjs", binary, m_path});
    ASSERT_TRUE(client.waitForStarted());
    // QProcess buffers both output streams while it waits, so they can be read after the exit. On
    // a timeout the assertion leaves the function, and the destructor of QProcess kills the
    // client.
    ASSERT_TRUE(client.waitForFinished(60000)) << "the SDK client didn't finish";
    const QByteArray out = client.readAllStandardOutput();
    const QByteArray err = client.readAllStandardError();
    ASSERT_EQ(client.exitCode(), 0) << err.toStdString();

    auto seen = json::parse(out.trimmed());
    ASSERT_TRUE(seen && seen->is_object()) << out.toStdString();
    EXPECT_EQ(seen->at("serverInfo"), (Json{{"name", "pellora"}, {"version", json::str(Updates::installed())}}));
    EXPECT_EQ(seen->at("capabilities"), (Json{{"tools", Json::object()}}));
    // JSON arrays compare in order, so adding, dropping or reordering a tool in the server breaks
    // this line.
    EXPECT_EQ(seen->at("tools"), (Json{"task_step", "ask_user", "approve", "list_apps", "open_app", "ui_elements", "click",
                                       "type_text", "press_key", "scroll", "screenshot"}));
    EXPECT_EQ(seen->at("askUserRequired"), (Json{"question"}));
    EXPECT_EQ(seen->at("called"), task_tools::text("ok"));

    std::lock_guard guard(lock);
    // A single entry shows that the handshake, the listing and the ping didn't reach the
    // dispatcher.
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].first, "task_step");
    // The arguments must arrive with their JSON types intact: step is the number 2, not the string
    // "2".
    EXPECT_EQ(calls[0].second, (Json{{"step", 2}, {"status", "done"}, {"note", "Checked the inbox."}}));
}

}  // namespace
}  // namespace pellora
