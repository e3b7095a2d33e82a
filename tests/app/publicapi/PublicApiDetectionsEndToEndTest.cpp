// The public API's login and detection routes on the running server, driven by a python client over HTTPS.
#include <gtest/gtest.h>

#include <string>

#include "tests/app/publicapi/PublicApiEndToEndFixture.h"

namespace
{

class PublicApiDetectionsEndToEnd : public publicapie2e::PublicApiEndToEndFixture
{
};

TEST_F(PublicApiDetectionsEndToEnd, AScriptLogsInListsPagesAndChangesDetections)
{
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
    EXPECT_EQ(data.query("SELECT resolved, priority FROM alarms WHERE id = 702"), "1\t2\n");
    EXPECT_EQ(data.query("SELECT id, priority FROM alarms WHERE id IN (703, 704) ORDER BY id"), "703\t3\n704\t0\n");
    EXPECT_EQ(server->output().find("alice-password"), std::string::npos);
}

}  // namespace
