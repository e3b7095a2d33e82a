/*
 * The steps that gather the data sent along with an incident run here against scripted database
 * fakes. One part fills empty process UUIDs in a trigger event's JSON, one turns a database
 * process tree into the nodes the service takes, and the last fetches the whole context for a set
 * of incident objects. The fakes count the calls they get, so the tests check which queries were
 * made as well as what came back. A test scripts the answers first, then fetches, then reads the
 * counts and the log.
 */
#include <gtest/gtest.h>

#include <string>

#include "cloud/incidents/IncidentContextAssembly.h"
#include "common/utils/UuidText.h"
#include "db/access/ProcessTree.h"
#include "support/FakeAlarmDetailsData.h"
#include "support/FakeIncidentContextData.h"
#include "support/FakeProcessesData.h"
#include "support/RecordingReporter.h"

namespace
{

namespace ki = kelvo_incidents;

// The one process the fake database knows, under the numeric id 42.
const boost::uuids::uuid KnownProcess = utils::parseUuid("4f4f4f4f-0000-4000-8000-000000000042");

// The lookup answers for id 42 alone, with a nil computer UUID, and finds nothing for other ids. A
// case with id 7 therefore stands for a process that is no longer in the database.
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

// Three outcomes are told apart. An empty UUID with a known numeric id is filled in. An unknown id
// or a UUID that is already there changes nothing and is not worth a log line. A value of the
// wrong type, such as null or the text "42", a document that is not an object, or text that is not
// JSON is logged.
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
        // The test looks for the UUID in the text instead of comparing whole documents, so it does
        // not depend on how the JSON is written out again.
        EXPECT_EQ(json.find(utils::toUuidString(KnownProcess)) != std::string::npos, c.filled) << c.json << json;
        if (c.logged)
        {
            // After an error the caller must still have the original text, byte for byte, because
            // the event is used even when it could not be completed.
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
    // No node has the key 99, so the root's parent lies outside the tree and must be left out of
    // its node. The child's parent id 1 is the root's key and is turned into the root's UUID.
    tree.nodes[1].parentId = 99;
    tree.nodes[1].node.name = "root";
    tree.nodes[2].uuid = child;
    tree.nodes[2].parentId = 1;
    tree.nodes[2].node.pid = 7;
    tree.nodes[2].startTime = 123;

    const auto nodes = ki::toProcessTree(tree);

    ASSERT_EQ(nodes.size(), 2u);
    // Nodes are recognised by UUID, so the test does not require an order of the result.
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

// The fakes and the log live here beyond the call to fetch, so a test can script them before it
// and read their calls after it.
struct ContextSources
{
    vqtest::FakeIncidentContextData context;
    vqtest::FakeAlarmDetailsData alarms;
    vqtest::FakeProcessesData processes;
    vqtest::RecordingReporter log;

    ki::IncidentContext fetch(const ki::IncidentObjects& objects)
    {
        return ki::fetchIncidentContext({context, alarms, processes}, log, {}, objects);
    }
};

// Nothing asked for must cost no database query in any of the three sources, not even one with an
// empty list.
TEST(IncidentContextFetch, NoObjectsAskNothing)
{
    ContextSources sources;
    const ki::IncidentContext context = sources.fetch({});
    EXPECT_TRUE(context.indicators.empty() && context.processes.empty() && context.modules.empty());
    EXPECT_TRUE(sources.context.script.calls().empty());
    EXPECT_TRUE(sources.processes.script.calls().empty());
    EXPECT_TRUE(sources.alarms.script.calls().empty());
}

// Each indicator is completed as far as the data allows: Mitre techniques only for a rule, a process tree only
// for a process the database knows, and every indicator's process fetched with the incident's own.
TEST(IncidentContextFetch, IndicatorsAreCompletedAsFarAsTheDataAllows)
{
    const auto computer = utils::parseUuid("c0000000-0000-4000-8000-0000000000c0");
    const da::KelvoProcessIdentifier known(utils::parseUuid("a0000000-0000-4000-8000-0000000000a1"), computer);
    const da::KelvoProcessIdentifier incidentProcess(utils::parseUuid("b0000000-0000-4000-8000-0000000000b1"),
                                                     computer);
    // A processId of -1 means that the database does not know the indicator's process; it is
    // turned into an empty optional where the answer is scripted. The last three members are what
    // the case expects: two call counts and the log text, null for an empty log.
    struct Case
    {
        const char* name;
        std::uint32_t ruleId;
        std::int64_t processId;
        bool treeFails;
        std::size_t mitreCalls;
        std::size_t treeCalls;
        const char* logged;
    };
    // The first two cases differ in the rule id alone, 31 against 0, and so in whether Mitre names
    // are read. In the third the process id lookup finds nothing, so no tree is asked for and the
    // reason is logged, yet the context is still returned.
    const Case cases[] = {
        {"rule with a known process", 31, 9, false, 1, 1, nullptr},
        {"no rule", 0, 9, false, 0, 1, nullptr},
        {"process unknown", 0, -1, false, 0, 0, "failed to fetch process DB ID by Kelvo ID"},
        // An unreadable tree fails the whole context: the request that wanted it answers the database's error.
        {"tree unreadable", 0, 9, true, 0, 1, nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ContextSources sources;
        ki::IndicatorContext indicator;
        indicator.details.ruleId = c.ruleId;
        indicator.processIdentifier = known;
        indicator.computerUuid = computer;
        sources.context.script.answer("getIndicatorsForIncidentContext", std::vector<ki::IndicatorContext>{indicator});
        sources.processes.script.answer("getProcessIdByKelvoUuid",
                                        c.processId == -1 ? std::nullopt : std::optional<std::int64_t>(c.processId));
        if (c.treeFails)
            sources.processes.script.refuse("getProcessTreeForKelvo");
        // The ids and the two process records answer for both processes together: the indicator's
        // and the incident's own.
        sources.processes.script.answer("getProcessIdsByKelvoUuids", std::vector<std::int64_t>{9, 10});
        ki::ProcessContext first;
        first.identifier = known;
        ki::ProcessContext second;
        second.identifier = incidentProcess;
        sources.context.script.answer("getProcessesForIncidentContext", std::vector<ki::ProcessContext>{first, second});

        ki::IncidentObjects objects;
        objects.indicators.insert({computer, utils::parseUuid("d0000000-0000-4000-8000-0000000000d1")});
        // The indicator's process is left out of the objects on purpose. It can reach the context
        // only through the indicator.
        objects.processes.insert(incidentProcess);
        if (c.treeFails)
        {
            // There is no context to look at after the throw, so this case checks that the tree
            // was asked for once and goes on to the next.
            EXPECT_THROW(sources.fetch(objects), dbc::DatabaseUnavailableException);
            EXPECT_EQ(sources.processes.script.count("getProcessTreeForKelvo"), c.treeCalls);
            continue;
        }
        const ki::IncidentContext context = sources.fetch(objects);

        ASSERT_EQ(context.indicators.size(), 1u);
        EXPECT_EQ(sources.alarms.script.count("getMitreNames"), c.mitreCalls);
        EXPECT_EQ(sources.processes.script.count("getProcessTreeForKelvo"), c.treeCalls);
        // Both processes must come from one query, not one for the indicator and another for the
        // incident.
        EXPECT_EQ(sources.context.script.count("getProcessesForIncidentContext"), 1u);
        // The indicator's process is a record of the context, but only the incident's own process is its object.
        EXPECT_EQ(context.processes.size(), 2u);
        EXPECT_EQ(context.incidentProcesses.size(), 1u);
        EXPECT_TRUE(context.incidentProcesses.count(incidentProcess));
        if (c.logged)
        {
            EXPECT_TRUE(sources.log.contains(c.logged));
        }
        else
        {
            // Where no message is expected the log must be empty, so a new warning on the ordinary
            // path fails here.
            EXPECT_TRUE(sources.log.lines().empty());
        }
    }
}

}  // namespace
