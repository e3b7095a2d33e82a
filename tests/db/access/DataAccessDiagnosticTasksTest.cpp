// The diagnostic tasks of rules and the module target lists, read and written on MariaDB.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <boost/uuid/uuid.hpp>

#include "common/identifiers/UniqueModuleIdentifier.h"
#include "common/utils/DateTimeText.h"
#include "common/utils/UuidText.h"
#include "db/access/IDiagnosticTasksData.h"
#include "db/access/IModuleInformationData.h"
#include "db/access/IStoredRulesData.h"
#include "tests/db/access/DataAccessFixture.h"

namespace
{

using datest::DataAccessTest;

// Each test starts from emptied rule, task, exclusion and module tables plus two stored rules. The
// tests go two ways: they write through the data-access areas and check with plain SQL, or seed
// rows by SQL and read them back through the areas. The text query returns has tabs between
// columns and a newline after each row, which the expected strings must match.
class DataAccessDiagnosticTasks : public DataAccessTest
{
protected:
    void SetUp() override
    {
        // The override replaces the base set-up, so it has to be called explicitly before the
        // tables are touched.
        DataAccessTest::SetUp();
        // Group 1 is kept because the module test hangs its own groups below it and uses it as a
        // target.
        query("DELETE FROM rules; DELETE FROM diagnostic_tasks; DELETE FROM diagnostic_task_detections;"
              "DELETE FROM diagnostic_task_reports; DELETE FROM exclusions; DELETE FROM exclusions_to_rule;"
              "DELETE FROM object_targets; DELETE FROM modules; DELETE FROM clients_groups WHERE id <> 1");
        // Both rows belong to family 10 and start at the same revision, so a revision that differs
        // later comes from the call under test.
        query("INSERT INTO rules (id, family_id, xml, revision) VALUES (10, 10, '<rule/>', 1), (11, 10, '<v2/>', 1)");
    }

    // The result is the raw query text, newline included: a revision of 50 reads as "50\n".
    // Compare it with another result of this method or with text in that form.
    static std::string revisionOf(int ruleId)
    {
        return query("SELECT revision FROM rules WHERE id = " + std::to_string(ruleId));
    }
};

TEST_F(DataAccessDiagnosticTasks, ATaskIsCreatedLinkedCountedStoppedAndRemoved)
{
    auto data = make();
    const boost::uuids::uuid analysis = utils::parseUuid("a1a1a1a1-0000-4000-8000-00000000000a");
    const int taskId = data.area<da::IDiagnosticTasksData>()->insertNewDiagnosticTask(analysis);
    // Everything below builds on this id, so the test stops here if no task was stored.
    ASSERT_GT(taskId, 0);

    // Inserting a task does not tie it to a rule. Until the link is set, the lookup by rule gives
    // an empty optional.
    std::optional<da::RuleDiagnosticTask> task = data.area<da::IStoredRulesData>()->getDiagnosticTaskByRule(11);
    EXPECT_FALSE(task) << "not linked yet";

    // Revisions are compared only for being different, so the test does not depend on how the next
    // number is chosen.
    const std::string before = revisionOf(11);
    data.area<da::IDiagnosticTasksData>()->updateRuleDiagnosticTaskId(11, taskId);
    EXPECT_NE(revisionOf(11), before);
    task = data.area<da::IStoredRulesData>()->getDiagnosticTaskByRule(11);
    // The optional must hold a task before it is dereferenced, so this check is an ASSERT and not
    // an EXPECT.
    ASSERT_TRUE(task);
    EXPECT_EQ(task->taskId, taskId);
    EXPECT_TRUE(task->isActive);
    EXPECT_EQ(task->analysisUuid, analysis);

    // The link is also followed the other way, from the task to its rule.
    EXPECT_EQ(data.area<da::IDiagnosticTasksData>()->getRuleAssociatedToDiagnosticTask(taskId), std::optional<int>(11));
    EXPECT_EQ(data.area<da::IDiagnosticTasksData>()->getDiagnosticTaskAnalysisUuid(taskId),
              std::optional<boost::uuids::uuid>(analysis));

    EXPECT_EQ(data.area<da::IDiagnosticTasksData>()->getDiagnosticTaskNumberOfStoredDetections(taskId), 0);
    const std::string id = std::to_string(taskId);
    // The detections are written by SQL, and three rows under the task's id must move the count
    // from 0 to 3.
    query("INSERT INTO diagnostic_task_detections (task_id, detection_time, data) VALUES (" + id +
          ", UTC_TIMESTAMP(), 'a'), (" + id + ", UTC_TIMESTAMP(), 'b'), (" + id + ", UTC_TIMESTAMP(), 'c')");
    EXPECT_EQ(data.area<da::IDiagnosticTasksData>()->getDiagnosticTaskNumberOfStoredDetections(taskId), 3);

    // A missing report is an empty optional, which keeps it apart from a report whose text is
    // empty.
    EXPECT_EQ(data.area<da::IDiagnosticTasksData>()->getDiagnosticReportContent(taskId), std::nullopt)
        << "no report yet";
    query("INSERT INTO diagnostic_task_reports (task_id, body) VALUES (" + id + ", 'report text')");
    EXPECT_EQ(data.area<da::IDiagnosticTasksData>()->getDiagnosticReportContent(taskId),
              std::optional<std::string>("report text"));

    // Stopped, the task stays linked for its report and the rule gets a new revision.
    const std::string linked = revisionOf(11);
    data.area<da::IDiagnosticTasksData>()->disableDiagnosticTask(taskId);
    EXPECT_NE(revisionOf(11), linked);
    task = data.area<da::IStoredRulesData>()->getDiagnosticTaskByRule(11);
    ASSERT_TRUE(task);
    EXPECT_FALSE(task->isActive);

    // Removing the link only detaches the task from its rule; the purge then deletes the stored
    // rows. After both steps the lookups by rule and by task are empty.
    data.area<da::IDiagnosticTasksData>()->removeDiagnosticTaskFromRule(taskId);
    data.area<da::IDiagnosticTasksData>()->purgeDiagnosticTaskData(taskId);
    task = data.area<da::IStoredRulesData>()->getDiagnosticTaskByRule(11);
    EXPECT_FALSE(task);
    EXPECT_EQ(data.area<da::IDiagnosticTasksData>()->getRuleAssociatedToDiagnosticTask(taskId), std::nullopt);
    EXPECT_EQ(data.area<da::IDiagnosticTasksData>()->getDiagnosticTaskAnalysisUuid(taskId), std::nullopt);
    // This counts the whole table, which works because set-up emptied it and no other task was
    // created here.
    EXPECT_EQ(query("SELECT COUNT(*) FROM diagnostic_task_detections"), "0\n");
}

TEST_F(DataAccessDiagnosticTasks, ANilAnalysisUuidIsStoredAsNullAndReadBackNil)
{
    auto data = make();
    // A value-initialised uuid has all bytes zero, which is the nil uuid.
    const int taskId = data.area<da::IDiagnosticTasksData>()->insertNewDiagnosticTask(boost::uuids::uuid{});
    // The column is checked directly, because reading back nil alone would not tell a NULL from
    // sixteen stored zero bytes.
    EXPECT_EQ(query("SELECT analysis_uuid IS NULL FROM diagnostic_tasks WHERE id = " + std::to_string(taskId)), "1\n");
    const std::optional<boost::uuids::uuid> read =
        data.area<da::IDiagnosticTasksData>()->getDiagnosticTaskAnalysisUuid(taskId);
    // Two cases must stay apart: an empty optional means there is no such task, while a nil uuid
    // inside it means a task without an analysis.
    ASSERT_TRUE(read) << "a stored task";
    EXPECT_TRUE(read->is_nil());
}

TEST_F(DataAccessDiagnosticTasks, TheTasksNotUpdatedSinceTheCutOffAreListed)
{
    auto data = make();
    const int stale = data.area<da::IDiagnosticTasksData>()->insertNewDiagnosticTask(boost::uuids::uuid{});
    const int fresh = data.area<da::IDiagnosticTasksData>()->insertNewDiagnosticTask(boost::uuids::uuid{});
    // The insert takes no time argument, so both times are overwritten with fixed ones and the
    // result does not hang on the clock.
    query("UPDATE diagnostic_tasks SET last_update = '2020-05-01 00:00:00' WHERE id = " + std::to_string(stale));
    query("UPDATE diagnostic_tasks SET last_update = '2030-05-01 00:00:00' WHERE id = " + std::to_string(fresh));

    // The parsed optional is dereferenced unchecked, so pass only well-formed date texts.
    const auto at = [](const char* text) { return *utils::parseSqlDateTime(text); };
    EXPECT_TRUE(data.area<da::IDiagnosticTasksData>()->getDiagnosticTasksToPurge(at("2020-01-01 00:00:00")).empty())
        << "none before the cut-off";
    // The cut-off of 2025 lies between the two updates of 2020 and 2030, so only the older task is
    // returned.
    EXPECT_EQ(data.area<da::IDiagnosticTasksData>()->getDiagnosticTasksToPurge(at("2025-01-01 00:00:00")),
              std::vector<int>{stale});
}

TEST_F(DataAccessDiagnosticTasks, TheCutOffKeepsATaskUpdatedAtItAndPurgingLeavesTheOtherTasks)
{
    // Tasks 1 and 2 before the cut-off, task 3 updated exactly at it; each linked to a rule of its own with two
    // detections and a report.
    for (const auto& [id, lastUpdate] : std::vector<std::pair<int, std::string>>{
             {1, "2026-11-01 00:00:00"}, {2, "2026-11-16 09:59:59"}, {3, "2026-11-16 10:00:00"}})
    {
        const std::string task = std::to_string(id);
        // Task 3 gets rule 103, and so on, which keeps these rules clear of 10 and 11 from set-up.
        const std::string rule = std::to_string(100 + id);
        // Revision 50 is higher than the 1 used in set-up, so any revision above 50 must have been
        // given out by the calls below.
        query("INSERT INTO rules (id, family_id, name, xml, revision) VALUES (" + rule + ", " + rule +
              ", 'r', '', 50); INSERT INTO diagnostic_tasks (id, rule_id, is_active, created, last_update) VALUES (" +
              task + ", " + rule + ", 1, '2026-10-01', '" + lastUpdate +
              "'); INSERT INTO diagnostic_task_detections (task_id, detection_time) VALUES (" + task +
              ", '2026-10-02'), (" + task +
              ", '2026-10-03'); INSERT INTO diagnostic_task_reports (task_id, body) "
              "VALUES (" +
              task + ", 'report')");
    }
    auto data = make();
    const auto tasks = data.area<da::IDiagnosticTasksData>();
    // The comparison is strict: 09:59:59 is one second older than the cut-off and is listed,
    // 10:00:00 equals it and is not.
    std::vector<int> old = tasks->getDiagnosticTasksToPurge(*utils::parseSqlDateTime("2026-11-16 10:00:00"));
    // Sorting keeps the test independent of the order in which the ids are returned.
    std::sort(old.begin(), old.end());
    ASSERT_EQ(old, (std::vector<int>{1, 2}));

    // All links are removed before anything is purged, so the state in between can be checked.
    for (const int id : old)
        tasks->removeDiagnosticTaskFromRule(id);
    // Detaching sets rule_id to NULL but keeps the task's row; task 3 still points to rule 103.
    EXPECT_EQ(query("SELECT id, rule_id FROM diagnostic_tasks ORDER BY id"), "1\tNULL\n2\tNULL\n3\t103\n");
    // Each detached rule got a revision of its own above every stored one.
    EXPECT_EQ(query("SELECT id FROM rules WHERE revision > 50 ORDER BY revision"), "101\n102\n");
    // Two rules sharing one new revision would also pass the check above, so their difference is
    // tested separately.
    EXPECT_NE(revisionOf(101), revisionOf(102));
    EXPECT_EQ(revisionOf(103), "50\n");

    for (const int id : old)
        tasks->purgeDiagnosticTaskData(id);
    EXPECT_EQ(query("SELECT id FROM diagnostic_tasks"), "3\n");
    // Task 3 keeps both its detections; DISTINCT folds them into one line.
    EXPECT_EQ(query("SELECT DISTINCT task_id FROM diagnostic_task_detections"), "3\n");
    EXPECT_EQ(query("SELECT task_id FROM diagnostic_task_reports"), "3\n");
}

TEST_F(DataAccessDiagnosticTasks, TheExclusionsOfARuleFamilyComeWithTheirBodies)
{
    auto data = make();
    EXPECT_TRUE(data.area<da::IStoredRulesData>()->getExclusionsForRule(10, false).empty());

    // Exclusion 5 is inserted before 3 and is disabled, and 4 belongs to family 99, so order,
    // enabled filter and family filter each have a row to act on.
    query("INSERT INTO exclusions (id, name, comment, xml, enabled, state, creator_uuid) VALUES "
          "(5, 'second', NULL, '<b/>', 0, 0, NULL), (3, 'first', 'why', '<a/>', 1, 0, "
          "UNHEX('0102030405060708090A0B0C0D0E0F10')), (4, 'elsewhere', NULL, '<c/>', 1, 0, NULL);"
          "INSERT INTO exclusions_to_rule (exclusion_id, rule_family_id) VALUES (5, 10), (3, 10), (4, 99)");
    const std::vector<std::pair<da::Exclusion, std::string>> exclusions =
        data.area<da::IStoredRulesData>()->getExclusionsForRule(10, false);
    ASSERT_EQ(exclusions.size(), 2u);
    // Exclusion 3 comes first although 5 was inserted before it.
    EXPECT_EQ(exclusions[0].first.id, 3);
    EXPECT_EQ(exclusions[0].first.definition.name, "first");
    EXPECT_EQ(exclusions[0].first.definition.comment, "why");
    EXPECT_EQ(utils::toUuidString(exclusions[0].first.creatorUuid), "01020304-0506-0708-090a-0b0c0d0e0f10");
    EXPECT_EQ(exclusions[0].second, "<a/>");
    EXPECT_EQ(exclusions[1].first.id, 5);
    EXPECT_FALSE(exclusions[1].first.enabled);
    EXPECT_EQ(exclusions[1].second, "<b/>");

    // With true as the second argument disabled exclusions are left out, so 5 drops away and 3
    // remains.
    const std::vector<std::pair<da::Exclusion, std::string>> enabled =
        data.area<da::IStoredRulesData>()->getExclusionsForRule(10, true);
    ASSERT_EQ(enabled.size(), 1u);
    EXPECT_EQ(enabled[0].first.id, 3);
}

TEST_F(DataAccessDiagnosticTasks, ModulesAreFoundByHashAndTheirTargetsComeWithDetails)
{
    auto data = make();
    const std::string sha1 = "00112233445566778899AABBCCDDEEFF00112233";
    // 62 characters and "01" make 64 hex digits, the 32 bytes of a SHA-256; the SHA-1 above has 40
    // digits for 20 bytes.
    const std::string sha256 = std::string(62, 'a') + "01";
    const auto bySha1 = utils::UniqueModuleIdentifier::fromHexString(sha1);

    EXPECT_FALSE(data.area<da::IModuleInformationData>()->getModuleIdByHash(bySha1));
    // For an unknown module the result is an empty optional, not an empty list of targets.
    EXPECT_FALSE(data.area<da::IModuleInformationData>()->getTargetsDetailsForBlockedHash(bySha1)) << "unknown module";

    query("INSERT INTO modules (moduleId, sha1, sha256) VALUES (42, UNHEX('" + sha1 + "'), UNHEX('" + sha256 + "'))");
    // Module 42 has targets under two object types: type 8 is read for the blocked hash, type 0
    // for the safe flag. Entry 21 is a single client below group 20, and its display name is kept
    // in clients.
    query("INSERT INTO clients_groups (id, parent_id, name, uuid, is_group) VALUES "
          "(20, 1, 'Servers', UNHEX('20202020202020202020202020202020'), 1),"
          "(21, 20, 'web01.corp.example', UNHEX('21212121212121212121212121212121'), 0);"
          "INSERT INTO clients (client_id, display_name, removed) VALUES (21, 'Web one', 0);"
          "INSERT INTO object_targets (object_type, object_id, group_id) VALUES (8, 42, 21), (8, 42, 20), (0, 42, 1)");

    EXPECT_EQ(data.area<da::IModuleInformationData>()->getModuleIdByHash(bySha1), std::optional<std::int64_t>(42));
    const std::optional<utils::UniqueModuleIdentifier> stored =
        data.area<da::IModuleInformationData>()->getModuleHash(42);
    ASSERT_TRUE(stored);
    const utils::UniqueModuleIdentifier& both = *stored;
    // Both hashes must be present before they are dereferenced below.
    ASSERT_TRUE(both.sha1 && both.sha256);
    EXPECT_EQ(*both.sha1, *bySha1.sha1);
    EXPECT_EQ(*both.sha256, *utils::UniqueModuleIdentifier::fromHexString(sha256).sha256);
    EXPECT_FALSE(data.area<da::IModuleInformationData>()->getModuleHash(43));

    // The first lookup used the SHA-1 alone; this one passes the identifier with both hashes.
    const std::optional<std::vector<da::Target>> found =
        data.area<da::IModuleInformationData>()->getTargetsDetailsForBlockedHash(both);
    ASSERT_TRUE(found);
    const std::vector<da::Target>& targets = *found;
    ASSERT_EQ(targets.size(), 2u);
    // Group 20 comes before client 21 although its target row was inserted second.
    EXPECT_EQ(targets[0].id, 20);
    EXPECT_EQ(targets[0].parentId, 1);
    EXPECT_EQ(targets[0].name, "Servers");
    EXPECT_EQ(targets[0].fqdn, "");
    EXPECT_TRUE(targets[0].isTreeGroup);
    EXPECT_EQ(targets[1].id, 21);
    // For a client the display name becomes the name and the name from clients_groups becomes the
    // fqdn. A group keeps its own name and has an empty fqdn.
    EXPECT_EQ(targets[1].name, "Web one");
    EXPECT_EQ(targets[1].fqdn, "web01.corp.example");
    EXPECT_FALSE(targets[1].isTreeGroup);
    ASSERT_TRUE(targets[1].uuid);
    EXPECT_EQ(utils::toUuidString(*targets[1].uuid), "21212121-2121-2121-2121-212121212121");

    const std::vector<da::Target> safe = data.area<da::IModuleInformationData>()->getTargetsDetailsForSafeFlag(42);
    ASSERT_EQ(safe.size(), 1u);
    EXPECT_EQ(safe[0].id, 1);
    // The top group has no parent, which is reported as an empty optional.
    EXPECT_FALSE(safe[0].parentId);
}

}  // namespace
