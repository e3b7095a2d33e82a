#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "agents/remediations/KillProcessHandler.h"
#include "agents/remediations/RemediationsManager.h"
#include "common/json/JsonArray.h"
#include "common/json/JsonObject.h"
#include "common/json/JsonValue.h"
#include "tests/agents/remediations/RecordingAuditContext.h"
#include "tests/agents/remediations/RemediationServices.h"
#include "tests/agents/remediations/RemediationsFixture.h"

namespace
{

std::string repeat(const std::string& text, int times)
{
    std::string result;
    for (int i = 0; i < times; ++i)
        result += text;
    return result;
}

constexpr std::int64_t kNotepad = 20000000001;  // pid 4242 on pc-lab, module 7 with both hashes
constexpr std::int64_t kTool = 20000000002;     // pid 512 on pc-sales, module 8 without hashes

class KillProcessHandlerTest : public remediationstest::RemediationsFixture
{
protected:
    KillProcessHandlerTest()
    {
        db.query("INSERT INTO clients_groups (id, parent_id, name, is_group) VALUES (20, 1, 'Lab', 1), "
                 "(200, 20, 'pc-lab', 0), (100, 1, 'pc-sales', 0);"
                 "INSERT INTO modules_file (mfId, mfName) VALUES (11, 'notepad.exe');"
                 "INSERT INTO modules_directory (mdId, mdName) VALUES (1, 'c:\\\\windows\\\\');"
                 "INSERT INTO modules (moduleId, sha1, sha256) VALUES (7, UNHEX(REPEAT('ab', 20)), "
                 "UNHEX(REPEAT('cd', 32))), (8, NULL, NULL);"
                 "INSERT INTO process_owners (ownerId, clientId, sid, username) VALUES (3, 200, 'S-1-5-21-1', 'ann');"
                 "INSERT INTO processes_command_lines (cmdLineId, cmdLineHash, cmdLineData) VALUES "
                 "(5, UNHEX(SHA2('notepad', 256)), 'notepad')");
        addProcess(kNotepad, 4242, 7, 200);
        addProcess(kTool, 512, 8, 100);
        manager.setControlHandler(&channel);
    }

    void addProcess(std::int64_t id, int pid, int moduleId, int computer)
    {
        db.query("INSERT INTO processes (processId, systemPid, moduleId, clientId, start, stop, parentId, ownerId, "
                 "flags, fileId, dirId, mountPoint, status, depth, cmdLineId, p_last_used, currDirId, "
                 "integrityLevel) VALUES (" +
                 std::to_string(id) + ", " + std::to_string(pid) + ", " + std::to_string(moduleId) + ", " +
                 std::to_string(computer) +
                 ", '2026-12-01 10:00:00', NULL, 0, 3, 9, 11, 1, 0, 4, 2, 5, '2026-12-01', 1, 12288)");
    }

    remediations::RemediationResult kill(const std::string& action)
    {
        return handler().remediate(utils::JsonValue::parseTextDefault(action), &audit, std::nullopt);
    }

    remediations::IRemediationHandler& handler()
    {
        return *manager.findHandler(utils::JsonValue::parseTextDefault(R"({"action":"killProcess"})"));
    }

    std::string killRecords()
    {
        return db.query("SELECT object_id, second_id, object_type, status, HEX(user_uuid) FROM action_history "
                        "WHERE operation = 50 ORDER BY id");
    }

    remediations::RemediationsManager manager{remediationstest::servicesOf(log, db, groups, nullptr, nullptr)};
    remediationstest::RecordingAuditContext audit;
};

TEST_F(KillProcessHandlerTest, StoredProcessesAreKilledOnTheirComputersAndAuditedOneByOne)
{
    const auto [done, message] = kill(R"({"action":"killProcess","dbProcessesIds":[)" + std::to_string(kNotepad) +
                                      ",999," + std::to_string(kTool) + "]}");
    EXPECT_FALSE(done) << "a process that could not be read fails the remediation";
    EXPECT_EQ(message, R"({"failedProcessesIds":[999]})");
    EXPECT_TRUE(log.contains("KillProcess: could not get process info or module hash for dbProcessesIds: [999]"));

    const auto lab = poll("pc-lab", "{}");
    EXPECT_EQ(lab->body(), R"({"killProcess":{"pid":4242,"sha1":")" + repeat("AB", 20) + R"(","sha256":")" +
                               repeat("CD", 32) + R"("}})");
    const auto sales = poll("pc-sales", "{}");
    // A module without stored hashes: zeros for the SHA-1, nothing for the SHA-256.
    EXPECT_EQ(sales->body(), R"({"killProcess":{"pid":512,"sha1":")" + std::string(40, '0') + R"(","sha256":""}})");

    EXPECT_EQ(killRecords(), std::to_string(kNotepad) + "\t1\t4\t0\t" + remediationstest::kUserHex + "\n" +
                                 std::to_string(kTool) + "\t1\t4\t0\t" + remediationstest::kUserHex + "\n");
    EXPECT_TRUE(audit.written);
}

TEST_F(KillProcessHandlerTest, ASingleProcessNamedByTheCallerIsKilledWithoutARecord)
{
    const auto [done, message] =
        kill(R"({"action":"killProcess","computerId":200,"processId":77,"sha1":"s1","sha256":"s2"})");
    EXPECT_TRUE(done);
    EXPECT_FALSE(message);
    EXPECT_EQ(poll("pc-lab", "{}")->body(), R"({"killProcess":{"pid":77,"sha1":"s1","sha256":"s2"}})");
    EXPECT_EQ(killRecords(), "");
    EXPECT_FALSE(audit.written) << "the caller writes its own record";
}

TEST_F(KillProcessHandlerTest, ActionsWithNothingToKill)
{
    struct Case
    {
        const char* action;
        std::vector<int> targets;
    };
    const std::vector<Case> cases = {
        {R"({"action":"killProcess","dbProcessesIds":[]})", {}},
        {R"({"action":"killProcess","dbProcessesIds":7})", {}},
        {R"({"action":"killProcess","computerId":200,"processId":77,"sha1":"s1"})", {}},
        {R"({"action":"killProcess","computerId":200,"processId":77,"sha1":5,"sha256":"s2"})", {}},
        // The channel's all-computers id would make the kill a broadcast.
        {R"({"action":"killProcess","computerId":2147483647,"processId":77,"sha1":"s1","sha256":"s2"})", {}},
    };
    for (const Case& c : cases)
    {
        const auto [done, message] = kill(c.action);
        EXPECT_FALSE(done) << c.action;
        EXPECT_FALSE(message) << c.action;
        EXPECT_EQ(handler().targetComputers(utils::JsonValue::parseTextDefault(c.action)), c.targets) << c.action;
    }
    EXPECT_FALSE(poll("pc-lab", "{}")->isReplied());
    EXPECT_EQ(killRecords(), "");
}

TEST_F(KillProcessHandlerTest, TargetsAreTheComputersOfTheProcesses)
{
    EXPECT_EQ(handler().targetComputers(
                  utils::JsonValue::parseTextDefault(R"({"action":"killProcess","dbProcessesIds":[)" +
                                                     std::to_string(kTool) + "," + std::to_string(kNotepad) + "]}")),
              (std::vector<int>{100, 200}));
}

}  // namespace
