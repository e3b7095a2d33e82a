/*
 * Checks the JSON of exclusions, changed rules and purge runs using hand-built records shaped like
 * stored rows. Two small helpers build the times and the rule summaries. The two larger outputs
 * are compared with texts that goldenText returns by name, while the purge runs are compared with
 * literals in the test.
 */
#include <gtest/gtest.h>

#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "db/access/ChangedRuleEngineData.h"
#include "db/access/DataAccessRecords.h"
#include "db/access/Exclusion.h"
#include "tests/web/serialization/DomainWriterSamples.h"
#include "web/serialization/AgentChangeListWriters.h"
#include "web/serialization/RuleWriters.h"
#include "web/serialization/TaskWriters.h"

namespace domain_writers_test
{

// Records as the data areas read them from stored rows, then written. That the areas read these values from
// those rows is tested in tests/db/access (ExclusionRecordTest, DataAccessRulesContentTest,
// DataAccessStorageTest).

std::tm storedTime(int year, int month, int day, int hour, int minute, int second)
{
    // std::tm counts years from 1900 and months from 0, so 2024 and May are stored as 124 and 4.
    // The braces zero the fields that are not set below.
    std::tm at{};
    at.tm_year = year - 1900;
    at.tm_mon = month - 1;
    at.tm_mday = day;
    at.tm_hour = hour;
    at.tm_min = minute;
    at.tm_sec = second;
    return at;
}

// The four numbers share one type, so the compiler does not notice a swap: the order is rule,
// family, severity, score. Fields without a parameter keep their defaults.
da::ExclusionRuleSummary storedSummary(std::int32_t ruleId, std::int32_t familyId, std::int32_t severity,
                                       std::int32_t score, const char* name, const char* category)
{
    da::ExclusionRuleSummary summary;
    summary.ruleId = ruleId;
    summary.ruleFamilyId = familyId;
    summary.severity = severity;
    summary.severityScore = score;
    summary.name = name;
    summary.category = category;
    return summary;
}

// Exclusion 3 "Tools", disabled, linked to the families of the rules 'Low' (5, score 20) and 'High "one"' (6,
// family 4, score 90), modified at 2024-05-06 07:08:09.
TEST(DomainStoredRecordsTest, AStoredExclusionWithItsLinkedRules)
{
    da::Exclusion exclusion;
    exclusion.id = 3;
    exclusion.guid = uuidOf("0fa1b2c3-d4e5-4f60-8a7b-9c0d1e2f3a4b");
    exclusion.timestamp = storedTime(2024, 5, 6, 7, 8, 9);
    exclusion.enabled = false;
    exclusion.state = 0;
    exclusion.definition.name = "Tools";
    exclusion.definition.comment = "for the build";
    exclusion.definition.category = "Build";
    // Families and summaries are listed in the same order. Rule 6 comes before rule 5 because its
    // family is 4.
    exclusion.ruleFamilyIds = {4, 5};
    exclusion.rulesSummary = {storedSummary(6, 4, 3, 90, "High \"one\"", "B"), storedSummary(5, 5, 1, 20, "Low", "A")};
    exclusion.definition.simpleDefinition.process.fileNames = {"make.exe"};
    exclusion.definition.simpleDefinition.operations = {1, 45};
    EXPECT_EQ(compactJson([&](utils::ISerializer& s) { web::serializeExclusion(s, exclusion); }),
              goldenText("stored_exclusion"));
}

// Rule 11 (family 10) changed at revision 7 with an active diagnostic task 5; rule 20 removed at revision 8.
TEST(DomainStoredRecordsTest, RulesChangedSinceARevisionAsAgentsReceiveThem)
{
    da::ChangedRuleEngineData<da::ChangedRule> changed;
    changed.lastVersion = 8;
    da::ChangedRule renewed;
    renewed.id = 11;
    renewed.familyId = 10;
    renewed.body = "<new/>";
    renewed.enabled = true;
    renewed.usersActions = 3;
    renewed.flags = 4;
    // The middle value of the task is left empty, so this record also covers an optional value
    // inside an optional one.
    renewed.diagnosticTask = da::ChangedRuleDiagnosticTask{5, std::nullopt, true};
    da::ChangedRule removed;
    removed.id = 20;
    removed.familyId = 20;
    removed.body = "<gone/>";
    // A removed rule travels in the same list as a changed one, with enabled set to false. It
    // still has a body here, but no diagnostic task.
    removed.enabled = false;
    changed.changed = {renewed, removed};
    const auto text = compactJson([&](utils::ISerializer& s) {
        // The surrounding object and array are written by the test itself, because
        // serializeChangedRule handles one rule at a time.
        s.beginObject();
        s.writeName("lastVersion");
        s.writeNumber(changed.lastVersion);
        s.writeName("changed");
        s.beginArray();
        for (const auto& rule : changed.changed)
        {
            // Called before each rule so that the serializer knows a new array element begins.
            s.nextElement();
            web::serializeChangedRule(s, rule);
        }
        s.endArray();
        s.endObject();
    });
    EXPECT_EQ(text, goldenText("changed_rules"));
}

TEST(DomainStoredRecordsTest, PurgeRunsWithAndWithoutTheirEnd)
{
    da::PurgeStats finished;
    finished.purgeId = 1;
    finished.startTime = storedTime(2024, 1, 2, 3, 4, 5);
    finished.endTime = storedTime(2024, 1, 2, 3, 10, 0);
    finished.status = 0;
    // Neither the status time nor the purge id appears in the expected text, which has the start,
    // the stop, the message and the status alone.
    finished.statusTime = finished.endTime;
    finished.statusText = "done";
    // A run still going has no end: all its fields are zero.
    da::PurgeStats running;
    running.purgeId = 2;
    running.startTime = storedTime(2024, 1, 3, 3, 4, 5);
    running.status = 1;
    running.statusTime = running.startTime;
    running.statusText = "running \"now\"";
    EXPECT_EQ(compactJson([&](utils::ISerializer& s) { web::serializePurgeStats(s, finished); }),
              R"({"start": "2024-01-02T03:04:05Z","stop": "2024-01-02T03:10:00Z","message": "done","status": 0})");
    // An end time left at zero is written as "stop": null, not as a date, and the quotes in the
    // message are escaped.
    EXPECT_EQ(compactJson([&](utils::ISerializer& s) { web::serializePurgeStats(s, running); }),
              R"({"start": "2024-01-03T03:04:05Z","stop": null,"message": "running \"now\"","status": 1})");
}

}  // namespace domain_writers_test
