#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "db/access/DataAccessCore.h"
#include "db/access/IProcessTreesData.h"
#include "db/access/ProcessTree.h"
#include "tests/db/access/DataAccessFixture.h"

namespace process_tree_nodes_test
{

using datest::DataAccessTest;

constexpr std::int64_t kRoot = 10000000001;
constexpr std::int64_t kProcess = 10000000002;
constexpr std::int64_t kChildA = 10000000003;
constexpr std::int64_t kChildB = 10000000004;
constexpr std::int64_t kChildC = 10000000005;
constexpr std::int64_t kGrandChild = 10000000006;

// One computer with root > process > children A, B, C, and A > grand-child; detections on the process
// of every kind the tree tells apart: global or not, silent or not.
class ProcessTreeNodes : public DataAccessTest
{
protected:
    void SetUp() override
    {
        DataAccessTest::SetUp();
        query("DELETE FROM processes; DELETE FROM processes_statistics; DELETE FROM modules; DELETE FROM modules_file;"
              "DELETE FROM alarms; DELETE FROM rules; DELETE FROM rule_localization;"
              "INSERT INTO modules_file (mfId, mfName) VALUES (1, 'cmd.exe'), (2, 'explorer.exe');"
              "INSERT INTO modules (moduleId, sha1, sha256) VALUES (7, UNHEX(REPEAT('AB', 20)), NULL), "
              "(8, NULL, NULL);");
        addProcess(kRoot, 0, 2);
        addProcess(kProcess, kRoot, 1);
        addProcess(kChildA, kProcess, 1);
        addProcess(kChildB, kProcess, 1);
        addProcess(kChildC, kProcess, 1);
        addProcess(kGrandChild, kChildA, 1);
        query("UPDATE processes SET moduleId = 8, integrityLevel = NULL, stop = '2026-12-01 11:00:00' "
              "WHERE processId = " +
              std::to_string(kChildB) + "; INSERT INTO processes_statistics (processId, subprocesses) VALUES (" +
              std::to_string(kProcess) +
              ", 3);"
              "INSERT INTO rules (id, family_id, guid, name, message, xml) VALUES (5, 5, "
              "UNHEX('000102030405060708090A0B0C0D0E0F'), 'Stored rule name', 'What the rule saw', '');"
              "INSERT INTO rule_localization (rule_guid, part, language, text) VALUES "
              "(UNHEX('000102030405060708090A0B0C0D0E0F'), 4, 1, 'Nazwa reguly')");
        // id, event, global, silent, score: events out of id order, so that the order is seen.
        addAlarm(1, 30, true, false, 75);
        addAlarm(2, 10, true, false, 40);
        addAlarm(3, 20, false, false, 10);
        addAlarm(4, 5, true, true, 90);
        addAlarm(5, 40, true, false, 0);
    }

    static void addProcess(std::int64_t id, std::int64_t parent, int file)
    {
        query("INSERT INTO processes (processId, systemPid, moduleId, clientId, start, parentId, ownerId, fileId,"
              " status, depth, cmdLineId, p_last_used, integrityLevel) VALUES (" +
              std::to_string(id) + ", " + std::to_string(id % 1000) + ", 7, 40, '2026-12-01 10:00:00', " +
              std::to_string(parent) + ", 3, " + std::to_string(file) + ", 2, 1, 5, '2026-12-01', 8192)");
    }

    static void addAlarm(int id, std::int64_t eventId, bool global, bool silent, int score)
    {
        query("INSERT INTO alarms (id, created, uuid, rule_uuid, origin, category, severity, process_id, client_id,"
              " rule_id, event_id, threat_name, url, rule_name, is_global, is_silent) VALUES (" +
              std::to_string(id) + ", '2026-12-01 10:00:00', UNHEX(REPEAT('0" + std::to_string(id) +
              "', 16)), UNHEX('000102030405060708090A0B0C0D0E0F'), 2, 3, " + std::to_string(score) + ", " +
              std::to_string(kProcess) + ", 40, 5, " + std::to_string(eventId) +
              ", 'Threat', 'http://bad.example/', NULL, " + (global ? "1" : "0") + ", " + (silent ? "1" : "0") + ")");
    }

    static std::vector<std::int32_t> alarmIds(const da::ProcessTreeNodeInfo& info)
    {
        std::vector<std::int32_t> ids;
        for (const auto& alarm : info.alarms)
            ids.push_back(alarm.id);
        return ids;
    }
};

TEST_F(ProcessTreeNodes, NodeWithChildrenAndDetections)
{
    auto data = make();
    const std::optional<da::ProcessTreeNodeInfo> read =
        data.area<da::IProcessTreesData>()->getProcessTreeNodeInfo(kProcess, false, 100, 300);
    ASSERT_TRUE(read);
    const da::ProcessTreeNodeInfo& info = *read;
    EXPECT_EQ(info.node.id, kProcess);
    EXPECT_EQ(info.node.name, "cmd.exe");
    EXPECT_EQ(info.parentId, kRoot);
    EXPECT_EQ(info.depth, 1);
    EXPECT_EQ(info.node.subprocessesCount, 3u);
    EXPECT_TRUE(info.node.moduleHashes.sha1.has_value());
    EXPECT_FALSE(info.node.moduleHashes.sha256.has_value());

    ASSERT_EQ(info.children.size(), 3u);
    EXPECT_EQ(info.children[0].id, kChildA);
    EXPECT_EQ(info.children[1].id, kChildB);
    EXPECT_TRUE(info.children[1].terminated);
    EXPECT_FALSE(info.children[1].integrityLevel.has_value());
    EXPECT_FALSE(info.children[1].moduleHashes.sha1.has_value());
    EXPECT_FALSE(info.children[0].terminated);
    EXPECT_EQ(info.children[0].integrityLevel, 8192u);

    // Global and not silent, in event order.
    EXPECT_EQ(alarmIds(info), (std::vector<std::int32_t>{2, 1, 5}));
    EXPECT_EQ(info.alarmsCount, 3u);
    const da::ProcessTreeAlarm& first = info.alarms[0];
    EXPECT_EQ(first.severityScore, 40);
    EXPECT_EQ(first.severity, 2);
    EXPECT_EQ(info.alarms[1].severity, 3);
    EXPECT_EQ(info.alarms[2].severity, 0);
    EXPECT_EQ(first.userType, 2);
    EXPECT_EQ(first.threatType, 3);
    EXPECT_EQ(first.uuid.data[0], 0x02);
    EXPECT_EQ(first.ruleFamilyName, "Stored rule name");
    EXPECT_EQ(first.threatName, "Threat");
    EXPECT_EQ(first.blockedUrl, "http://bad.example/");
    EXPECT_EQ(first.description, "What the rule saw");
}

TEST_F(ProcessTreeNodes, LimitsCutTheListsButNotTheCount)
{
    auto data = make();
    struct Case
    {
        bool all;
        int childLimit;
        int alarmLimit;
        std::size_t children;
        std::vector<std::int32_t> alarms;
        std::uint64_t count;
    };
    const Case cases[] = {
        {false, 2, 1, 2, {2}, 3},
        // Private detections too; the silent one never.
        {true, 100, 300, 3, {2, 3, 1, 5}, 4},
        {true, 0, 0, 0, {}, 4},
    };
    for (const Case& c : cases)
    {
        const auto info =
            data.area<da::IProcessTreesData>()->getProcessTreeNodeInfo(kProcess, c.all, c.childLimit, c.alarmLimit);
        ASSERT_TRUE(info);
        EXPECT_EQ(info->children.size(), c.children) << c.childLimit;
        EXPECT_EQ(alarmIds(*info), c.alarms) << c.alarmLimit;
        EXPECT_EQ(info->alarmsCount, c.count) << c.all;
    }
}

TEST_F(ProcessTreeNodes, LocalizedRuleNameAndUnknownProcess)
{
    auto data = make();
    data.core().setLanguageId(1);
    const auto info = data.area<da::IProcessTreesData>()->getProcessTreeNodeInfo(kProcess, false, 1, 1);
    ASSERT_TRUE(info);
    ASSERT_EQ(info->alarms.size(), 1u);
    EXPECT_EQ(info->alarms[0].ruleFamilyName, "Nazwa reguly");

    EXPECT_FALSE(data.area<da::IProcessTreesData>()->getProcessTreeNodeInfo(99, true, 10, 10));
}

TEST_F(ProcessTreeNodes, SelfParentIsNoChildOfItself)
{
    query("UPDATE processes SET parentId = processId WHERE processId = " + std::to_string(kChildC));
    auto data = make();
    const auto info = data.area<da::IProcessTreesData>()->getProcessTreeNodeInfo(kChildC, true, 10, 10);
    ASSERT_TRUE(info);
    EXPECT_TRUE(info->children.empty());

    const da::ProcessTreeNodes tree =
        data.area<da::IProcessTreesData>()->getProcessTreeNodes(kChildC, 5, 5, 10, std::nullopt);
    EXPECT_EQ(tree.nodes.size(), 1u);
    EXPECT_TRUE(tree.childrenIndex.empty());
}

TEST_F(ProcessTreeNodes, MapWithAlarmsAndChildrenIndex)
{
    auto data = make();
    da::ProcessTreeNodes tree =
        data.area<da::IProcessTreesData>()->getProcessTreeNodes(kProcess, 1, 2, 2, std::nullopt);
    std::set<std::int64_t> ids;
    for (const auto& [id, node] : tree.nodes)
        ids.insert(id);
    EXPECT_EQ(ids, (std::set<std::int64_t>{kRoot, kProcess, kChildA, kChildB, kChildC, kGrandChild}));
    // Global, not silent detections only; the list is cut, the count is not.
    EXPECT_EQ(tree.nodes.at(kProcess).alarmsCount, 3u);
    EXPECT_EQ(alarmIds(tree.nodes.at(kProcess)), (std::vector<std::int32_t>{2, 1}));
    EXPECT_EQ(tree.nodes.at(kChildA).alarmsCount, 0u);

    std::map<std::int64_t, std::set<std::int64_t>> index;
    for (const auto& [parent, children] : tree.childrenIndex)
        index[parent] = std::set<std::int64_t>(children.begin(), children.end());
    // The top ancestor is no one's child.
    EXPECT_EQ(index, (std::map<std::int64_t, std::set<std::int64_t>>{
                         {kRoot, {kProcess}}, {kProcess, {kChildA, kChildB, kChildC}}, {kChildA, {kGrandChild}}}));

    // No alarm limit: counts only. A per-level limit of two cuts the first level below the process.
    tree = data.area<da::IProcessTreesData>()->getProcessTreeNodes(kProcess, 0, 1, 0, 2);
    EXPECT_EQ(tree.nodes.size(), 3u);
    EXPECT_EQ(tree.nodes.at(kProcess).alarmsCount, 3u);
    EXPECT_TRUE(tree.nodes.at(kProcess).alarms.empty());
    EXPECT_EQ(tree.childrenIndex.at(kProcess).size(), 2u);
}

}  // namespace process_tree_nodes_test
