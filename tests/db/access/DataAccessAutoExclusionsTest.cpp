#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "db/access/IAutoExclusionsData.h"
#include "db/access/NoisyClientsEventData.h"
#include "db/access/RuleInfoForAutoexclusion.h"
#include "tests/db/access/DataAccessFixture.h"

namespace
{

using datest::DataAccessTest;

class DataAccessAutoExclusions : public DataAccessTest
{
protected:
    void SetUp() override
    {
        DataAccessTest::SetUp();
        query("DELETE FROM rules; DELETE FROM exclusions; DELETE FROM learning_mode_computers;"
              "DELETE FROM events; DELETE FROM processes; DELETE FROM modules; DELETE FROM modules_file;"
              "DELETE FROM modules_directory; DELETE FROM auto_filtered_processes;"
              "DELETE FROM clients_groups WHERE id >= 100");
    }

    // The computers, processes and events of this test are not left to the other tests of the database.
    void TearDown() override
    {
        query("DELETE FROM events; DELETE FROM processes; DELETE FROM modules; DELETE FROM modules_file;"
              "DELETE FROM modules_directory; DELETE FROM auto_filtered_processes; DELETE FROM learning_mode_computers;"
              "DELETE FROM clients_groups WHERE id >= 100");
    }

    // Twenty quiet computers with ten events each, and computer 100 with a thousand: its process 500 of a
    // signed module writes files 600 times and asks DNS 300 times, its process 501 of an unsigned one
    // starts processes 100 times.
    static void seedNoisyClients()
    {
        query("INSERT INTO modules (moduleId, processSignerName, processSignType) VALUES (1, 'Maker', 90),"
              " (2, NULL, NULL);"
              "INSERT INTO modules_file (mfId, mfName) VALUES (1, 'noisy.exe'), (2, 'quiet.exe');"
              "INSERT INTO modules_directory (mdId, mdName) VALUES (1, 'c:\\\\apps')");
        std::string groupsSql =
            "INSERT INTO clients_groups (id, parent_id, name, is_group) VALUES (100, 1, 'pc-noisy', 0)";
        std::string processesSql = "INSERT INTO processes (processId, systemPid, moduleId, clientId, start, ownerId,"
                                   " fileId, dirId, cmdLineId, integrityLevel, p_last_used) VALUES"
                                   " (500, 1, 1, 100, UTC_TIMESTAMP(), 0, 1, 1, 0, 3, UTC_DATE()),"
                                   " (501, 2, 2, 100, UTC_TIMESTAMP(), 0, 2, 1, 0, 3, UTC_DATE())";
        std::string eventsSql = "INSERT INTO events (eventId, client, timestamp, opcode, process) VALUES ";
        long long eventId = 0;
        auto addEvents = [&](int client, long long processId, int opcode, int count) {
            for (int i = 0; i < count; ++i)
            {
                const char* separator = eventId == 0 ? "" : ",";
                ++eventId;
                eventsSql +=
                    fmt::format("{}({}, {}, UTC_TIMESTAMP(), {}, {})", separator, eventId, client, opcode, processId);
            }
        };
        for (int client = 101; client <= 120; ++client)
        {
            groupsSql += fmt::format(", ({}, 1, 'pc-{}', 0)", client, client);
            processesSql +=
                fmt::format(", ({}, 1, 2, {}, UTC_TIMESTAMP(), 0, 2, 1, 0, 3, UTC_DATE())", client * 10, client);
            addEvents(client, client * 10, 20, 10);
        }
        addEvents(100, 500, 20, 600);  // file writes
        addEvents(100, 500, 54, 300);  // DNS requests
        addEvents(100, 501, 1, 100);   // process starts
        query(groupsSql + ";" + processesSql + ";" + eventsSql);
    }
};

// The last day's noisy client and the processes causing its events, with their operation shares; a
// process marked filtered is left out from then on.
TEST_F(DataAccessAutoExclusions, TheNoisyClientsProcessesAreReadWithTheirSharesUntilFiltered)
{
    seedNoisyClients();
    auto data = make();
    const auto area = data.area<da::IAutoExclusionsData>();
    const da::NoisyClientsEventData noisy = area->getLastDayNoisyClientsProcessesData({});
    EXPECT_TRUE(log.contains("Detected noisy clients count: 1 list: \"pc-noisy\"("));
    ASSERT_FALSE(noisy.entries.empty());
    const da::NoisyClientProcess* writer = nullptr;
    for (const auto& entry : noisy.entries)
    {
        EXPECT_EQ(entry.computerId, 100);
        EXPECT_EQ(entry.computerName, u"pc-noisy");
        if (entry.processId == 500)
            writer = &entry;
    }
    ASSERT_NE(writer, nullptr);
    EXPECT_EQ(writer->fileName, u"noisy.exe");
    ASSERT_TRUE(writer->signer);
    EXPECT_EQ(writer->signer->signerName, u"Maker");
    EXPECT_EQ(writer->signer->signatureType, 90);
    EXPECT_NEAR(writer->moduleEventsShare, 0.9, 1e-6);
    EXPECT_NEAR(writer->operationShares[0], 2.0 / 3, 1e-6) << "file writes";
    EXPECT_NEAR(writer->operationShares[4], 1.0 / 3, 1e-6) << "DNS requests";
    EXPECT_EQ(writer->operationShares[1] + writer->operationShares[2] + writer->operationShares[3], 0.0F);

    area->markProcessAsAutoFiltered(500);
    area->markProcessAsAutoFiltered(500);  // a second mark is no error
    EXPECT_EQ(query("SELECT GROUP_CONCAT(processId) FROM auto_filtered_processes"), "500\n");
    for (const auto& entry : area->getLastDayNoisyClientsProcessesData({}).entries)
        EXPECT_NE(entry.processId, 500);
}

// A name is counted when an exclusion not deleted carries it alone or numbered.
TEST_F(DataAccessAutoExclusions, TheNameCounterCountsTheNamesTakenByExclusionsNotDeleted)
{
    auto data = make();
    const auto area = data.area<da::IAutoExclusionsData>();
    EXPECT_FALSE(area->getExclusionNameCounter("Auto exclusion for rule: Backup copies files"));
    query("INSERT INTO exclusions (name, xml, state) VALUES ('Auto exclusion for rule: Backup copies files', "
          "'<rule/>', 0), ('Auto exclusion for rule: Backup copies files (2)', '<rule/>', 0),"
          " ('Auto exclusion for rule: Backup copies files (9)', '<rule/>', 1),"
          " ('Auto exclusion for rule: Backup copies files too', '<rule/>', 0)");
    EXPECT_EQ(area->getExclusionNameCounter("Auto exclusion for rule: Backup copies files"), std::optional<int>(2));
    EXPECT_FALSE(area->getExclusionNameCounter("Auto exclusion for rule: Other"));
}

TEST_F(DataAccessAutoExclusions, LearningModeComputersAreReplacedAndCleared)
{
    auto data = make();
    const auto area = data.area<da::IAutoExclusionsData>();
    area->storeLearningModeComputers({5, 3, 5});
    EXPECT_EQ(area->getLearningModeComputers(), (std::vector<std::int32_t>{3, 5}));
    area->storeLearningModeComputers({7});
    EXPECT_EQ(area->getLearningModeComputers(), (std::vector<std::int32_t>{7}));
    area->storeLearningModeComputers({});
    EXPECT_TRUE(area->getLearningModeComputers().empty());
    area->storeLearningModeComputers({3, 5});
    area->clearLearningModeComputers();
    EXPECT_EQ(query("SELECT COUNT(*) FROM learning_mode_computers"), "0\n");
}

TEST_F(DataAccessAutoExclusions, ARulesInfoIsItsNameFamilyAndBody)
{
    query("INSERT INTO rules (id, family_id, name, xml) VALUES (5, 4, 'Backup copies files', '<rule>5</rule>'),"
          " (6, NULL, 'Backup starts', '<rule>6</rule>')");
    auto data = make();
    const auto area = data.area<da::IAutoExclusionsData>();
    const auto five = area->getRuleInfoForAutoexclusion(5);
    ASSERT_TRUE(five);
    EXPECT_EQ(five->ruleId, 5);
    EXPECT_EQ(five->ruleFamilyId, 4);
    EXPECT_EQ(five->ruleName, "Backup copies files");
    EXPECT_EQ(five->ruleXml, "<rule>5</rule>");
    const auto six = area->getRuleInfoForAutoexclusion(6);
    ASSERT_TRUE(six);
    EXPECT_EQ(six->ruleFamilyId, 6) << "a rule without a family is its own";
    EXPECT_FALSE(area->getRuleInfoForAutoexclusion(99));
}

}  // namespace
