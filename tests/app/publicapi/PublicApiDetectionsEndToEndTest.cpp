// The public API's login and detection routes on the running server, driven by a python client over HTTPS.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <ctime>
#include <string>

#include <fmt/format.h>

#include "proto/pbEvents/pbEvents.pb.h"
#include "support/BundleBuilder.h"
#include "support/Eventually.h"
#include "tests/app/ImageRule.h"
#include "tests/app/publicapi/PublicApiEndToEndFixture.h"

namespace
{

// Adds nothing to the fixture; it gives these tests a suite name of their own.
class PublicApiDetectionsEndToEnd : public publicapie2e::PublicApiEndToEndFixture
{
};

TEST_F(PublicApiDetectionsEndToEnd, AScriptLogsInListsPagesAndChangesDetections)
{
    // Five detections on sales-pc (500) and one on lab-pc (600), all unresolved. 705 differs by
    // being silent, and 704 starts with priority 1 so that a change down to 0 can be seen.
    data.query("INSERT INTO alarms (id, created, client_id, rule_id, alarm_type, module_id, resolved, priority, "
               "is_global, is_silent) VALUES"
               " (701, UTC_TIMESTAMP(), 500, 0, 1, 71, 0, 0, 1, 0),"
               " (702, UTC_TIMESTAMP(), 500, 0, 1, 72, 0, 0, 1, 0),"
               " (703, UTC_TIMESTAMP(), 500, 0, 1, 73, 0, 0, 1, 0),"
               " (704, UTC_TIMESTAMP(), 500, 0, 1, 74, 0, 1, 1, 0),"
               " (705, UTC_TIMESTAMP(), 500, 0, 1, 75, 0, 0, 1, 1),"
               " (706, UTC_TIMESTAMP(), 600, 0, 1, 76, 0, 0, 1, 0)");
    ASSERT_TRUE(startServer());
    const std::string output = runScript("public_api_detections.py");
    EXPECT_NE(output.find("ALL OK"), std::string::npos) << output << "\n" << server->output();
    // Results come back as text, with tabs between columns and a newline after each row. The rows
    // are read from the database itself, so the script's changes must have been stored and not
    // merely answered.
    EXPECT_EQ(data.query("SELECT resolved, priority FROM alarms WHERE id = 702"), "1\t2\n");
    EXPECT_EQ(data.query("SELECT id, priority FROM alarms WHERE id IN (701, 703, 704) ORDER BY id"),
              "701\t2\n703\t3\n704\t0\n");
    // The script logs in with this password, which must not turn up in the server's output.
    EXPECT_EQ(server->output().find("alice-password"), std::string::npos);
}

// Detections that an agent's upload raises reach the list and the change by UUID as stored by the alarms
// writer, not only rows a test writes itself.
TEST_F(PublicApiDetectionsEndToEnd, DetectionsAnAgentUploadedAreListedAndResolvedByUuid)
{
    const int rule = servertest::storeImageRule(data, "uploaded marked", "marked.exe");
    ASSERT_GT(rule, 0);
    ASSERT_TRUE(startServer());
    servertest::agentStatusPoll(agentsPort, "upload-pc", 2);

    // The processes are dated one minute back, so their start lies in the past when the server
    // receives them.
    const std::int64_t startedAt = static_cast<std::int64_t>(std::time(nullptr)) - 60;
    vqtest::BundleBuilder bundle;
    // A path is built from its parent: the folder goes in first and its id is then the parent of
    // the file's name.
    const std::uint32_t folder = bundle.addPath(1, "\\Tools");
    bundle.timestamp(startedAt);
    // Two processes of the marked image with different pids, so that the rule raises two
    // detections.
    for (const std::uint32_t pid : {200u, 201u})
    {
        const std::uint32_t path = bundle.addPath(folder, "\\marked.exe");
        bundle.timestamp(startedAt).process(pid, path, startedAt).pid(pid).record([](pbEvents::Event& e) {
            e.mutable_startprocessrecord()->set_opcode(1);
        });
    }
    const std::string body = bundle.bytes();
    // The length is that of the serialized bytes, and the body is appended as a counted string, so
    // zero bytes in it do no harm.
    const std::string request = fmt::format("PUT /EVENTS/V2/upload-pc HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: "
                                            "close\r\nContent-Length: {}\r\n\r\n",
                                            body.size()) +
                                body;
    ASSERT_EQ(httptest::roundTrip(agentsPort, request, true).status(), 200) << server->output();
    const std::string count = fmt::format("SELECT COUNT(*) FROM alarms WHERE rule_id = {}", rule);
    // The 200 only answers the upload; the alarms may be written later, so the test polls for both
    // rows for up to three minutes.
    ASSERT_TRUE(vqtest::eventually([&] { return data.query(count) == "2\n"; }, std::chrono::minutes(3)))
        << server->output();

    const std::string output = runScript("public_api_uploaded_detections.py", "2");
    EXPECT_NE(output.find("ALL OK"), std::string::npos) << output << "\n" << server->output();
    // The script is told to expect two detections and resolves one, so the sum over both rows is
    // 1; a sum of 2 would mean that the change reached the other one as well.
    EXPECT_EQ(data.query(fmt::format("SELECT SUM(resolved) FROM alarms WHERE rule_id = {}", rule)), "1\n");
}

}  // namespace
