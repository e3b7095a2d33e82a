#include <cctype>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "agents/remediations/KillProcessHandler.h"
#include "agents/remediations/RemediationsManager.h"
#include "common/identifiers/UniqueModuleIdentifier.h"
#include "common/json/JsonArray.h"
#include "common/json/JsonObject.h"
#include "common/json/JsonValue.h"
#include "common/utils/UuidText.h"
#include "common/vocabulary/audit/ActionHistoryRecord.h"
#include "db/access/ProcessRecords.h"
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

// As the stored column reads in hexadecimal.
std::string userHex(const boost::uuids::uuid& user)
{
    std::string hex;
    for (const char c : utils::toUuidString(user))
        if (c != '-')
            hex += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return hex;
}

constexpr std::int64_t kNotepad = 20000000001;  // pid 4242 on pc-lab, module 7 with both hashes
constexpr std::int64_t kTool = 20000000002;     // pid 512 on pc-sales, module 8 without hashes

class KillProcessHandlerTest : public remediationstest::RemediationsFixture
{
protected:
    KillProcessHandlerTest()
    {
        data.modules->hashes[7] = utils::UniqueModuleIdentifier::fromHexString(repeat("ab", 20));
        data.modules->hashes[7].sha256 = utils::UniqueModuleIdentifier::fromHexString(repeat("cd", 32)).sha256;
        data.modules->hashes[8] = utils::UniqueModuleIdentifier();
        addProcess(kNotepad, 4242, 7, 200);
        addProcess(kTool, 512, 8, 100);
        manager.setControlHandler(&channel);
    }

    void addProcess(std::int64_t id, int pid, int moduleId, int computer)
    {
        da::Process process;
        process.processId = id;
        process.systemProcessId = pid;
        process.moduleId = moduleId;
        process.computerId = computer;
        data.processes->processes[id] = process;
    }

    remediations::RemediationResult kill(const std::string& action)
    {
        return handler().remediate(utils::JsonValue::parseTextDefault(action), &audit, std::nullopt);
    }

    remediations::IRemediationHandler& handler()
    {
        return *manager.findHandler(utils::JsonValue::parseTextDefault(R"({"action":"killProcess"})"));
    }

    // The kill records stored: object id, second id, object type, operation, status and user, one a line.
    std::string killRecords()
    {
        std::string lines;
        for (const ah::ActionHistoryRecord& record : data.audits->records())
            lines += std::to_string(record.objectId) + "\t" + std::to_string(record.secondId) + "\t" +
                     std::to_string(record.objectType) + "\t" + std::to_string(record.operation) + "\t" +
                     std::to_string(record.status) + "\t" +
                     (record.userUuid ? userHex(*record.userUuid) : std::string("none")) + "\n";
        return lines;
    }

    remediations::RemediationsManager manager{remediationstest::servicesOf(log, data, groups, nullptr, nullptr)};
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

    EXPECT_EQ(killRecords(), std::to_string(kNotepad) + "\t1\t4\t50\t0\t" + remediationstest::kUserHex + "\n" +
                                 std::to_string(kTool) + "\t1\t4\t50\t0\t" + remediationstest::kUserHex + "\n");
    EXPECT_TRUE(audit.written);
}

TEST_F(KillProcessHandlerTest, AnAuditRecordThatCannotBeStoredLeavesTheKillSentAndUnmarked)
{
    data.audits->script.refuse("tryStoreObject");
    const auto [done, message] =
        kill(R"({"action":"killProcess","dbProcessesIds":[)" + std::to_string(kNotepad) + "]}");
    EXPECT_TRUE(done);
    EXPECT_FALSE(message);
    EXPECT_TRUE(log.contains("KillProcess: cannot store the audit records"));
    EXPECT_FALSE(audit.written) << "the caller must write the record itself";
    EXPECT_EQ(poll("pc-lab", "{}")->status(), 200);
}

TEST_F(KillProcessHandlerTest, ProcessesThatCannotBeReadKillNothing)
{
    data.processes->script.refuse("getProcess");
    const std::string action = R"({"action":"killProcess","dbProcessesIds":[)" + std::to_string(kNotepad) + "]}";
    EXPECT_EQ(kill(action), (remediations::RemediationResult{false, std::nullopt}));
    EXPECT_TRUE(handler().targetComputers(utils::JsonValue::parseTextDefault(action)).empty());
    EXPECT_TRUE(log.contains("KillProcess: cannot read the processes of the request"));
    EXPECT_FALSE(poll("pc-lab", "{}")->isReplied());
    EXPECT_EQ(killRecords(), "");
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
