// The process tree and incident comment steps of the public API on the running server, driven by
// public_api_incidents.py: fetch a process tree through both versions, by id and by UUID, add and delete an
// incident comment, and a user without the incident rights refused on each write. The processes and the incident
// are rows of the server's database. With the cloud incident service (a fake on 127.0.0.1),
// public_api_cloud_incidents.py creates an incident there and reads it back, and public_api_cloud_processes.py
// reads and kills a process named by its identity there.

#include <gtest/gtest.h>

#include <future>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <google/protobuf/text_format.h>

#include "Microservices/IncidentManagement/incidents_api.pb.h"
#include "support/FileText.h"
#include "tests/app/publicapi/PublicApiEndToEndFixture.h"
#include "tests/cloud/incidents/FakeIncidentService.h"

namespace
{

constexpr const char* kRootProcess = "10000000011";
constexpr const char* kProcess = "10000000012";
constexpr const char* kChildProcess = "10000000013";
constexpr const char* kIncident = "7";
// The derived UUID of process 10000000012, and the detection's own UUID.
constexpr const char* kProcessUuid = "0ce40b54-0200-4000-8000-040000000000";
constexpr const char* kDetectionUuid = "d0000000-0000-4000-8000-000000000001";

class PublicApiIncidentsEndToEnd : public publicapie2e::PublicApiEndToEndFixture
{
protected:
    PublicApiIncidentsEndToEnd()
    {
        // Three generations of processes on sales-pc with a detection on the middle one, and an incident of
        // Sales.
        data.query("INSERT INTO modules (moduleId, sha1, sha256) VALUES (7, UNHEX(REPEAT('AB', 20)), NULL);"
                   "INSERT INTO processes_command_lines (cmdLineId, cmdLineHash, cmdLineData) VALUES"
                   " (5, UNHEX(SHA2('cmd /c dir', 256)), 'cmd /c dir');"
                   "INSERT INTO modules_file (mfId, mfName) VALUES (11, 'cmd.exe');");
        // Each with a system process id of its own, so that each has a Kelvo identity of its own.
        for (const auto& [process, parent, pid] : std::vector<std::tuple<std::string, std::string, std::string>>{
                 {kRootProcess, "0", "4241"}, {kProcess, kRootProcess, "4242"}, {kChildProcess, kProcess, "4243"}})
            data.query("INSERT INTO processes (processId, systemPid, moduleId, clientId, start, parentId, ownerId,"
                       " fileId, status, depth, cmdLineId, p_last_used) VALUES (" +
                       process + ", " + pid + ", 7, 500, '2026-12-01 10:00:00', " + parent +
                       ", 0, 11, 1, 1, 5, '2026-12-01')");
        data.query("INSERT INTO alarms (id, created, process_id, client_id, event_id, severity, is_global, uuid) VALUES"
                   " (1, '2026-12-01 10:00:00', " +
                   std::string(kProcess) +
                   ", 500, 1, 80, 1, UNHEX('d0000000000040008000000000000001'));"
                   "INSERT INTO incidents (id, created, name, status, group_id, severity, description) VALUES (" +
                   kIncident + ", '2026-12-01 11:00:00', 'Seen on sales-pc', 0, 50, 1, 'seeded');");
    }
};

TEST_F(PublicApiIncidentsEndToEnd, AScriptFetchesATreeAndCommentsOnAnIncident)
{
    ASSERT_TRUE(startServer());
    const std::string output =
        runScript("public_api_incidents.py", std::string(kProcess) + " " + kRootProcess + " " + kIncident + " " +
                                                 kProcessUuid + " " + kDetectionUuid);
    EXPECT_NE(output.find("ALL OK"), std::string::npos) << output << "\n" << server->output();
    // The comment's addition and deletion are recorded for alice; dave's refusals as forbidden.
    EXPECT_EQ(data.query("SELECT operation FROM action_history WHERE object_type = 13 AND operation IN (110, 112)"
                         " ORDER BY id"),
              "110\n112\n");
    EXPECT_NE(data.query("SELECT COUNT(*) FROM action_history WHERE object_type = 13 AND status = 1"), "0\n");
    // With the incidents kept here, their own changes are recorded too: the process node added to the graph.
    EXPECT_NE(data.query("SELECT COUNT(*) FROM action_history WHERE object_type = 13 AND operation = 102 AND"
                         " status = 0"),
              "0\n");
    EXPECT_EQ(data.query("SELECT COUNT(*) FROM comments"), "0\n");
    EXPECT_EQ(data.query("SELECT COUNT(*) FROM incidents"), "1\n");
    // The graph keeps the process node and the detection its edge brought; the edge and the extra node went.
    EXPECT_EQ(data.query("SELECT objectType, objectId FROM incidents_objects WHERE incidentId = 7 ORDER BY objectType"),
              std::string("1\t1\n4\t") + kProcess + "\n");
    EXPECT_EQ(data.query("SELECT COUNT(*) FROM incident_edges"), "0\n");
    EXPECT_EQ(data.query("SELECT COUNT(*) FROM incident_extra_nodes"), "0\n");
    stopServer();
}

namespace incident_wire = Taliso::Common::Microservices::IncidentManagement;

// The server in the cloud edition of incidents: the cloud incident service keeps them. Sales lies in the fake
// service's tenant; Lab in none.
class PublicApiCloudIncidentsEndToEnd : public publicapie2e::PublicApiEndToEndFixture
{
protected:
    PublicApiCloudIncidentsEndToEnd()
    {
        data.query(std::string("UPDATE clients_groups SET tenant_uuid = UNHEX(REPLACE('") + incidenttest::Tenant +
                   "', '-', '')) WHERE id = 50");
        extraEnvironment = incidents.serverEnvironment();
    }

    // The requests of that method the fake received, read back as the messages the server sent.
    template <typename Message>
    std::vector<Message> requestsOf(const std::string& method) const
    {
        std::vector<Message> messages;
        for (const auto& call : incidents.calls())
            if (call.at("method") == method)
                EXPECT_TRUE(google::protobuf::TextFormat::ParseFromString(call.at("request"), &messages.emplace_back()))
                    << call.at("request");
        return messages;
    }

    incidenttest::FakeIncidentService incidents;
};

TEST_F(PublicApiCloudIncidentsEndToEnd, AScriptsIncidentIsMadeInTheServiceAndReadBackByItsUuid)
{
    incidents.write("assigned_tags.txt", "triage\nphishing\n");
    ASSERT_TRUE(startServer());
    // The server uses its client of the service from the start, and says nothing of lacking one.
    EXPECT_EQ(server->output().find("this server has no client of it"), std::string::npos) << server->output();
    EXPECT_EQ(server->output().find("incident-management client is not part of this server"), std::string::npos)
        << server->output();

    const std::string dave = "44444444-2222-3333-4444-555555555555";
    const std::string output = runScript("public_api_cloud_incidents.py",
                                         "a2000000-0000-0000-0000-000000000050 a2000000-0000-0000-0000-000000000060 " +
                                             dave + " triage,phishing");
    EXPECT_NE(output.find("ALL OK"), std::string::npos) << output << "\n" << server->output();

    // The service made the incident as the body gave it, in Sales's tenant, with neither tags nor objects.
    const auto created = requestsOf<incident_wire::CreateIncidentRequest>("CreateIncident");
    ASSERT_EQ(created.size(), 1u) << output;
    EXPECT_EQ(created[0].name(), "Scripted in the cloud");
    EXPECT_EQ(created[0].description(), "kept by the service");
    EXPECT_EQ(created[0].recommended_steps(), "isolate the host");
    EXPECT_EQ(created[0].assignee(), dave);
    EXPECT_EQ(created[0].severity(), incident_wire::INCIDENT_SEVERITY_HIGH);
    EXPECT_EQ(created[0].tenant_id(), incidenttest::Tenant);
    EXPECT_EQ(created[0].zoz_incident_type(), "Phishing");
    EXPECT_EQ(created[0].tags_size(), 0);
    EXPECT_EQ(created[0].incident_objects_size(), 0);
    EXPECT_EQ(created[0].incident_objects_data_size(), 0);
    std::string uuid = vqtest::readFile(incidents.dir() / "created.txt");
    ASSERT_EQ(uuid.size(), 37u) << uuid;
    uuid.pop_back();
    EXPECT_NE(output.find("created 1 " + uuid), std::string::npos) << output;

    // The local row keeps no description and is linked to the service's incident in its tenant.
    EXPECT_EQ(data.query("SELECT id, name, description, group_id FROM incidents"), "1\tScripted in the cloud\t\t50\n");
    EXPECT_EQ(data.query("SELECT incident_id, LOWER(HEX(incident_uuid)), LOWER(HEX(node_uuid)) FROM "
                         "incident_kelvo_uuids"),
              "1\t" + incidenttest::hexOf(uuid) + "\t" + incidenttest::hexOf(incidenttest::Tenant) + "\n");

    // The service keeps the incident's history: the creation left no record here, only the refused one did.
    EXPECT_EQ(data.query("SELECT operation, status FROM action_history WHERE object_type = 13 ORDER BY id"), "1\t2\n");

    // The read by the local id names the incident in the tenant it was linked in.
    const auto details = requestsOf<incident_wire::GetIncidentDetailsRequest>("GetIncidentDetails");
    ASSERT_EQ(details.size(), 2u) << output;
    EXPECT_EQ(details[0].incident_id(), uuid);
    EXPECT_EQ(details[1].incident_id(), uuid);
    EXPECT_EQ(details[1].tenant_id(), incidenttest::Tenant);

    // Each read asked the service for the tags it assigned to that one incident, within its tenant.
    const auto tags = requestsOf<incident_wire::ListAssignedTagsRequest>("ListAssignedTags");
    ASSERT_EQ(tags.size(), 2u) << output;
    for (const auto& request : tags)
    {
        ASSERT_EQ(request.selection().incident_ids_size(), 1);
        EXPECT_EQ(request.selection().incident_ids(0), uuid);
        EXPECT_NE(request.selection().ShortDebugString().find(incidenttest::Tenant), std::string::npos)
            << request.ShortDebugString();
    }
    stopServer();
}

// A script names a process by its identity in the cloud incident service, reads it so and kills it so: an agent
// waiting on its computer's status poll receives the kill.
TEST_F(PublicApiCloudIncidentsEndToEnd, AScriptKillsAProcessNamedByItsCloudIdentity)
{
    ASSERT_TRUE(startServer());
    // The agent's first poll makes its computer known; the process to kill is one the agent reported.
    const std::string computerName = "cloud-kill-pc";
    ASSERT_TRUE(servertest::registerComputer(agentsPort, computerName, data)) << server->output();
    std::string computerId = data.query("SELECT id FROM clients_groups WHERE name = '" + computerName + "'");
    ASSERT_FALSE(computerId.empty());
    computerId.pop_back();
    // The service names the computer by its UUID, which this agent's first poll did not tell.
    const std::string computerUuid = "c2000000-0000-4000-8000-00000000c10d";
    data.query("UPDATE clients_groups SET uuid = UNHEX('" + incidenttest::hexOf(computerUuid) +
               "') WHERE id = " + computerId);
    data.query("INSERT INTO modules (moduleId, sha1, sha256) VALUES (7, UNHEX(REPEAT('AB', 20)), NULL);"
               "INSERT INTO processes_command_lines (cmdLineId, cmdLineHash, cmdLineData) VALUES"
               " (5, UNHEX(SHA2('cmd /c dir', 256)), 'cmd /c dir');"
               "INSERT INTO modules_file (mfId, mfName) VALUES (11, 'cmd.exe');"
               "INSERT INTO processes (processId, systemPid, moduleId, clientId, start, parentId, ownerId, fileId,"
               " status, depth, cmdLineId, p_last_used) VALUES (" +
               std::string(kProcess) + ", 4242, 7, " + computerId +
               ", '2026-12-01 10:00:00', 0, 0, 11, 1, 1, 5, '2026-12-01')");

    std::future<std::string> waiting =
        std::async(std::launch::async, [&] { return servertest::agentStatusPoll(agentsPort, computerName, 90); });
    const std::string output =
        runScript("public_api_cloud_processes.py", std::string(kProcess) + " " + computerUuid + " " + computerName);
    EXPECT_NE(output.find("ALL OK"), std::string::npos) << output << "\n" << server->output();
    const std::string jobs = waiting.get();
    EXPECT_NE(jobs.find("killProcess"), std::string::npos) << jobs << "\n" << server->output();
    EXPECT_NE(jobs.find("\"pid\":4242"), std::string::npos) << jobs;
    // The kill is on record for the process.
    EXPECT_EQ(
        data.query("SELECT object_id FROM action_history WHERE object_type = 4 AND operation = 50 AND status = 0"),
        std::string(kProcess) + "\n");
    stopServer();
}

}  // namespace
