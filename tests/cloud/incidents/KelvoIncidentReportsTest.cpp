// The rule engine's incidents sent to the cloud incident service: a local incident, with its computer,
// detection, process and executable as the data areas answer them, goes to the fake incident service in
// Python over TLS, which records every request.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <google/protobuf/text_format.h>

#include "Microservices/DetectionsAndResponse/indicators.pb.h"
#include "Microservices/IncidentManagement/incidents_api.pb.h"
#include "cloud/incidents/IncidentContextAssembly.h"
#include "cloud/incidents/KelvoIncidentReports.h"
#include "cloud/microservices/IOperationContextFactory.h"
#include "cloud/microservices/OperationContext.h"
#include "support/FakeAlarmDetailsData.h"
#include "support/FakeComputersData.h"
#include "support/FakeIncidentContextData.h"
#include "support/FakeIncidentsData.h"
#include "support/FakeModuleInformationData.h"
#include "support/FakeProcessesData.h"
#include "support/RecordingReporter.h"
#include "tests/cloud/incidents/FakeIncidentService.h"

namespace
{

namespace wire = Taliso::Common::Microservices::IncidentManagement;

// Kept as text because the requests are compared with it directly. The letters must be lower case,
// as that is how the identifiers are expected in the messages.
constexpr const char* ReportComputer = "40404040-0000-4000-8000-000000000040";
constexpr const char* ReportDetection = "20202020-0000-4000-8000-000000000020";
constexpr const char* ReportTenant = "c3c3c3c3-0000-4000-8000-000000000003";
// Larger than 32 bits can hold: cut to 32 bits it would be 1,410,065,709, another process.
constexpr std::int64_t ReportProcess = 10000000301;

// Gives the same fixed token on each call, so the reports need no real sign-in.
class ServiceAccountContexts : public microservice_api::IOperationContextFactory
{
public:
    microservice_api::OperationContext createContext() override { return {"service-token", true}; }
};

// The links of local incidents to cloud incidents: one per incident, a later link replacing the earlier.
struct CloudLink
{
    // The tenant is kept with the incident because the two are handed back together as one
    // IncidentId when the link is looked up.
    boost::uuids::uuid incident{};
    boost::uuids::uuid tenant{};
};

// Incident 5's objects: computer 40, detection 20, the process and executable 7; and its cloud link.
class ReportedIncidents : public vqtest::FakeIncidentsData
{
public:
    // Holds a reference to the fixture's map, the same one ReportContext writes to. That is how a
    // link made during one report is found by the next.
    explicit ReportedIncidents(const std::map<std::int32_t, CloudLink>& links) : m_links(links) {}

    // The type and limit filters are ignored: a call for incident 5 gets all four rows.
    std::vector<da::IncidentRelatedObject> getIncidentObjects(std::int32_t incidentId,
                                                              std::optional<ah::DatabaseObjectType>,
                                                              std::optional<std::int32_t>) override
    {
        script.call<void>("getIncidentObjects");
        asked.push_back(incidentId);
        if (incidentId != 5)
            return {};
        return {{40, ah::DatabaseObjectType::Computer, {}, true},
                {20, ah::DatabaseObjectType::Alarm, {}, false},
                {ReportProcess, ah::DatabaseObjectType::Process, {}, false},
                {7, ah::DatabaseObjectType::Executable, {}, false}};
    }
    // The answer steers the report: no link leads to a new cloud incident, a link leads to a patch
    // of the one it names.
    std::optional<kelvo_incidents::IncidentId> getIncidentKelvoUuidByDbId(std::int32_t incidentId) override
    {
        script.call<void>("getIncidentKelvoUuidByDbId");
        const auto found = m_links.find(incidentId);
        if (found == m_links.end())
            return std::nullopt;
        return kelvo_incidents::IncidentId{found->second.incident, found->second.tenant};
    }

    std::vector<std::int32_t> asked;

private:
    const std::map<std::int32_t, CloudLink>& m_links;
};

// Keeps the links made, and gives the detection's record to the detections asked for.
class ReportContext : public vqtest::FakeIncidentContextData
{
public:
    explicit ReportContext(std::map<std::int32_t, CloudLink>& links) : m_links(links) {}

    bool mapIncidentIdWithKelvoUuid(std::int32_t incidentId, const boost::uuids::uuid& incident,
                                    const boost::uuids::uuid& tenant) override
    {
        script.call<void>("mapIncidentIdWithKelvoUuid");
        // Assignment through the index replaces an existing link. The test with the closed
        // incident relies on this when the local incident moves to its second cloud incident.
        m_links[incidentId] = {incident, tenant};
        return true;
    }
    std::vector<kelvo_incidents::IndicatorContext>
    getIndicatorsForIncidentContext(const std::vector<boost::uuids::uuid>& detections) override
    {
        script.call<void>("getIndicatorsForIncidentContext");
        std::vector<kelvo_incidents::IndicatorContext> indicators;
        for (const boost::uuids::uuid& detection : detections)
        {
            // An unknown detection yields no record, so a report that asked for the wrong UUID
            // would fail the check for the detection in the request.
            if (detection != incidenttest::uuid(ReportDetection))
                continue;
            kelvo_incidents::IndicatorContext& indicator = indicators.emplace_back();
            indicator.detectionUuid = detection;
            indicator.computerUuid = incidenttest::uuid(ReportComputer);
            indicator.alarmType = 1;
            indicator.severityScore = 80;
        }
        return indicators;
    }

private:
    std::map<std::int32_t, CloudLink>& m_links;
};

// One fake service runs for the whole suite, while the client, the links and the data areas are
// new for each test. Links therefore never carry over, and the service's own records are cleared
// in SetUp.
class KelvoIncidentReportsTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { s_fake = std::make_unique<incidenttest::FakeIncidentService>(); }
    // Destroys the service through the smart pointer. The similar call in SetUp, with an arrow, is
    // the service's own reset and leaves it running.
    static void TearDownTestSuite() { s_fake.reset(); }

    void SetUp() override
    {
        // Has to come before the first report, because the tests address the recorded calls and
        // created incidents by index, starting at 0.
        s_fake->reset();
        m_client = std::make_unique<incidenttest::Client>(*s_fake, incidenttest::EnabledSection);
        da::Machine computer;
        computer.id = 40;
        computer.uuid = incidenttest::uuid(ReportComputer);
        // Answers are filed under the method's name and wrapped in the optional that the method
        // returns. Only the computer and the detection get one; the module and process fakes are
        // left as they are.
        m_computers.script.answer("getMachine", std::optional<da::Machine>(computer));
        da::Alarm detection;
        detection.id = 20;
        detection.uuid = incidenttest::uuid(ReportDetection);
        detection.computerUuid = incidenttest::uuid(ReportComputer);
        m_alarms.script.answer("getAlarm", std::optional<da::Alarm>(detection));
        // The client owns the API object, so the shared pointer gets a deleter that does nothing;
        // a normal one would free the object twice. This works as long as the reports do not
        // outlive the client.
        m_reports = std::make_unique<kelvo_incidents::KelvoIncidentReports>(
            m_log, std::shared_ptr<const kelvo_incidents::IIncidentManagementApi>(m_client->api.get(), [](auto*) {}),
            std::make_shared<ServiceAccountContexts>(), kelvo_incidents::ProcessTreeLimits{});
    }

    // Only the severity varies between reports. The incident id must be 5, the one for which
    // ReportedIncidents has objects.
    kelvo_incidents::RuleIncidentReport report(int severity) const
    {
        kelvo_incidents::RuleIncidentReport r;
        r.incidentId = 5;
        r.tenant = incidenttest::uuid(ReportTenant);
        r.name = "Shell started";
        r.description = "A shell started from an office document";
        r.recommendedSteps = "Isolate the computer";
        r.severity = severity;
        // Seconds times 10,000,000 gives units of 100 nanoseconds, and the first test expects the
        // same seconds back in the request. The LL suffix makes the product 64 bits wide, which it
        // needs.
        r.timeTriggered = 1796119230LL * 10'000'000;
        return r;
    }

    // Uses at so that a missing link throws and fails the test, instead of adding an empty one as
    // the index operator would.
    boost::uuids::uuid linkedUuid() const { return m_links.at(5).incident; }

    // Reads a recorded request back from its text form into the given message type. On an index
    // past the end it reports a failure and returns an empty message.
    template <typename Message>
    Message requestAt(std::size_t index, const std::string& method) const
    {
        const auto calls = s_fake->calls();
        Message message;
        EXPECT_LT(index, calls.size());
        // Needed besides the check above, since an EXPECT does not stop the function and the next
        // lines would read past the end.
        if (index >= calls.size())
            return message;
        EXPECT_EQ(calls[index].at("method"), method);
        EXPECT_TRUE(google::protobuf::TextFormat::ParseFromString(calls[index].at("request"), &message));
        return message;
    }

    // Reads the file afresh on each call, one incident id per line in the order of creation, so
    // the last created incident is at the end.
    std::vector<std::string> created() const
    {
        std::vector<std::string> ids;
        std::istringstream lines(vqtest::readFile(s_fake->dir() / "created.txt"));
        for (std::string line; std::getline(lines, line);)
            ids.push_back(line);
        return ids;
    }

    // The members are named in the order of the struct's fields. It refers to the fakes
    // themselves, which is why the tests can read what was asked of them afterwards.
    kelvo_incidents::IncidentReportAreas areas()
    {
        return {m_incidents, m_context, m_modules, m_alarms, m_computers, m_processes};
    }

    static inline std::unique_ptr<incidenttest::FakeIncidentService> s_fake;
    vqtest::RecordingReporter m_log;
    std::unique_ptr<incidenttest::Client> m_client;
    // Declared before the two fakes that keep references to it, so that it is built first and
    // destroyed after them.
    std::map<std::int32_t, CloudLink> m_links;
    ReportedIncidents m_incidents{m_links};
    ReportContext m_context{m_links};
    vqtest::FakeModuleInformationData m_modules;
    vqtest::FakeAlarmDetailsData m_alarms;
    vqtest::FakeComputersData m_computers;
    vqtest::FakeProcessesData m_processes;
    // Declared last and so destroyed first, while the client it borrows the API object from still
    // exists.
    std::unique_ptr<kelvo_incidents::KelvoIncidentReports> m_reports;
};

// The first report creates the cloud incident with the local incident's objects and context and links the
// local incident to it; the next one patches that incident.
TEST_F(KelvoIncidentReportsTest, AReportCreatesTheCloudIncidentOnceAndPatchesItLater)
{
    m_reports->report(areas(), report(1));

    const auto ids = created();
    ASSERT_EQ(ids.size(), 1u);
    const auto create = requestAt<wire::CreateIncidentRequest>(0, "CreateIncident");
    EXPECT_EQ(create.name(), "Shell started");
    EXPECT_EQ(create.recommended_steps(), "Isolate the computer");
    EXPECT_EQ(create.severity(), wire::INCIDENT_SEVERITY_MEDIUM);
    EXPECT_EQ(create.tenant_id(), ReportTenant);
    EXPECT_EQ(create.time_triggered().seconds(), 1796119230);
    // The list mixes kinds of objects in no fixed order, so any match will do; an object of
    // another kind returns an empty device id and cannot match.
    bool device = false;
    for (const auto& object : create.incident_objects())
        device = device || object.device_id() == ReportComputer;
    EXPECT_TRUE(device) << create.ShortDebugString();
    // The detection travels as its record, with the process that raised it.
    bool indicator = false;
    // Searches the printed text of each record, so the check does not depend on which field holds
    // the detection.
    for (const auto& data : create.incident_objects_data())
        indicator = indicator || data.ShortDebugString().find(ReportDetection) != std::string::npos;
    EXPECT_TRUE(indicator) << create.ShortDebugString();
    EXPECT_EQ(m_incidents.asked, std::vector<std::int32_t>{5});
    ASSERT_EQ(m_links.size(), 1u);
    EXPECT_EQ(m_links.at(5).incident, incidenttest::uuid(ids[0].c_str()));
    EXPECT_EQ(m_links.at(5).tenant, incidenttest::uuid(ReportTenant));

    m_reports->report(areas(), report(2));
    // Exactly one more call: the second report patches straight away and creates nothing.
    ASSERT_EQ(s_fake->calls().size(), 2u);
    const auto patch = requestAt<wire::PatchIncidentRequest>(1, "PatchIncident");
    EXPECT_EQ(patch.incident_id(), ids[0]);
    EXPECT_EQ(patch.tenant_id(), ReportTenant);
    // Sent as a severity that applies only if it is higher, so the message does not by itself ask
    // for a lower one.
    EXPECT_EQ(patch.new_severity_if_higher(), wire::INCIDENT_SEVERITY_HIGH);
    EXPECT_EQ(created().size(), 1u);
}

// A patch the service refuses because the incident is closed opens a new cloud incident, which the local
// incident is linked to from then on; any other refusal is logged and changes nothing.
TEST_F(KelvoIncidentReportsTest, AClosedCloudIncidentIsFollowedByANewOneAndOtherRefusalsChangeNothing)
{
    m_reports->report(areas(), report(0));
    const auto first = created().at(0);
    // Incidents listed in this file make the fake refuse a patch as closed. It is written only
    // now, since the id is not known before the first report.
    s_fake->write("closed.txt", first + "\n");

    m_reports->report(areas(), report(0));

    const auto calls = s_fake->calls();
    // One create from the first report, then a refused patch and a second create, both from the
    // second report: the new incident does not wait for a third.
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[1].at("method"), "PatchIncident");
    EXPECT_EQ(calls[2].at("method"), "CreateIncident");
    const auto second = created().at(1);
    EXPECT_NE(second, first);
    EXPECT_EQ(linkedUuid(), incidenttest::uuid(second.c_str()));
    EXPECT_TRUE(m_log.contains("is closed in the cloud"));

    // Makes the service refuse the patch for a reason other than closed, now for the incident the
    // link points to.
    s_fake->write("inactive.txt", second + "\n");
    m_reports->report(areas(), report(0));
    // One call more, the refused patch. A create after it would make five, and the link checked
    // below would have moved.
    EXPECT_EQ(s_fake->calls().size(), 4u);
    EXPECT_EQ(created().size(), 2u);
    EXPECT_EQ(linkedUuid(), incidenttest::uuid(second.c_str()));
    EXPECT_TRUE(m_log.contains("could not be sent to the cloud incident service"));
}

}  // namespace
