// What the console reads and changes about one module: its safe flag's targets, its origins as seen on
// chosen computers, its type flags, and the computer of a process.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "db/access/ModuleFileFacts.h"
#include "db/access/ModuleOrigins.h"
#include "tests/db/access/DataAccessFixture.h"

namespace
{

using datest::DataAccessTest;

class ConsoleModulesData : public DataAccessTest
{
protected:
    void SetUp() override
    {
        DataAccessTest::SetUp();
        query("DELETE FROM object_targets; DELETE FROM modules; DELETE FROM module_origin_urls;"
              "DELETE FROM module_origin_emails; DELETE FROM module_origin_executables; DELETE FROM processes;");
    }
};

TEST_F(ConsoleModulesData, SafeFlagTargetsAreReplacedWithoutTouchingOtherObjects)
{
    query("INSERT INTO object_targets (object_type, object_id, group_id) VALUES (0, 5, 1), (0, 5, 2), (8, 5, 3), "
          "(0, 6, 1)");
    const auto data = make();
    data->updateTargetsForModuleSafeFlag(5, {2, 4});
    EXPECT_EQ(query("SELECT object_type, object_id, group_id FROM object_targets ORDER BY 1, 2, 3"),
              "0\t5\t2\n0\t5\t4\n0\t6\t1\n8\t5\t3\n");
    data->updateTargetsForModuleSafeFlag(5, {});
    EXPECT_EQ(query("SELECT COUNT(*) FROM object_targets WHERE object_type = 0 AND object_id = 5"), "0\n");
}

TEST_F(ConsoleModulesData, OriginsKeepToTheGivenComputersAndListEachOnce)
{
    query("INSERT INTO modules (moduleId, sha1) VALUES (1, UNHEX('00112233445566778899AABBCCDDEEFF00112233')), "
          "(2, NULL);"
          "INSERT INTO module_origin_urls (moduleId, clientId, url) VALUES (2, 6, 'http://a'), (2, 7, 'http://b'), "
          "(2, 6, 'http://a'), (2, 8, 'http://a');"
          "INSERT INTO module_origin_emails (moduleId, clientId, sender, receiver, subject, receivedAt) VALUES "
          "(2, 6, 's', 'r', 'x', NULL), (2, 8, 's', 'r', 'x', NULL), (2, 7, 's', 'r', 'hidden', NULL);"
          "INSERT INTO module_origin_executables (moduleId, clientId, originModuleId) VALUES (2, 6, 1), (2, 8, 1)");
    const auto data = make();
    const da::ModuleOrigins origins = data->getModuleOrigins(2, {6, 8});
    EXPECT_EQ(origins.originUrls, (std::vector<std::string>{"http://a"}));
    ASSERT_EQ(origins.originEmails.size(), 1u);
    EXPECT_EQ(origins.originEmails[0].subject, "x");
    EXPECT_FALSE(origins.originEmails[0].received);
    ASSERT_EQ(origins.originExecutables.size(), 1u);
    EXPECT_EQ(origins.originExecutables[0].moduleId, 1);
    EXPECT_TRUE(origins.originExecutables[0].hash.sha1);
    EXPECT_FALSE(origins.originExecutables[0].hash.sha256);

    // No computer: nothing.
    const da::ModuleOrigins none = data->getModuleOrigins(2, {});
    EXPECT_TRUE(none.originUrls.empty());
    EXPECT_TRUE(none.originExecutables.empty());
}

TEST_F(ConsoleModulesData, TypeFlagsAndTheComputerOfAProcess)
{
    query("INSERT INTO modules (moduleId, module_type_flags) VALUES (1, 4), (2, NULL);"
          "INSERT INTO processes (systemPid, moduleId, clientId, start, ownerId, cmdLineId, p_last_used, processId) "
          "VALUES (1, 1, 42, '2026-12-01', 0, 1, '2026-12-01', 10000000001)");
    const auto data = make();
    const auto flagged = data->getModuleTypeFlags(1);
    ASSERT_TRUE(flagged);
    EXPECT_EQ(flagged->flags, 4u);
    const auto unflagged = data->getModuleTypeFlags(2);
    ASSERT_TRUE(unflagged);
    EXPECT_FALSE(unflagged->flags);
    EXPECT_FALSE(data->getModuleTypeFlags(3));

    EXPECT_EQ(data->getComputerIdForProcess(10000000001), 42);
    EXPECT_FALSE(data->getComputerIdForProcess(99));
}

}  // namespace
