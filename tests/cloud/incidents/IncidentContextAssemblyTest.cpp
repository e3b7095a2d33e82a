#include <gtest/gtest.h>

#include <string>

#include "cloud/incidents/IncidentContextAssembly.h"
#include "common/utils/UuidText.h"
#include "db/access/ProcessTree.h"
#include "support/FakeProcessesData.h"
#include "support/RecordingReporter.h"

namespace
{

namespace ki = kelvo_incidents;

const boost::uuids::uuid KnownProcess = utils::parseUuid("4f4f4f4f-0000-4000-8000-000000000042");

struct KnownProcesses : vqtest::FakeProcessesData
{
    std::optional<da::KelvoProcessIdentifier> getProcessKelvoUuidById(std::int64_t id) override
    {
        script.call<bool>("getProcessKelvoUuidById");
        if (id != 42)
            return std::nullopt;
        return da::KelvoProcessIdentifier(KnownProcess, boost::uuids::uuid{});
    }
};

TEST(TriggerEventProcessUuids, EmptyUuidsAreFilledFromTheProcessIdAndOtherTextsStay)
{
    struct Case
    {
        const char* json;
        bool filled;
        bool logged;
    };
    const Case cases[] = {
        {R"({"sourceProcessUuid":"","sourceProcessId":42})", true, false},
        {R"({"targetProcessUuid":"","targetProcessId":42,"other":1})", true, false},
        {R"({"sourceProcessUuid":"","sourceProcessId":7})", false, false},
        {R"({"sourceProcessUuid":"kept","sourceProcessId":42})", false, false},
        {R"({"sourceProcessUuid":null,"sourceProcessId":42})", false, true},
        {R"({"sourceProcessUuid":"","sourceProcessId":"42"})", false, true},
        {R"([1,2])", false, true},
        {"not json", false, true},
    };
    for (const Case& c : cases)
    {
        KnownProcesses processes;
        vqtest::RecordingReporter log;
        std::string json = c.json;
        ki::fixTriggerEventProcessUuids(json, processes, log);
        EXPECT_EQ(json.find(utils::toUuidString(KnownProcess)) != std::string::npos, c.filled) << c.json << json;
        if (c.logged)
        {
            EXPECT_EQ(json, c.json);
            EXPECT_TRUE(log.contains("KelvoIncidents: error veryfing UUIDs in the trigger event json: ")) << c.json;
        }
        else
        {
            EXPECT_TRUE(log.lines().empty()) << c.json;
        }
    }
}

TEST(IndicatorProcessTree, NodesNameOnlyParentsOfTheSameTree)
{
    da::ProcessTreeNodes tree;
    const auto root = utils::parseUuid("10000000-0000-4000-8000-000000000001");
    const auto child = utils::parseUuid("20000000-0000-4000-8000-000000000002");
    tree.nodes[1].uuid = root;
    tree.nodes[1].parentId = 99;
    tree.nodes[1].node.name = "root";
    tree.nodes[2].uuid = child;
    tree.nodes[2].parentId = 1;
    tree.nodes[2].node.pid = 7;
    tree.nodes[2].startTime = 123;

    const auto nodes = ki::toProcessTree(tree);

    ASSERT_EQ(nodes.size(), 2u);
    for (const ki::ProcessTreeNode& node : nodes)
    {
        if (node.processUuid == root)
        {
            EXPECT_FALSE(node.parentProcessUuid);
            EXPECT_EQ(node.name, "root");
        }
        else
        {
            EXPECT_EQ(node.parentProcessUuid, root);
            EXPECT_EQ(node.pid, 7);
            EXPECT_EQ(node.timeStarted, 123);
        }
    }
}

}  // namespace
