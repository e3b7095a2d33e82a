/*
 * Feeds metrics to the telemetry clients and checks the JSON documents that come out. The client
 * tests build a configuration in a temporary folder, make a client over it with a fixed machine
 * identity, add metrics directly, through collectors or as agent JSON text, and then look at what
 * collectPayload returns. The flag given to collectPayload decides whether the stored metrics
 * survive the call, so the order of these calls matters within a test. The server identification,
 * the dummy client and the one-value helper functions are covered as well.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "TelemetryTestConfig.h"
#include "cloud/telemetry/MetricReporting.h"
#include "cloud/telemetry/MetricTypes.h"
#include "cloud/telemetry/ServerIdentification.h"
#include "cloud/telemetry/TelemetryClientDummy.h"
#include "cloud/telemetry/TelemetryClientTellumo.h"
#include "common/system/ComputerName.h"

namespace telemetry
{
namespace
{

// The lambda holds its own copy of the id, so it stays usable after this call returns. A fixed id
// keeps the real computer name out of the expected documents.
TelemetryClientTellumo::IdentificationFunction fixedId(std::string id)
{
    return [id] { return TelemetryClientIdentification{VQApplication::Server, id}; };
}

// The client works on the log and configuration of the given config. The tests declare the config
// first, so it is destroyed after the client.
std::unique_ptr<TelemetryClientTellumo> makeClient(vqtest::TelemetryTestConfig& config,
                                                   dbc::EDbmsType dbms = dbc::EDbmsType_MySQL)
{
    return std::make_unique<TelemetryClientTellumo>(config.log, *config.configuration, dbms, fixedId("MACHINE"));
}

// Adds one integer metric with the value 42 under its own name, or throws. The name is both the
// metric's name and what the client writes to the log on failure, so one word identifies the
// collector in either result.
class CountingCollector : public ITelemetryCollector
{
public:
    CountingCollector(const char* name, bool fails) : m_name(name), m_fails(fails) {}
    void collect(ITelemetryClient& client) override
    {
        // Throws before anything is added, so a failing collector leaves no metric of its own
        // behind.
        if (m_fails)
            throw std::runtime_error("boom");
        client.addMetric(m_name, MetricInt(Value<long long>{42}));
    }
    const char* name() const override { return m_name; }

private:
    // Just the pointer is kept, so the text must outlive the collector; the tests pass string
    // literals.
    const char* m_name;
    bool m_fails;
};

// Two counts with the same name and id add up, 1 + 2 = 3, and stay one stored metric. The integer
// 9 neither replaces nor changes them.
TEST(TelemetryClient, MergesByNameAndRendersDocumentsWithTheServerIdentity)
{
    vqtest::TelemetryTestConfig config;
    auto client = makeClient(config);
    client->addMetric("Db/Ops", MetricsCounted("x", Counter<long long>{1}));
    client->addMetric("Db/Ops", MetricsCounted("x", Counter<long long>{2}));
    client->addMetric("Db/Ops", MetricInt(Value<long long>{9}));  // another type: ignored
    EXPECT_EQ(client->getMetricsCount(), 1u);

    // With false the metrics stay in the client, so a second call must give the same documents
    // again.
    const auto once = client->collectPayload(false);
    EXPECT_EQ(client->collectPayload(false), once);
    ASSERT_EQ(once.size(), 1u);
    // The whole text is compared, so the order of the members and the CRLF line ends are fixed
    // here too. The build version is asked from the client, which lets the expectation hold for
    // any build.
    EXPECT_EQ(once[0],
              "{\r\n\"machineId\": \"MACHINE\",\r\n\"buildVersion\": " +
                  std::to_string(TelemetryClientTellumo::programBuildVersion()) +
                  ",\r\n\"platform\": \"Windows\",\r\n\"dbms\": \"MySQL\",\r\n"
                  "\"userAdvancementLevel\": \"IT Admin\",\r\n\"Msg\": {\r\n\"Db/Ops\": {\r\n\"id\": \"x\",\r\n"
                  "\"value\": 3\r\n}\r\n}\r\n}");

    // With true the documents are still returned, but the client is empty afterwards. The next
    // call then gives an empty list, not a document without metrics.
    EXPECT_EQ(client->collectPayload(true).size(), 1u);
    EXPECT_EQ(client->getMetricsCount(), 0u);
    EXPECT_TRUE(client->collectPayload(true).empty());
}

// Each metric gets a document of its own, ordered by metric name and not by the order of adding:
// b, a, c with c removed gives a, then b. Removing a name that is not stored does nothing.
TEST(TelemetryClient, MetricsComeInNameOrderAndCanBeRemoved)
{
    vqtest::TelemetryTestConfig config;
    auto client = makeClient(config, dbc::EDbmsType_MicrosoftSQL);
    client->addMetric("b", MetricInt(Value<long long>{2}));
    client->addMetric("a", MetricInt(Value<long long>{1}));
    client->addMetric("c", MetricInt(Value<long long>{3}));
    client->removeMetric("c");
    client->removeMetric("missing");
    const auto documents = client->collectPayload(false);
    ASSERT_EQ(documents.size(), 2u);
    EXPECT_NE(documents[0].find("\"Msg\": {\r\n\"a\": 1"), std::string::npos);
    EXPECT_NE(documents[1].find("\"Msg\": {\r\n\"b\": 2"), std::string::npos);
    // The database type is written as the text SQLServer, which differs from the enumerator's
    // name.
    EXPECT_NE(documents[0].find("\"dbms\": \"SQLServer\""), std::string::npos);
    client->clearMetrics();
    EXPECT_EQ(client->getMetricsCount(), 0u);
}

// The broken collector stands between two working ones. This shows that the metrics gathered
// before the exception are kept and that the collectors after it still run.
TEST(TelemetryClient, AFailingCollectorIsLoggedAndTheOthersStillReport)
{
    vqtest::TelemetryTestConfig config;
    auto client = makeClient(config);
    client->addCollector(std::make_unique<CountingCollector>("First", false));
    client->addCollector(std::make_unique<CountingCollector>("Broken", true));
    client->addCollector(std::make_unique<CountingCollector>("Last", false));
    // Nothing was added by hand, so the collectors must run inside this call, before the documents
    // are rendered.
    const auto documents = client->collectPayload(true);
    ASSERT_EQ(documents.size(), 2u);
    EXPECT_NE(documents[0].find("\"First\": 42"), std::string::npos);
    EXPECT_NE(documents[1].find("\"Last\": 42"), std::string::npos);
    EXPECT_TRUE(config.log.contains("TelemetryClient: Error while executing Broken. boom"));
}

// A text with both machineId and buildVersion belongs to an agent: its metrics are kept apart from
// the server's own and rendered with the agent's id and build. The result of the call tells
// whether every member was accepted, not whether anything was stored.
TEST(TelemetryClient, AgentTextsGoToTheAgentAndRefusedMembersFailTheCall)
{
    vqtest::TelemetryTestConfig config;
    auto client = makeClient(config);
    // The metric type is matched without regard to case, as metricint here and MetricInt below
    // both work. The plain number debug does not fail the call, whereas the plain number n in the
    // table below does.
    EXPECT_TRUE(client->addTelemetryJson(
        R"({"machineId": "A", "buildVersion": 7, "platform": "Windows", "debug": 1, "m": {"type": "metricint", "value": 5}})"));
    // Agent metrics are not part of this count, though the payload below contains them.
    EXPECT_EQ(client->getMetricsCount(), 0u);
    auto documents = client->collectPayload(true);
    ASSERT_EQ(documents.size(), 1u);
    EXPECT_NE(
        documents[0].find("\"agentMachineId\": \"A\",\r\n\"agentBuildVersion\": 7,\r\n\"Msg\": {\r\n\"m\": 5\r\n}"),
        std::string::npos);

    // Without buildVersion the metrics are the server's own.
    EXPECT_TRUE(client->addTelemetryJson(R"({"machineId": "A", "m": {"type": "MetricInt", "value": 5}})"));
    EXPECT_EQ(client->getMetricsCount(), 1u);
    client->clearMetrics();

    // The stored field counts the server's own metrics after the call. A result of false with one
    // stored metric means that a refused member did not stop the valid ones beside it.
    struct Case
    {
        const char* json;
        bool result;
        std::size_t stored;
    };
    // In the first four texts k is stored although its neighbour is refused: a type not taken from
    // text, an extra member x, a value of the wrong kind, or a dbms member. A machineId that is
    // not text leaves even the valid k out of the count. An empty object succeeds, as it holds
    // nothing to refuse.
    const Case cases[] = {
        {R"({"d": {"type": "MetricDouble", "value": 1.5}, "k": {"type": "MetricInt", "value": 1}})", false, 1},
        {R"({"t": {"type": "MetricInt", "value": 1, "x": 2}, "k": {"type": "MetricInt", "value": 1}})", false, 1},
        {R"({"v": {"type": "MetricInt", "value": "no"}, "k": {"type": "MetricString", "value": "s"}})", false, 1},
        {R"({"dbms": "MySQL", "k": {"type": "MetricInt", "value": 1}})", false, 1},
        {R"({"u": {"type": "NoSuchType", "value": 1}})", false, 0},
        {R"({"s": {"type": "MetricSampledDuration", "value": {"counter": 1, "sum": {"unit": 3, "value": 1}, "min": 1, "max": 1}}})",
         false, 0},
        {R"({"n": 5})", false, 0},
        {R"([1, 2])", false, 0},
        {R"({"broken": )", false, 0},
        {R"({"machineId": 5, "buildVersion": 1, "k": {"type": "MetricInt", "value": 1}})", false, 0},
        {R"({})", true, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.json);
        // Emptied before each text, so the count shows what this text alone has stored.
        client->clearMetrics();
        EXPECT_EQ(client->addTelemetryJson(c.json), c.result);
        EXPECT_EQ(client->getMetricsCount(), c.stored);
    }
    // The count above leaves out agent metrics, so an empty payload is what shows that none
    // remain.
    client->clearMetrics();
    EXPECT_TRUE(client->collectPayload(true).empty());
}

// Agent metrics merge per machine. The same text sent twice by A gives 2 + 2 = 4, while B keeps
// its own 1, so there are two documents.
TEST(TelemetryClient, AgentMetricsMergeAcrossTexts)
{
    vqtest::TelemetryTestConfig config;
    auto client = makeClient(config);
    const char* text = R"({"machineId": "A", "buildVersion": 7, "c": {"type": "MetricsCounted", "value": {"x": 2}}})";
    EXPECT_TRUE(client->addTelemetryJson(text));
    EXPECT_TRUE(client->addTelemetryJson(text));
    EXPECT_TRUE(client->addTelemetryJson(
        R"({"machineId": "B", "buildVersion": 7, "c": {"type": "MetricsCounted", "value": {"x": 1}}})"));
    auto documents = client->collectPayload(true);
    ASSERT_EQ(documents.size(), 2u);
    // The test does not depend on the order of the agents. The two texts are equal up to the
    // machine id, so sorting puts A before B.
    std::sort(documents.begin(), documents.end());
    EXPECT_NE(documents[0].find("\"agentMachineId\": \"A\""), std::string::npos);
    EXPECT_NE(documents[0].find("\"value\": 4"), std::string::npos);
    EXPECT_NE(documents[1].find("\"value\": 1"), std::string::npos);
}

TEST(TelemetryClient, SettingsShapeTheDocument)
{
    // These lines fall into the [Server] section, because TelemetryTestConfig writes that header
    // before the given text. The level is recognised in lower case and rendered as a readable
    // title.
    vqtest::TelemetryTestConfig config("Cloud=true\nUserAdvancementLevel=securityoperationcenter\n");
    auto client = makeClient(config);
    client->addMetric("n", MetricInt(Value<long long>{1}));
    const auto documents = client->collectPayload(true);
    ASSERT_EQ(documents.size(), 1u);
    EXPECT_NE(documents[0].find("\"platform\": \"Windows\",\r\n\"isCloud\": 1,\r\n\"dbms\": \"MySQL\",\r\n"
                                "\"userAdvancementLevel\": \"Security Operation Center\""),
              std::string::npos);

    // A level that is not known gives IT Admin, the same as no setting at all. Without Cloud the
    // isCloud member is left out instead of being written as 0.
    vqtest::TelemetryTestConfig unknownLevel("UserAdvancementLevel=Wizard\n");
    auto other = makeClient(unknownLevel);
    other->addMetric("n", MetricInt(Value<long long>{1}));
    const auto plain = other->collectPayload(true);
    ASSERT_EQ(plain.size(), 1u);
    EXPECT_EQ(plain[0].find("isCloud"), std::string::npos);
    EXPECT_NE(plain[0].find("\"IT Admin\""), std::string::npos);
}

// One setting outside the usual ones is enough to make the client report a testing environment;
// the plain configuration, with just its data folder, does not.
TEST(TelemetryClient, TestingEnvironmentFollowsUncommonSettings)
{
    vqtest::TelemetryTestConfig plain;
    EXPECT_FALSE(makeClient(plain)->isTestingEnvironment());
    vqtest::TelemetryTestConfig uncommon("[Common]\nTelemetryCallbackTimeSec=60\n");
    EXPECT_TRUE(makeClient(uncommon)->isTestingEnvironment());
}

TEST(ServerIdentificationTest, HashOfTheComputerNameOrTheCloudUuid)
{
    // Digests computed with Python: hashlib.sha1(name.encode("utf-16le")).hexdigest().
    EXPECT_EQ(machineIdOfComputerName(std::string("vq-host.example")), "db8ba975d9c3afefe738a4453d3eaef7dc854077");
    // The input is UTF-8, so the two bytes C3 BC must become the one character ü before the
    // UTF-16LE bytes are hashed.
    EXPECT_EQ(machineIdOfComputerName(std::string("Z\xC3\xBCrich")), "5f1c930c62895d8596c1efdaa2bde293804ea55b");
    // A computer without a known name still gets a fixed id that is not empty.
    EXPECT_EQ(machineIdOfComputerName(std::nullopt), "5686c4aeecfd23bfa311023841037a8173f64ae4");

    // The real name goes through the function checked above, so the test holds on any machine.
    // Without a configuration there can be no cloud id, and the hash is used.
    const std::string hashed = machineIdOfComputerName(utils::getComputerFqdn());
    EXPECT_EQ(computeServerIdentification(nullptr).machineId, hashed);
    EXPECT_EQ(computeServerIdentification(nullptr).application, VQApplication::Server);

    struct Case
    {
        const char* ini;
        std::string expected;
    };
    // The uuid counts only if Cloud is true and the key is present. A key that is present but
    // empty gives an empty id; a missing key, or a uuid without Cloud, falls back to the hash.
    const Case cases[] = {
        {"Cloud=true\n[TalisoServer]\nVqUuid=5b1f0d2e-1111-2222-3333-444455556666\n",
         "5b1f0d2e-1111-2222-3333-444455556666"},
        {"Cloud=true\n[TalisoServer]\nVqUuid=\n", ""},
        {"Cloud=true\n", hashed},
        {"[TalisoServer]\nVqUuid=5b1f0d2e-1111-2222-3333-444455556666\n", hashed},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.ini);
        vqtest::TelemetryTestConfig config(c.ini);
        EXPECT_EQ(computeServerIdentification(config.configuration.get()).machineId, c.expected);
        // The lambda refers to config, which is declared before the client and so outlives it.
        TelemetryClientTellumo client(config.log, *config.configuration, dbc::EDbmsType_MySQL,
                                      [&config] { return computeServerIdentification(config.configuration.get()); });
        EXPECT_EQ(client.getIdentification().machineId, c.expected);
    }
}

// Metrics and collectors given to the dummy vanish, so the payload stays empty even when asked
// for. Text that is not JSON is accepted, where the real client returns false.
TEST(TelemetryClientDummyTest, KeepsNothing)
{
    TelemetryClientDummy dummy(VQApplication::Server);
    dummy.addMetric("n", MetricInt(Value<long long>{1}));
    dummy.addCollector(std::make_unique<CountingCollector>("c", false));
    EXPECT_EQ(dummy.getMetricsCount(), 0u);
    EXPECT_TRUE(dummy.collectPayload(true).empty());
    EXPECT_TRUE(dummy.addTelemetryJson("not json"));
    EXPECT_TRUE(dummy.isTestingEnvironment());
    EXPECT_EQ(dummy.getIdentification().machineId, "Dummy");
    EXPECT_EQ(dummy.getIdentification().application, VQApplication::Server);
}

}  // namespace
}  // namespace telemetry

namespace telemetry
{
namespace
{

TEST(MetricReportingShortcuts, OneValuePerCallMergedByName)
{
    vqtest::TelemetryTestConfig config;
    auto client = makeClient(config);
    addKeyedDurationSample(*client, "Routes", "GET /x", 0.5, 11);
    addKeyedDurationSample(*client, "Routes", "GET /x", 1.5, 11);
    addKeyedCount(*client, "Calls", "f");
    addKeyedCount(*client, "Calls", "f", 2);
    addStringValue(*client, "Version", "1.2");
    addIntValue(*client, "N", 3);
    addDurationSample(*client, "Purge", 2.0);
    // The metrics are spread over several documents, so these are joined and searched as one text.
    std::string all;
    for (const auto& document : client->collectPayload(true))
        all += document;
    EXPECT_NE(all.find("\"Routes\": {\r\n\"id\": \"GET /x\",\r\n\"value\": {\r\n\"counter\": 2,\r\n\"sum\": "
                       "2,\r\n\"max\": 1.5\r\n}"),
              std::string::npos)
        << all;
    EXPECT_NE(all.find("\"Calls\": {\r\n\"id\": \"f\",\r\n\"value\": 3"), std::string::npos);
    EXPECT_NE(all.find("\"Version\": \"1.2\""), std::string::npos);
    EXPECT_NE(all.find("\"N\": 3"), std::string::npos);
    // A duration without a key is rendered as max and avg, both 2 for a single sample, and not as
    // counter, sum and max.
    EXPECT_NE(all.find("\"Purge\": {\r\n\"max\": 2,\r\n\"avg\": 2\r\n}"), std::string::npos);
}

}  // namespace
}  // namespace telemetry
