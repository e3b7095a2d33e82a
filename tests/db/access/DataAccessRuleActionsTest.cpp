/*
 * Checks, against rows planted by SQL, the lookups that rule actions make: the id of a stored
 * process, the modules flagged in it, whether a submission still holds back another, and the UUID
 * of a rule. SetUp clears the tables and plants one process with its modules and two rules before
 * each test. Each test then builds the data areas with make() and reads through IRuleActionsData.
 * The tests differ mainly in their negative cases, since "not found" comes back as -1, an empty
 * list, false or an empty optional, depending on the call.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include <boost/uuid/uuid.hpp>

#include "common/identifiers/UniqueModuleIdentifier.h"
#include "common/utils/Ticks.h"
#include "db/access/IRuleActionsData.h"
#include "tests/db/access/DataAccessFixture.h"

namespace
{

using datest::DataAccessTest;

utils::TimePoint utcSeconds(std::int64_t seconds)
{
    // TimePoint counts in utils::Ticks, so whole seconds are converted to that unit before the
    // time point is built.
    return utils::TimePoint(std::chrono::duration_cast<utils::Ticks>(std::chrono::seconds(seconds)));
}

// Process 9001 (pid 77 on computer 5, started 2026-01-02 03:04:05 UTC) runs module 300; it loaded modules 301
// (flagged) and 302 (flag cleared). Rule 40 has a GUID, rule 41 none.
class DataAccessRuleActions : public DataAccessTest
{
protected:
    static constexpr std::int64_t kStart = 1767323045;  // 2026-01-02 03:04:05 UTC

    void SetUp() override
    {
        DataAccessTest::SetUp();
        // Only rules 40 and 41 are removed from the rules table, so the unknown id 4242 used below
        // must stay unused by other rows.
        query(
            "DELETE FROM processes; DELETE FROM modules; DELETE FROM processes_suspicious_modules;"
            "DELETE FROM sandvault_submissions; DELETE FROM rules WHERE id IN (40, 41);"
            "INSERT INTO modules (moduleId, sha1, sha256) VALUES (300, UNHEX(REPEAT('33', 20)), "
            "UNHEX(REPEAT('44', 32))), (301, UNHEX(REPEAT('55', 20)), NULL), (302, UNHEX(REPEAT('66', 20)), "
            "UNHEX(REPEAT('77', 32)));"
            "INSERT INTO processes (processId, systemPid, moduleId, clientId, start, ownerId, cmdLineId, "
            "p_last_used) VALUES (9001, 77, 300, 5, '2026-01-02 03:04:05', 1, 1, '2026-01-02');"
            "INSERT INTO processes_suspicious_modules (processId, moduleId, suspicious) VALUES (9001, 301, 1), "
            "(9001, 302, 0);"
            "INSERT INTO rules (id, family_id, guid, name, xml) VALUES (40, 40, UNHEX(REPEAT('0A', 16)), 'with guid', "
            "'<rule/>'), (41, 41, NULL, 'without guid', '<rule/>')");
    }
};

TEST_F(DataAccessRuleActions, AStoredProcessIsFoundByPidComputerImageAndStart)
{
    auto data = make();
    // Forty hex digits give a SHA-1 and sixty-four a SHA-256. Both name module 300, planted with
    // 20 bytes of 0x33 and 32 bytes of 0x44, so either hash alone must find process 9001.
    const auto image = utils::UniqueModuleIdentifier::fromHexString(std::string(40, '3'));
    const auto bySha256 = utils::UniqueModuleIdentifier::fromHexString(std::string(64, '4'));
    EXPECT_EQ(data.area<da::IRuleActionsData>()->getProcessId(77, image, utcSeconds(kStart), 5), 9001);
    EXPECT_EQ(data.area<da::IRuleActionsData>()->getProcessId(77, bySha256, utcSeconds(kStart), 5), 9001);

    struct Case
    {
        const char* what;
        std::uint32_t pid;
        utils::UniqueModuleIdentifier image;
        std::int64_t start;
        std::int32_t computer;
    };
    // Each case changes one part of the key that matched above. The 40 fives are the SHA-1 of
    // module 301, which is stored and was loaded by the process but is not its image, so it must
    // not match.
    const Case misses[] = {
        {"another pid", 78, image, kStart, 5},
        {"another computer", 77, image, kStart, 6},
        {"another start", 77, image, kStart + 1, 5},
        {"another image", 77, utils::UniqueModuleIdentifier::fromHexString(std::string(40, '5')), kStart, 5},
        {"no hashes at all", 77, utils::UniqueModuleIdentifier(), kStart, 5},
    };
    for (const Case& c : misses)
        EXPECT_EQ(data.area<da::IRuleActionsData>()->getProcessId(c.pid, c.image, utcSeconds(c.start), c.computer), -1)
            << c.what;
}

TEST_F(DataAccessRuleActions, OnlyTheModulesStillFlaggedInTheProcessAreListed)
{
    auto data = make();
    const std::vector<utils::UniqueModuleIdentifier> modules =
        data.area<da::IRuleActionsData>()->getSuspiciousModulesForProcess(9001);
    ASSERT_EQ(modules.size(), 1u);
    // Module 301 has a NULL SHA-256, so the identifier read back must equal one made from the
    // SHA-1 alone.
    EXPECT_EQ(modules[0], utils::UniqueModuleIdentifier::fromHexString(std::string(40, '5')));
    EXPECT_TRUE(data.area<da::IRuleActionsData>()->getSuspiciousModulesForProcess(9002).empty());
}

TEST_F(DataAccessRuleActions, ASubmissionHoldsBackAnotherOnlyUntilItExpires)
{
    auto data = make();
    std::array<std::uint8_t, 32> key{};
    key.fill(0xAB);
    EXPECT_FALSE(data.area<da::IRuleActionsData>()->hasLockingSandvaultSubmission(key));
    query("INSERT INTO sandvault_submissions (hash_key, expires) VALUES (UNHEX(REPEAT('AB', 32)), "
          "UTC_TIMESTAMP() + INTERVAL 1 HOUR)");
    EXPECT_TRUE(data.area<da::IRuleActionsData>()->hasLockingSandvaultSubmission(key));
    // Moving the expiry one second into the past, by the database's own clock, releases the key
    // although its row is still stored.
    query("UPDATE sandvault_submissions SET expires = UTC_TIMESTAMP() - INTERVAL 1 SECOND");
    EXPECT_FALSE(data.area<da::IRuleActionsData>()->hasLockingSandvaultSubmission(key));
}

TEST_F(DataAccessRuleActions, ARulesUuidIsNilWithoutAGuidAndAbsentForAnUnknownRule)
{
    auto data = make();
    boost::uuids::uuid expected{};
    std::fill(std::begin(expected.data), std::end(expected.data), std::uint8_t{0x0A});
    EXPECT_EQ(data.area<da::IRuleActionsData>()->getRuleUuid(40), expected);
    // A known rule without a GUID gives a nil UUID, while an unknown rule gives nullopt, so
    // callers can tell the two apart.
    EXPECT_EQ(data.area<da::IRuleActionsData>()->getRuleUuid(41), boost::uuids::uuid{});
    EXPECT_EQ(data.area<da::IRuleActionsData>()->getRuleUuid(4242), std::nullopt);
}

}  // namespace
