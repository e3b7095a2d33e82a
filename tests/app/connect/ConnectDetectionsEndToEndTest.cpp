// The detections of the running server through its cloud connect API: an agent uploads processes that a
// rule marks, and a Python gRPC client over TLS pages the detections with consistent tokens under the batch
// limit, reads the delta after a further upload, walks a process tree whose stored parent links loop,
// blocks and unblocks the new executable by its hash as the public API then shows it, and calls each
// service through the transmission envelope.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "common/utils/HexText.h"
#include "proto/pbEvents/pbEvents.pb.h"
#include "support/BundleBuilder.h"
#include "support/Eventually.h"
#include "support/FreePort.h"
#include "support/HttpTestPeer.h"
#include "support/ShippedDataAccess.h"
#include "support/TempDir.h"
#include "tests/app/ImageRule.h"
#include "tests/app/ServerProcess.h"

namespace connect_detections_e2e
{

using servertest::ServerProcess;
using vqtest::eventually;

constexpr std::chrono::minutes kProcessingBound{3};

// An agent's bundle in which each pid starts the image, started `startedAt` (seconds since the epoch).
std::string bundleOf(const std::vector<std::uint32_t>& pids, const std::string& image, std::int64_t startedAt)
{
    vqtest::BundleBuilder bundle;
    const std::uint32_t folder = bundle.addPath(1, "\\Tools");
    bundle.timestamp(startedAt);
    for (const std::uint32_t pid : pids)
    {
        const std::uint32_t path = bundle.addPath(folder, "\\" + image);
        bundle.timestamp(startedAt).process(pid, path, startedAt).pid(pid).record([](pbEvents::Event& e) {
            e.mutable_startprocessrecord()->set_opcode(1);
        });
    }
    return bundle.bytes();
}

class ConnectDetectionsEndToEnd : public ::testing::Test
{
protected:
    ConnectDetectionsEndToEnd() : certificates(dir.path() / "certificates") {}

    std::unique_ptr<ServerProcess> startServer()
    {
        std::vector<std::string> environment = servertest::serverEnvironment({.folder = dir.path(),
                                                                              .certificate = certificates.serverPkcs12,
                                                                              .secureWebPort = consolePort,
                                                                              .agentsPort = agentsPort,
                                                                              .connectPort = connectPort},
                                                                             data.database());
        environment.insert(environment.end(),
                           {"VQ_MockUsers_alice=alice-password, 11111111-2222-3333-4444-555555555555, admin",
                            "VQ_ServerKorvanConnectGrpc_MaximumBatchSize=5", "VQ_Server_RulesChangeCheckInterval=1ms"});
        auto server = std::make_unique<ServerProcess>(std::vector<std::string>{"--wait", "900", "--mockCloud"},
                                                      environment, dir.path() / "server.log");
        EXPECT_TRUE(server->waitForOutput("The connect API listens on")) << server->output();
        EXPECT_TRUE(server->waitForOutput("Data server has started")) << server->output();
        return server;
    }

    int upload(const std::string& computer, const std::string& body)
    {
        const std::string request = fmt::format("PUT /EVENTS/V2/{} HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: "
                                                "close\r\nContent-Length: {}\r\n\r\n",
                                                computer, body.size()) +
                                    body;
        return httptest::roundTrip(agentsPort, request, true).status();
    }

    std::string value(const std::string& sql) { return servertest::queryValue(data, sql); }

    int alarmsOf(int rule)
    {
        return std::stoi(value(fmt::format("SELECT COUNT(*) FROM alarms WHERE rule_id = {}", rule)));
    }

    std::string client(const std::string& phase, const std::string& arguments = "")
    {
        return servertest::shell(fmt::format(
            "/usr/bin/python3 {}/tests/app/connect/connect_detections_client.py {} {} {} {}/proto {} {} {} {} {} 2>&1",
            VQ_SOURCE_DIR, consolePort, (dir.path() / "certificates" / "server.pem").string(), VQ_PROTOC, VQ_SOURCE_DIR,
            dir.path().string(), connectPort, phase, (dir.path() / "delta-token").string(), arguments));
    }

    vqtest::TempDir dir;
    vqtest::ShippedDataAccess data{"connectdet"};
    httptest::TestCertificates certificates;
    std::uint16_t consolePort = vqtest::freeLocalPort();
    std::uint16_t agentsPort = vqtest::freeLocalPort();
    std::uint16_t connectPort = vqtest::freeLocalPort();
};

TEST_F(ConnectDetectionsEndToEnd, APythonClientReadsUploadedDetectionsTheirProcessesAndExecutables)
{
    const int rule = servertest::storeImageRule(data, "connect marked", "marked.exe");
    ASSERT_GT(rule, 0);
    std::unique_ptr<ServerProcess> server = startServer();
    servertest::agentStatusPoll(agentsPort, "connect-pc", 2);
    const std::int64_t startedAt = static_cast<std::int64_t>(std::time(nullptr)) - 60;
    ASSERT_EQ(upload("connect-pc", bundleOf({100, 101, 102}, "marked.exe", startedAt)), 200) << server->output();
    ASSERT_TRUE(eventually([&] { return alarmsOf(rule) == 3; }, kProcessingBound)) << server->output();

    const std::string first = client("first");
    ASSERT_NE(first.find("ALL OK"), std::string::npos) << first << "\n" << server->output();

    ASSERT_EQ(upload("connect-pc", bundleOf({400}, "marked.exe", startedAt + 1)), 200) << server->output();
    ASSERT_TRUE(eventually([&] { return alarmsOf(rule) == 4; }, kProcessingBound)) << server->output();
    // The new process and an earlier one name each other as parent: a walk of the tree must still end.
    const std::string newest = value("SELECT processId FROM processes WHERE systemPid = 400");
    const std::string earlier = value("SELECT processId FROM processes WHERE systemPid = 100");
    data.query(fmt::format("UPDATE processes SET parentId = {} WHERE processId = {}", newest, earlier));
    data.query(fmt::format("UPDATE processes SET parentId = {} WHERE processId = {}", earlier, newest));
    const std::string module = value(fmt::format("SELECT moduleId FROM processes WHERE processId = {}", newest));
    const std::string sha1 = vqtest::BundleBuilder::sha1Of(400);
    const std::string second =
        client("second", fmt::format("{} {} 400 100", utils::toHexString(sha1.data(), sha1.size(), false), module));
    EXPECT_NE(second.find("ALL OK"), std::string::npos) << second << "\n" << server->output();

    server->signal(SIGTERM);
    EXPECT_EQ(server->finish(), 0) << server->output();
}

}  // namespace connect_detections_e2e
