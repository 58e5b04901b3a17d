#pragma once

#include "SocketClient.h"
#include "support/TestPlatform.h"
#include "tasks/TaskToolServer.h"
#include "tasks/TaskTools.h"

#include <QDir>

#include <memory>

namespace pellora::testing {

// A "ping" request and the empty result that answers it.
inline json::Json ping(const json::Json& id) { return {{"jsonrpc", "2.0"}, {"id", id}, {"method", "ping"}}; }
inline json::Json pong(const json::Json& id) {
    return {{"jsonrpc", "2.0"}, {"id", id}, {"result", json::Json::object()}};
}

// A running tool server on a socket in the test's private folder.
class ServerTest : public PlatformTest {
protected:
    void SetUp() override {
        PlatformTest::SetUp();
        m_path = m_folders->temporary() + "/tools.sock";
        m_server = std::make_unique<TaskToolServer>(m_path);
        m_server->start();
    }
    void TearDown() override {
        m_server.reset();
        PlatformTest::TearDown();
    }

    std::unique_ptr<SocketClient> connect() {
        auto c = std::make_unique<SocketClient>(m_path);
        EXPECT_TRUE(c->connected());
        return c;
    }

    QString m_path;
    std::unique_ptr<TaskToolServer> m_server;
};

}  // namespace pellora::testing
