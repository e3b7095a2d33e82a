// The resolve-exclusions task's detections cache on MariaDB: which detections a rule's targets cache, how
// the cache reads back from a rule on, and the marking of resolved detections with their task.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "db/access/IBackgroundTasksData.h"
#include "db/access/ReevaluatedRuleInfo.h"
#include "db/access/ResolveExclusionsTaskInfo.h"
#include "support/FakeTreeNode.h"
#include "tests/db/access/DataAccessFixture.h"

namespace
{

using datest::DataAccessTest;

// A group or computer with children, as the groups tree hands them out.
class ExclusionTreeNode : public vqtest::FakeTreeNode
{
public:
    ExclusionTreeNode(int id, bool group) : FakeTreeNode(id, da::NodeInfo(u"n", {})), m_group(group) {}
    bool isGroup() const override { return m_group; }
    groups::NodeChildren getChildren() const override { return m_children; }
    void add(const groups::INodePtr& child) { m_children.emplace(m_children.size() + 1, child); }

private:
    bool m_group;
    groups::NodeChildren m_children;
};

class DataAccessResolveExclusions : public DataAccessTest
{
protected:
    void SetUp() override
    {
        DataAccessTest::SetUp();
        query("DELETE FROM alarms; DELETE FROM resolve_exclusions_task_alarms; DELETE FROM background_tasks");
    }

    // The query's result without the client's line end.
    static std::string value(const std::string& sql)
    {
        std::string text = query(sql);
        while (!text.empty() && text.back() == '\n')
            text.pop_back();
        return text;
    }

    static void alarm(int id, int rule, int computer, int resolved = 0)
    {
        query("INSERT INTO alarms (id, created, rule_id, client_id, resolved) VALUES (" + std::to_string(id) +
              ", UTC_TIMESTAMP(), " + std::to_string(rule) + ", " + std::to_string(computer) + ", " +
              std::to_string(resolved) + ")");
    }
};

TEST_F(DataAccessResolveExclusions, CachesTheOpenDetectionsOfTheRuleBelowTheTargets)
{
    // Group 10 holds group 11 (with computer 111) and computer 12; computer 20 lies outside.
    auto group = std::make_shared<ExclusionTreeNode>(10, true);
    auto subgroup = std::make_shared<ExclusionTreeNode>(11, true);
    subgroup->add(std::make_shared<ExclusionTreeNode>(111, false));
    group->add(subgroup);
    group->add(std::make_shared<ExclusionTreeNode>(12, false));
    alarm(1, 7, 111);
    alarm(2, 7, 12);
    alarm(3, 7, 20);     // outside the targets
    alarm(4, 8, 12);     // another rule
    alarm(5, 7, 12, 1);  // resolved already
    alarm(6, 9, 12);
    auto data = make();

    data.area<da::IBackgroundTasksData>()->cacheRuleDetectionsToReevaluate(5, true, 7, {group});
    data.area<da::IBackgroundTasksData>()->cacheRuleDetectionsToReevaluate(5, false, 9, {group});
    // Caching a rule twice keeps each detection once.
    data.area<da::IBackgroundTasksData>()->cacheRuleDetectionsToReevaluate(5, true, 7, {group});
    data.area<da::IBackgroundTasksData>()->cacheRuleDetectionsToReevaluate(6, false, 7, {});

    std::map<std::int32_t, da::ReevaluatedRuleInfo> cache =
        data.area<da::IBackgroundTasksData>()->fetchRuleDetectionsToReevaluate(5, 0);
    ASSERT_EQ(cache.size(), 2u);
    EXPECT_TRUE(cache[7].ruleFlag);
    EXPECT_EQ(cache[7].alarmIds, (std::vector<std::int32_t>{1, 2}));
    EXPECT_FALSE(cache[9].ruleFlag);
    EXPECT_EQ(cache[9].alarmIds, std::vector<std::int32_t>{6});

    // From a rule on: the rules before it are left out.
    const std::map<std::int32_t, da::ReevaluatedRuleInfo> rest =
        data.area<da::IBackgroundTasksData>()->fetchRuleDetectionsToReevaluate(5, 8);
    ASSERT_EQ(rest.size(), 1u);
    EXPECT_EQ(rest.begin()->first, 9);

    // Another task's cache is its own.
    EXPECT_TRUE(data.area<da::IBackgroundTasksData>()->fetchRuleDetectionsToReevaluate(6, 0).empty());

    data.area<da::IBackgroundTasksData>()->cleanRuleDetectionsCache(5);
    EXPECT_TRUE(data.area<da::IBackgroundTasksData>()->fetchRuleDetectionsToReevaluate(5, 0).empty());
}

TEST_F(DataAccessResolveExclusions, MarksDetectionsAndFindsTheTaskOfAnExclusion)
{
    alarm(4, 1, 1);
    alarm(8, 1, 1);
    alarm(15, 1, 1);
    alarm(16, 1, 1);
    auto data = make();
    data.area<da::IBackgroundTasksData>()->setResolveTaskIdForAlarms(3, {4, 8, 15});
    data.area<da::IBackgroundTasksData>()->setResolveTaskIdForAlarms(3, {});
    EXPECT_EQ(value("SELECT GROUP_CONCAT(id ORDER BY id) FROM alarms WHERE resolve_task_id = 3"), "4,8,15");

    EXPECT_EQ(data.area<da::IBackgroundTasksData>()->getResolveExclusionsTaskByExclusionId(40), std::nullopt);

    da::ResolveExclusionsTaskInfo task;
    task.name = "resolve";
    task.exclusionId = 40;
    const std::optional<std::int32_t> made = data.area<da::IBackgroundTasksData>()->newBackgroundTask(task, nullptr, 0);
    ASSERT_TRUE(made);
    const std::int32_t stored = made.value_or(-1);
    EXPECT_EQ(data.area<da::IBackgroundTasksData>()->getResolveExclusionsTaskByExclusionId(40),
              std::optional<std::int32_t>(stored));

    // A removed task no longer works for the exclusion; deleting it empties its cache.
    alarm(23, 2, 1);
    auto computer = std::make_shared<ExclusionTreeNode>(1, false);
    data.area<da::IBackgroundTasksData>()->cacheRuleDetectionsToReevaluate(stored, false, 2, {computer});
    ASSERT_TRUE(data.area<da::IBackgroundTasksData>()->deleteBackgroundTask(stored, nullptr));
    EXPECT_EQ(data.area<da::IBackgroundTasksData>()->getResolveExclusionsTaskByExclusionId(40), std::nullopt);
    EXPECT_EQ(value("SELECT COUNT(*) FROM resolve_exclusions_task_alarms"), "0");
}

}  // namespace
