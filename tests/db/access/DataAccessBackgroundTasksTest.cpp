// The users' background task rows on MariaDB: stored with the fields of their kind, read back, advanced,
// renamed, resumed, marked removed and listed.
#include <gtest/gtest.h>

#include <cstdint>
#include <ctime>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <boost/uuid/uuid.hpp>

#include "common/utils/UuidText.h"
#include "db/access/AuditActor.h"
#include "db/access/IBackgroundTasksData.h"
#include "db/access/ResolveExclusionsTaskInfo.h"
#include "db/access/RuleMatchingTaskInfo.h"
#include "db/access/SearchTaskInfo.h"
#include "tests/db/access/DataAccessFixture.h"

namespace
{

using datest::DataAccessTest;

std::tm utc(int year, int month, int day, int hour = 0, int minute = 0, int second = 0)
{
    std::tm time{};
    time.tm_year = year - 1900;
    time.tm_mon = month - 1;
    time.tm_mday = day;
    time.tm_hour = hour;
    time.tm_min = minute;
    time.tm_sec = second;
    return time;
}

const boost::uuids::uuid alice = utils::parseUuid("a11ce000-0000-4000-8000-000000000001");

class DataAccessBackgroundTasks : public DataAccessTest
{
protected:
    void SetUp() override
    {
        DataAccessTest::SetUp();
        query(
            "DELETE FROM background_tasks; DELETE FROM background_task_rules; DELETE FROM search_task_access;"
            "DELETE FROM search_results; DELETE FROM rules; DELETE FROM console_user_names; DELETE FROM object_targets;"
            "DELETE FROM clients_groups WHERE id <> 1");
        query("INSERT INTO rules (id, family_id, xml) VALUES (3, 30, '<r/>'), (5, 50, '<r/>')");
        query("INSERT INTO console_user_names (user_uuid, name) VALUES (UNHEX('A11CE000000040008000000000000001'), "
              "'Alice')");
    }

    template <typename Task>
    static Task common(const std::string& name)
    {
        Task task;
        task.name = name;
        task.authorUuid = alice;
        task.creationTime = utc(2026, 12, 1, 8, 30, 0);
        return task;
    }

    std::int32_t store(const da::BackgroundTaskInfo& task, const da::AuditActor* actor = nullptr)
    {
        const std::int32_t id = make().area<da::IBackgroundTasksData>()->newBackgroundTask(task, actor, 1).value_or(-1);
        EXPECT_GT(id, 0);
        return id;
    }

    // The query's single value, without the client's line end.
    static std::string value(const std::string& sql)
    {
        std::string text = query(sql);
        while (!text.empty() && text.back() == '\n')
            text.pop_back();
        return text;
    }

    static std::string stateOf(std::int32_t id)
    {
        return value("SELECT state FROM background_tasks WHERE id = " + std::to_string(id));
    }
};

TEST_F(DataAccessBackgroundTasks, EachKindReadsBackTheFieldsItWasStoredWith)
{
    auto matching = common<da::RuleMatchingTaskInfo>("re-match");
    matching.fromDate = utc(2026, 11, 1);
    matching.toDate = utc(2026, 11, 30, 23, 59, 59);
    matching.groupId = 1;
    matching.maxAlarms = 500;
    matching.globalAlarms = true;
    matching.rules = {5, 3};
    const std::int32_t matchingId = store(matching);

    auto search = common<da::SearchTaskInfo>("find cmd");
    search.groupId = 1;
    search.query = R"({"text":"cmd.exe"})";
    const std::int32_t searchId = store(search);

    query("INSERT INTO object_targets (object_type, object_id, group_id) VALUES (6, 77, 20), (6, 77, 10), "
          "(6, 78, 30), (2, 77, 30)");
    auto resolve = common<da::ResolveExclusionsTaskInfo>("resolve");
    resolve.exclusionId = 77;
    resolve.ruleFamilyIds = {5, 3};
    const std::int32_t resolveId = store(resolve);

    const auto readMatching = make().area<da::IBackgroundTasksData>()->getBackgroundTask(matchingId, true);
    const auto* m = dynamic_cast<const da::RuleMatchingTaskInfo*>(readMatching.get());
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->taskId, matchingId);
    EXPECT_EQ(m->name, "re-match");
    EXPECT_EQ(m->authorUuid, alice);
    EXPECT_EQ(m->authorName, "Alice");
    EXPECT_EQ(m->creationTime.tm_mday, 1);
    EXPECT_EQ(m->creationTime.tm_hour, 8);
    EXPECT_EQ(m->state, da::BackgroundTaskState::Pending);
    EXPECT_EQ(m->toDate.tm_mday, 30);
    EXPECT_EQ(m->maxAlarms, 500u);
    EXPECT_TRUE(m->globalAlarms);
    EXPECT_FALSE(m->ignoreExclusions);
    EXPECT_EQ(m->rules, (std::vector<std::int32_t>{5, 3})) << "in the order given";
    EXPECT_EQ(m->ruleFamilyIds, (std::vector<std::int32_t>{50, 30}));

    const auto readSearch = make().area<da::IBackgroundTasksData>()->getBackgroundTask(searchId, true);
    const auto* s = dynamic_cast<const da::SearchTaskInfo*>(readSearch.get());
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->query, search.query);
    EXPECT_FALSE(s->fromDate) << "an open window reads as absent";
    EXPECT_EQ(value("SELECT COUNT(*) FROM search_task_access WHERE task_id = " + std::to_string(searchId)), "1");

    const auto readResolve = make().area<da::IBackgroundTasksData>()->getBackgroundTask(resolveId, true);
    const auto* r = dynamic_cast<const da::ResolveExclusionsTaskInfo*>(readResolve.get());
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->exclusionId, 77);
    EXPECT_EQ(r->ruleFamilyIds, (std::set<std::int32_t>{3, 5}));
    EXPECT_EQ(r->targetGroupIds, (std::vector<std::int32_t>{10, 20})) << "the exclusion's targets";

    EXPECT_EQ(make().area<da::IBackgroundTasksData>()->getBackgroundTask(resolveId + 1000, true), nullptr);
}

TEST_F(DataAccessBackgroundTasks, RuleFilterLeavesOutRulesDeletedSinceTheTaskWasMade)
{
    auto matching = common<da::RuleMatchingTaskInfo>("re-match");
    matching.rules = {3, 5};
    const std::int32_t id = store(matching);
    query("DELETE FROM rules WHERE id = 5");

    const auto filtered = make().area<da::IBackgroundTasksData>()->getBackgroundTask(id, true);
    const auto unfiltered = make().area<da::IBackgroundTasksData>()->getBackgroundTask(id, false);
    EXPECT_EQ(dynamic_cast<const da::RuleMatchingTaskInfo&>(*filtered).rules, (std::vector<std::int32_t>{3}));
    EXPECT_EQ(dynamic_cast<const da::RuleMatchingTaskInfo&>(*unfiltered).rules, (std::vector<std::int32_t>{3, 5}));
}

TEST_F(DataAccessBackgroundTasks, NamesAreCutToTheColumnWithoutSplittingASurrogatePair)
{
    struct Case
    {
        std::string name;
        std::string expected;
    };
    const std::string emoji = "\xF0\x9F\x98\x80";  // two UTF-16 units
    const std::vector<Case> cases{
        {std::string(300, 'a'), std::string(256, 'a')},
        {std::string(255, 'b') + emoji, std::string(255, 'b')},
        {std::string(254, 'c') + emoji, std::string(254, 'c') + emoji},
    };
    for (const Case& c : cases)
    {
        const std::int32_t id = store(common<da::SearchTaskInfo>(c.name));
        EXPECT_EQ(make().area<da::IBackgroundTasksData>()->getBackgroundTask(id, true)->name, c.expected)
            << c.name.size();
        ASSERT_TRUE(make().area<da::IBackgroundTasksData>()->renameBackgroundTask(id, c.name, nullptr));
        EXPECT_EQ(make().area<da::IBackgroundTasksData>()->getBackgroundTask(id, true)->name, c.expected);
    }
}

TEST_F(DataAccessBackgroundTasks, ANilCreatorIsStoredAsNullAndReadsBackNil)
{
    auto task = common<da::SearchTaskInfo>("anonymous");
    task.authorUuid = boost::uuids::uuid{};
    const std::int32_t id = store(task);
    EXPECT_EQ(value("SELECT creator_uuid IS NULL FROM background_tasks WHERE id = " + std::to_string(id)), "1");
    EXPECT_TRUE(make().area<da::IBackgroundTasksData>()->getBackgroundTask(id, true)->authorUuid.is_nil());
}

TEST_F(DataAccessBackgroundTasks, ProgressIsWrittenPerKindAndCappedForRuleTasks)
{
    auto matching = common<da::RuleMatchingTaskInfo>("m");
    matching.taskId = store(matching);
    matching.progress = 140;
    matching.alarmsRaised = 4;
    matching.firstObjectId = 10;
    matching.currentObjectId = 6'000'000'000;
    matching.lastObjectId = 7'000'000'000;
    make().area<da::IBackgroundTasksData>()->updateBackgroundTaskProgress(matching);
    const auto m = make().area<da::IBackgroundTasksData>()->getBackgroundTask(matching.taskId, true);
    const auto& readM = dynamic_cast<const da::RuleMatchingTaskInfo&>(*m);
    EXPECT_EQ(readM.progress, 100u);
    EXPECT_EQ(readM.alarmsRaised, 4u);
    EXPECT_EQ(readM.currentObjectId, 6'000'000'000);
    EXPECT_EQ(readM.lastObjectId, 7'000'000'000);

    auto search = common<da::SearchTaskInfo>("s");
    search.taskId = store(search);
    search.progress = 37;
    search.stepIndex = 2;
    search.fromDate = utc(2026, 1, 2, 3, 4, 5);
    search.flags = 65535;
    make().area<da::IBackgroundTasksData>()->updateBackgroundTaskProgress(search);
    const auto s = make().area<da::IBackgroundTasksData>()->getBackgroundTask(search.taskId, true);
    const auto& readS = dynamic_cast<const da::SearchTaskInfo&>(*s);
    EXPECT_EQ(readS.progress, 37u);
    EXPECT_EQ(readS.stepIndex, 2);
    ASSERT_TRUE(readS.fromDate);
    EXPECT_EQ(readS.fromDate->tm_sec, 5);
    EXPECT_EQ(readS.flags, 65535);

    auto resolve = common<da::ResolveExclusionsTaskInfo>("r");
    resolve.taskId = store(resolve);
    resolve.currentRuleId = 5;
    resolve.detectionsCached = 1;
    make().area<da::IBackgroundTasksData>()->updateBackgroundTaskProgress(resolve);
    const auto r = make().area<da::IBackgroundTasksData>()->getBackgroundTask(resolve.taskId, true);
    EXPECT_EQ(dynamic_cast<const da::ResolveExclusionsTaskInfo&>(*r).currentRuleId, 5);
    EXPECT_EQ(dynamic_cast<const da::ResolveExclusionsTaskInfo&>(*r).detectionsCached, 1);
}

TEST_F(DataAccessBackgroundTasks, StateChangesAndDeletionsAreAuditedForAUserOnly)
{
    const std::int32_t id = store(common<da::SearchTaskInfo>("s"));
    query("INSERT INTO search_results (task_id, object_type, object_id) VALUES (" + std::to_string(id) + ", 8, 1)");
    bool written = false;
    const da::AuditActor actor{alice, [&written] { written = true; }};

    ASSERT_TRUE(
        make().area<da::IBackgroundTasksData>()->setBackgroundTaskState(id, da::BackgroundTaskState::Paused, nullptr));
    EXPECT_EQ(stateOf(id), "2");
    EXPECT_EQ(value("SELECT COUNT(*) FROM action_history"), "0");

    ASSERT_TRUE(
        make().area<da::IBackgroundTasksData>()->setBackgroundTaskState(id, da::BackgroundTaskState::Running, &actor));
    EXPECT_TRUE(written);
    EXPECT_EQ(value("SELECT object_id, second_id, object_type, operation FROM action_history"),
              std::to_string(id) + "\t1\t7\t80");

    ASSERT_TRUE(make().area<da::IBackgroundTasksData>()->deleteBackgroundTask(id, &actor));
    EXPECT_EQ(stateOf(id), "5") << "the row stays, marked removed";
    EXPECT_EQ(value("SELECT COUNT(*) FROM search_results"), "0");
    EXPECT_EQ(value("SELECT COUNT(*) FROM search_task_access"), "0");
    EXPECT_EQ(value("SELECT second_id, operation FROM action_history ORDER BY id DESC LIMIT 1"), "-1\t3");

    EXPECT_FALSE(make().area<da::IBackgroundTasksData>()->deleteBackgroundTask(id + 1000, nullptr));
}

TEST_F(DataAccessBackgroundTasks, ARemovedRuleMatchingTaskLeavesItsDetectionsAsOrdinaryOnes)
{
    const std::int32_t removed = store(common<da::RuleMatchingTaskInfo>("gone"));
    const std::int32_t kept = store(common<da::RuleMatchingTaskInfo>("kept"));
    query("DELETE FROM alarms; INSERT INTO alarms (id, created, origin) VALUES (1, UTC_TIMESTAMP(), " +
          std::to_string(removed) + "), (2, UTC_TIMESTAMP(), " + std::to_string(kept) + "), (3, UTC_TIMESTAMP(), 0)");
    ASSERT_TRUE(make().area<da::IBackgroundTasksData>()->deleteBackgroundTask(removed, nullptr));
    EXPECT_EQ(stateOf(removed), "5");
    EXPECT_EQ(query("SELECT id, origin FROM alarms ORDER BY id"), "1\t0\n2\t" + std::to_string(kept) + "\n3\t0\n")
        << "the detections stay, no longer the removed task's";
}

TEST_F(DataAccessBackgroundTasks, ResumingClearsASearchTasksResultsOnlyWhenAsked)
{
    const std::int32_t search = store(common<da::SearchTaskInfo>("s"));
    const std::int32_t matching = store(common<da::RuleMatchingTaskInfo>("m"));
    query("INSERT INTO search_results (task_id, object_type, object_id) VALUES (" + std::to_string(search) +
          ", 8, 1), (" + std::to_string(matching) + ", 8, 2)");
    query("DELETE FROM search_task_access");

    ASSERT_TRUE(make().area<da::IBackgroundTasksData>()->resumeBackgroundTask(search, nullptr, false, true));
    EXPECT_EQ(value("SELECT COUNT(*) FROM search_results"), "2");

    ASSERT_TRUE(make().area<da::IBackgroundTasksData>()->resumeBackgroundTask(matching, nullptr, true, true));
    EXPECT_EQ(value("SELECT COUNT(*) FROM search_results"), "2") << "other kinds keep their rows";

    ASSERT_TRUE(make().area<da::IBackgroundTasksData>()->resumeBackgroundTask(search, nullptr, true, false));
    EXPECT_EQ(value("SELECT COUNT(*) FROM search_results"), "1");
    EXPECT_EQ(value("SELECT COUNT(*) FROM search_task_access"), "0");

    ASSERT_TRUE(make().area<da::IBackgroundTasksData>()->resumeBackgroundTask(search, nullptr, true, true));
    EXPECT_EQ(value("SELECT COUNT(*) FROM search_task_access"), "1") << "the access is rebuilt";

    EXPECT_FALSE(make().area<da::IBackgroundTasksData>()->resumeBackgroundTask(search + 1000, nullptr, true, true));
}

TEST_F(DataAccessBackgroundTasks, ListingGivesEveryTaskItsClassWithTheCommonFieldsOnly)
{
    auto matching = common<da::RuleMatchingTaskInfo>("m");
    matching.maxAlarms = 9;
    const std::int32_t first = store(matching);
    const std::int32_t second = store(common<da::SearchTaskInfo>("s"));
    const std::int32_t third = store(common<da::ResolveExclusionsTaskInfo>("r"));
    query("INSERT INTO background_tasks (type, name, created, modified) VALUES (3, 'unknown kind', NOW(), NOW())");

    const std::vector<std::unique_ptr<da::BackgroundTaskInfo>> tasks =
        make().area<da::IBackgroundTasksData>()->getBackgroundTasks();
    ASSERT_EQ(tasks.size(), 3u);
    EXPECT_EQ(tasks[0]->taskId, first);
    ASSERT_NE(dynamic_cast<const da::RuleMatchingTaskInfo*>(tasks[0].get()), nullptr);
    EXPECT_EQ(dynamic_cast<const da::RuleMatchingTaskInfo&>(*tasks[0]).maxAlarms, 0u);
    EXPECT_EQ(tasks[0]->authorName, "Alice");
    EXPECT_EQ(tasks[1]->taskId, second);
    EXPECT_NE(dynamic_cast<const da::SearchTaskInfo*>(tasks[1].get()), nullptr);
    EXPECT_EQ(tasks[2]->taskId, third);
    EXPECT_NE(dynamic_cast<const da::ResolveExclusionsTaskInfo*>(tasks[2].get()), nullptr);
}

TEST_F(DataAccessBackgroundTasks, ACreatedTaskIsAuditedAndGetsItsComment)
{
    auto task = common<da::SearchTaskInfo>("s");
    task.comment = "look for the dropper";
    const da::AuditActor actor{alice, {}};
    const std::int32_t id = store(task, &actor);
    EXPECT_EQ(value("SELECT object_id, second_id, object_type, operation FROM action_history ORDER BY id LIMIT 1"),
              std::to_string(id) + "\t2\t7\t1");
    EXPECT_NE(value("SELECT COUNT(*) FROM comments WHERE object_id = " + std::to_string(id)), "0");
}

}  // namespace
