// The rule engine's incidents sent to the cloud incident service: a local incident of a MariaDB database,
// with its computer, detection, process and executable, goes to the fake incident service in Python over TLS,
// which records every request.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include <fmt/format.h>

#include <google/protobuf/text_format.h>

#include "Microservices/DetectionsAndResponse/indicators.pb.h"
#include "Microservices/IncidentManagement/incidents_api.pb.h"
#include "cloud/incidents/IncidentContextAssembly.h"
#include "cloud/incidents/KelvoIncidentReports.h"
#include "cloud/microservices/IOperationContextFactory.h"
#include "cloud/microservices/OperationContext.h"
#include "db/access/DataAccessCore.h"
#include "db/access/DataAreas.h"
#include "db/access/IAlarmDetailsData.h"
#include "db/access/IComputersData.h"
#include "db/access/IIncidentContextData.h"
#include "db/access/IIncidentsData.h"
#include "db/access/IModuleInformationData.h"
#include "db/access/IProcessesData.h"
#include "db/manager/ConnectionManager.h"
#include "db/mysql/DriverImpl.h"
#include "support/FakeSqlStatementsHandler.h"
#include "support/MariaDbFixture.h"
#include "support/MariaDbSchema.h"
#include "tests/cloud/incidents/FakeIncidentService.h"

namespace
{

namespace wire = Taliso::Common::Microservices::IncidentManagement;

constexpr const char* ReportComputer = "40404040-0000-4000-8000-000000000040";
constexpr const char* ReportDetection = "20202020-0000-4000-8000-000000000020";
constexpr const char* ReportTenant = "c3c3c3c3-0000-4000-8000-000000000003";
constexpr std::int64_t ReportProcess = 10000000301;

class ServiceAccountContexts : public microservice_api::IOperationContextFactory
{
public:
    microservice_api::OperationContext createContext() override { return {"service-token", true}; }
};

std::string hexOfUuid(const char* text)
{
    const auto value = incidenttest::uuid(text);
    std::string hex;
    for (std::uint8_t byte : value)
        hex += fmt::format("{:02X}", byte);
    return hex;
}

class KelvoIncidentReportsTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_fake = std::make_unique<incidenttest::FakeIncidentService>();
        s_database = std::make_unique<vqtest::MariaDbDatabase>("kir");
        vqtest::createShippedMySqlSchemaWithUpdate(*s_database);
    }
    static void TearDownTestSuite()
    {
        s_database.reset();
        s_fake.reset();
    }

    void SetUp() override
    {
        s_fake->reset();
        m_client = std::make_unique<incidenttest::Client>(*s_fake, incidenttest::EnabledSection);
        s_database->query(
            "DELETE FROM incident_kelvo_uuids; DELETE FROM incidents_objects; DELETE FROM alarms;"
            "DELETE FROM processes; DELETE FROM modules; DELETE FROM clients; DELETE FROM clients_groups WHERE id <> 1;"
            "INSERT INTO clients_groups (id, parent_id, name, is_group, uuid) VALUES (40, 1, 'pc40', 0, 0x" +
            hexOfUuid(ReportComputer) +
            ");"
            "INSERT INTO clients (client_id, os_family) VALUES (40, 1);"
            "INSERT INTO modules (moduleId, sha1, sha256) VALUES (7, UNHEX(SHA1('tool')), UNHEX(SHA2('tool', 256)));"
            "INSERT INTO processes (processId, systemPid, moduleId, clientId, start, ownerId, cmdLineId, p_last_used)"
            " VALUES (" +
            std::to_string(ReportProcess) +
            ", 4242, 7, 40, '2026-12-01 10:00:00', 0, 0, '2026-12-01');"
            "INSERT INTO alarms (id, created, uuid, alarm_type, alarm_time, severity, module_id, process_id, client_id,"
            " rule_id, rule_name) VALUES (20, '2026-12-01 10:01:00', 0x" +
            hexOfUuid(ReportDetection) + ", 1, '2026-12-01 10:00:30', 80, 7, " + std::to_string(ReportProcess) +
            ", 40, 31, 'Shell started');"
            "INSERT INTO incidents_objects (incidentId, objectId, objectType, isOrigin) VALUES (5, 40, 3, 1),"
            " (5, 20, 1, 0), (5, " +
            std::to_string(ReportProcess) + ", 4, 0), (5, 7, 0, 0)");
        m_data = da::DataAreas(
            std::make_shared<da::DataAccessCore>(&m_connections, nullptr, nullptr, 3, &m_catalogue, m_log));
        m_areas = m_data.areas<da::IIncidentsData, da::IIncidentContextData, da::IModuleInformationData,
                               da::IAlarmDetailsData, da::IComputersData, da::IProcessesData>();
        m_reports = std::make_unique<kelvo_incidents::KelvoIncidentReports>(
            m_log, std::shared_ptr<const kelvo_incidents::IIncidentManagementApi>(m_client->api.get(), [](auto*) {}),
            std::make_shared<ServiceAccountContexts>(), kelvo_incidents::ProcessTreeLimits{});
    }

    kelvo_incidents::RuleIncidentReport report(int severity) const
    {
        kelvo_incidents::RuleIncidentReport r;
        r.incidentId = 5;
        r.tenant = incidenttest::uuid(ReportTenant);
        r.name = "Shell started";
        r.description = "A shell started from an office document";
        r.recommendedSteps = "Isolate the computer";
        r.severity = severity;
        r.timeTriggered = 1796119230LL * 10'000'000;
        return r;
    }

    std::string linkedUuid() const { return s_database->query("SELECT HEX(incident_uuid) FROM incident_kelvo_uuids"); }

    template <typename Message>
    Message requestAt(std::size_t index, const std::string& method) const
    {
        const auto calls = s_fake->calls();
        Message message;
        EXPECT_LT(index, calls.size());
        if (index >= calls.size())
            return message;
        EXPECT_EQ(calls[index].at("method"), method);
        EXPECT_TRUE(google::protobuf::TextFormat::ParseFromString(calls[index].at("request"), &message));
        return message;
    }

    std::vector<std::string> created() const
    {
        std::vector<std::string> ids;
        std::istringstream lines(vqtest::readFile(s_fake->dir() / "created.txt"));
        for (std::string line; std::getline(lines, line);)
            ids.push_back(line);
        return ids;
    }

    static inline std::unique_ptr<incidenttest::FakeIncidentService> s_fake;
    static inline std::unique_ptr<vqtest::MariaDbDatabase> s_database;
    vqtest::RecordingReporter m_log;
    dbc::ConnectionManager m_connections{
        m_log, std::make_unique<dbc::my_sql::DriverImpl>(), s_database->settings(), nullptr, false, false, false};
    vqtest::FakeSqlStatementsHandler m_catalogue;
    std::unique_ptr<incidenttest::Client> m_client;
    da::DataAreas m_data;
    std::tuple<std::shared_ptr<da::IIncidentsData>, std::shared_ptr<da::IIncidentContextData>,
               std::shared_ptr<da::IModuleInformationData>, std::shared_ptr<da::IAlarmDetailsData>,
               std::shared_ptr<da::IComputersData>, std::shared_ptr<da::IProcessesData>>
        m_areas;

    kelvo_incidents::IncidentReportAreas areas() const
    {
        const auto& [incidents, context, modules, alarms, computers, processes] = m_areas;
        return {*incidents, *context, *modules, *alarms, *computers, *processes};
    }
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
    bool device = false;
    for (const auto& object : create.incident_objects())
        device = device || object.device_id() == ReportComputer;
    EXPECT_TRUE(device) << create.ShortDebugString();
    // The detection travels as its record, with the process that raised it.
    bool indicator = false;
    for (const auto& data : create.incident_objects_data())
        indicator = indicator || data.ShortDebugString().find(ReportDetection) != std::string::npos;
    EXPECT_TRUE(indicator) << create.ShortDebugString();
    EXPECT_EQ(s_database->query("SELECT incident_id, HEX(incident_uuid), HEX(node_uuid) FROM incident_kelvo_uuids"),
              "5\t" + hexOfUuid(ids[0].c_str()) + "\t" + hexOfUuid(ReportTenant) + "\n");

    m_reports->report(areas(), report(2));
    ASSERT_EQ(s_fake->calls().size(), 2u);
    const auto patch = requestAt<wire::PatchIncidentRequest>(1, "PatchIncident");
    EXPECT_EQ(patch.incident_id(), ids[0]);
    EXPECT_EQ(patch.tenant_id(), ReportTenant);
    EXPECT_EQ(patch.new_severity_if_higher(), wire::INCIDENT_SEVERITY_HIGH);
    EXPECT_EQ(created().size(), 1u);
}

// A patch the service refuses because the incident is closed opens a new cloud incident, which the local
// incident is linked to from then on; any other refusal is logged and changes nothing.
TEST_F(KelvoIncidentReportsTest, AClosedCloudIncidentIsFollowedByANewOneAndOtherRefusalsChangeNothing)
{
    m_reports->report(areas(), report(0));
    const auto first = created().at(0);
    s_fake->write("closed.txt", first + "\n");

    m_reports->report(areas(), report(0));

    const auto calls = s_fake->calls();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[1].at("method"), "PatchIncident");
    EXPECT_EQ(calls[2].at("method"), "CreateIncident");
    const auto second = created().at(1);
    EXPECT_NE(second, first);
    EXPECT_EQ(linkedUuid(), hexOfUuid(second.c_str()) + "\n");
    EXPECT_TRUE(m_log.contains("is closed in the cloud"));

    s_fake->write("inactive.txt", second + "\n");
    m_reports->report(areas(), report(0));
    EXPECT_EQ(s_fake->calls().size(), 4u);
    EXPECT_EQ(created().size(), 2u);
    EXPECT_EQ(linkedUuid(), hexOfUuid(second.c_str()) + "\n");
    EXPECT_TRUE(m_log.contains("could not be sent to the cloud incident service"));
}

}  // namespace
