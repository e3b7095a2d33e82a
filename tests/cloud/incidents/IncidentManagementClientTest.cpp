// The cloud incident client against a fake incident service in Python on 127.0.0.1 over TLS: the fake is
// generated from the same schema files by other generators, records every request in text form, and the test
// reads each one back into the C++ message to check what the server sent.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <google/protobuf/text_format.h>

#include "Microservices/DetectionsAndResponse/indicators.pb.h"
#include "Microservices/IncidentManagement/incidents_api.pb.h"
#include "cloud/incidents/IIncidentManagementApi.h"
#include "cloud/incidents/IncidentContextAssembly.h"
#include "cloud/incidents/KelvoIncidentsApiError.h"
#include "cloud/microservices/KelvoDefaultIngressSettings.h"
#include "cloud/microservices/MicroserviceChannel.h"
#include "cloud/microservices/OperationContext.h"
#include "common/config/ConfigurationManager.h"
#include "common/utils/Base64.h"
#include "common/utils/UuidText.h"
#include "support/FakeAlarmDetailsData.h"
#include "support/FakeIncidentContextData.h"
#include "support/FakeProcessesData.h"
#include "support/FileText.h"
#include "support/LocalTlsFiles.h"
#include "support/RecordingReporter.h"
#include "support/ScriptPeer.h"
#include "support/TempDir.h"
#include "tests/cloud/incidents/FakeIncidentService.h"

namespace
{

namespace wire = Taliso::Common::Microservices::IncidentManagement;
using kelvo_incidents::IncidentId;
using microservice_api::OperationContext;

using incidenttest::Client;
using incidenttest::EnabledSection;
using incidenttest::FakeIncidentService;
using incidenttest::Fields;
using incidenttest::ServiceUser;
using incidenttest::Tenant;
using incidenttest::uuid;
using incidenttest::ZozUser;

// One fake serves the whole suite, so the Python process starts once. What a test could leave
// behind is cleared in SetUp: the files of the fake are removed, and the client is built anew with
// its own log and clock.
class IncidentClient : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { s_fake = std::make_unique<FakeIncidentService>(); }
    // The fake is released here and not with the static objects at program exit, so its process
    // and directory go while the test framework is still running.
    static void TearDownTestSuite() { s_fake.reset(); }

    void SetUp() override
    {
        s_fake->reset();
        m_client = std::make_unique<Client>(*s_fake, EnabledSection);
    }

    // The reference is const, so the tests can call only the const methods of the interface.
    const kelvo_incidents::IIncidentManagementApi& api() const { return *m_client->api; }

    static inline std::unique_ptr<FakeIncidentService> s_fake;
    std::unique_ptr<Client> m_client;
    const OperationContext m_context{"", false, true};
};

// The name has a byte that is not UTF-8, the tenant is nil, there is no assignee and no context.
// Without a context the objects are sent in full, as identifiers, which is what the later tests
// with a context differ in.
TEST_F(IncidentClient, CreateSendsTheObjectsCodesAndTenantAndReturnsTheNewId)
{
    kelvo_incidents::IncidentObjects objects;
    const auto computer = uuid("d4d4d4d4-0000-4000-8000-000000000004");
    const auto detection = uuid("e5e5e5e5-0000-4000-8000-000000000005");
    const auto process = uuid("f6f6f6f6-0000-4000-8000-000000000006");
    objects.devices.insert(computer);
    objects.indicators.insert({computer, detection});
    objects.processes.insert(da::KelvoProcessIdentifier(process, computer));
    utils::UniqueModuleIdentifier module;
    // Only the SHA-1 is set, so the message must leave the SHA-256 empty instead of sending zero
    // bytes.
    module.sha1 = utils::UniqueModuleIdentifier::Sha1Digest{};
    module.sha1->fill(0xab);
    objects.modules.insert(module);

    // The trigger time is 24'999'999 ticks. At ten million ticks a second that is 2.4999999 s, and
    // 2 s with no nanoseconds is expected: the fraction is cut off, not rounded.
    const auto created = api().create(m_context, boost::uuids::uuid{}, "bad \xff name", "description", "steps",
                                      std::nullopt, 2, {"t1", "t2"}, objects, nullptr, {{"T1059", "Command"}},
                                      15'000'000 + 9'999'999, std::string("zoz-kind"));

    // The fake writes the id it made to created.txt with a line break, so this compares the
    // returned id with the service's own record.
    EXPECT_EQ(utils::toUuidString(created) + "\n", vqtest::readFile(s_fake->dir() / "created.txt"));
    const auto request = s_fake->onlyRequest<wire::CreateIncidentRequest>("CreateIncident");
    EXPECT_EQ(s_fake->calls()[0].at("qol-user"), "true");
    EXPECT_EQ(request.name(), "bad \xef\xbf\xbd name");
    EXPECT_EQ(request.severity(), wire::INCIDENT_SEVERITY_HIGH);
    // A nil tenant is written out as zeros, not left empty, while a missing assignee does stay
    // empty.
    EXPECT_EQ(request.tenant_id(), "00000000-0000-0000-0000-000000000000");
    EXPECT_TRUE(request.show_in_vqc());
    EXPECT_TRUE(request.assignee().empty());
    EXPECT_EQ(request.time_triggered().seconds(), 2);
    EXPECT_EQ(request.time_triggered().nanos(), 0);
    EXPECT_EQ(request.zoz_incident_type(), "zoz-kind");
    ASSERT_EQ(request.tags_size(), 2);
    EXPECT_EQ(request.tags(1), "t2");
    ASSERT_EQ(request.mitre_fields_size(), 1);
    EXPECT_EQ(request.mitre_fields(0).id(), "T1059");
    // Devices, then detections, then processes, then modules.
    ASSERT_EQ(request.incident_objects_size(), 4);
    EXPECT_EQ(request.incident_objects(0).device_id(), utils::toUuidString(computer));
    EXPECT_EQ(request.incident_objects(1).indicator_v2().indicator_id(), utils::toUuidString(detection));
    EXPECT_EQ(request.incident_objects(1).indicator_v2().device_id(), utils::toUuidString(computer));
    const auto& processObject = request.incident_objects(2).process();
    EXPECT_EQ(processObject.device_id(), utils::toUuidString(computer));
    // The process UUID travels as its 16 raw bytes, unlike the device id beside it, which is text.
    // Reading one in the form of the other would give a wrong identifier.
    EXPECT_EQ(processObject.process_id().process_uuid(), std::string(reinterpret_cast<const char*>(process.data), 16));
    EXPECT_EQ(request.incident_objects(3).module_hash().sha1(), std::string(20, '\xab'));
    EXPECT_TRUE(request.incident_objects(3).module_hash().sha256().empty());
}

TEST_F(IncidentClient, PatchMapsTheAuthorAndLeavesUnsetMembersOut)
{
    struct Case
    {
        boost::uuids::uuid author;
        wire::AuthorType expected;
    };
    // The author type follows from the UUID: the two configured service users have types of their
    // own, nil stands for a rule, and another id, here the tenant's, is an ordinary user.
    const Case cases[] = {{uuid(ServiceUser), wire::AUTHOR_TYPE_MACHINE_LEARNING},
                          {boost::uuids::uuid{}, wire::AUTHOR_TYPE_RULE_BASED},
                          {uuid(ZozUser), wire::AUTHOR_TYPE_ZOZ},
                          {uuid(Tenant), wire::AUTHOR_TYPE_USER}};
    for (const Case& c : cases)
    {
        // onlyRequest expects a single recorded call, so the record is cleared for each case.
        s_fake->reset();
        kelvo_incidents::IncidentUpdateOperations operations;
        operations.incidentId = {uuid("11111111-0000-4000-8000-000000000011"), uuid(Tenant)};
        operations.author = c.author;
        operations.severityIfHigher = 1;
        api().update(m_context, operations, nullptr);

        const auto request = s_fake->onlyRequest<wire::PatchIncidentRequest>("PatchIncident");
        EXPECT_EQ(request.new_author().type(), c.expected) << utils::toUuidString(c.author);
        EXPECT_EQ(request.new_author().id(), utils::toUuidString(c.author));
        EXPECT_EQ(request.tenant_id(), Tenant);
        EXPECT_EQ(request.new_severity_if_higher(), wire::INCIDENT_SEVERITY_MEDIUM);
        // Presence is checked, not value. A member that is present but empty would be a change to
        // nothing, while an absent one leaves the incident as it is.
        EXPECT_FALSE(request.has_new_tags());
        EXPECT_FALSE(request.has_new_name());
        EXPECT_FALSE(request.has_new_severity());
        EXPECT_FALSE(request.has_new_assignee_id());
    }
}

// With a context, the objects to add are the devices alone and the records of the incident's modules and
// processes follow as object data: modules first, then processes. A module the records lack costs only itself.
TEST_F(IncidentClient, PatchWithAContextSendsTheModuleAndProcessRecords)
{
    const auto computer = uuid("d4d4d4d4-0000-4000-8000-000000000004");
    const da::KelvoProcessIdentifier process(uuid("f6f6f6f6-0000-4000-8000-000000000006"), computer);
    kelvo_incidents::IncidentObjects objects;
    objects.devices.insert(computer);
    objects.indicators.insert({computer, uuid("e5e5e5e5-0000-4000-8000-000000000005")});
    objects.processes.insert(process);
    kelvo_incidents::IncidentUpdateOperations operations;
    // There is no tenant for this incident, so the optional stays empty.
    operations.incidentId = {uuid("12121212-0000-4000-8000-000000000012"), std::nullopt};
    kelvo_incidents::toIncidentObjects(objects, operations.objectsToAdd);

    kelvo_incidents::IncidentContext context;
    kelvo_incidents::ModuleContext module;
    // This module is known by its SHA-256 alone, the opposite of the one in the create test, so
    // both digests are shown to be optional.
    module.identifier.sha256 = utils::UniqueModuleIdentifier::Sha256Digest{};
    module.identifier.sha256->fill(0x5a);
    module.moduleId = 77;
    module.name = "tool.exe";
    // The number has no counterpart in the service's list and must arrive as the unknown type, not
    // as a raw 4.
    module.whitelistType = 4;
    std::tm firstSeen{};
    // std::tm counts years from 1900 and months from 0, so this is 1 January 2020 at midnight. The
    // expected 1577836800 seconds is that moment in UTC, so the local time zone must not enter the
    // conversion.
    firstSeen.tm_year = 120;
    firstSeen.tm_mday = 1;
    module.firstSeen = firstSeen;
    context.modules.push_back(module);
    context.incidentModules.insert(module.identifier);
    // This identifier is listed among the incident's modules but has no record in the context. It
    // must cost one log line, with its digest in upper-case hexadecimal, and no more.
    utils::UniqueModuleIdentifier missing;
    missing.sha1 = utils::UniqueModuleIdentifier::Sha1Digest{};
    missing.sha1->fill(0xcd);
    context.incidentModules.insert(missing);

    kelvo_incidents::ProcessContext record;
    record.identifier = process;
    // The last byte starts a two-byte UTF-8 sequence that never ends, as when a command line is
    // cut short. It must arrive as U+FFFD, since protobuf strings have to be valid UTF-8.
    record.commandLine = "run \xc3";
    record.pid = 4242;
    // Here the fraction is kept: 15'000'000 ticks are 1 s and 500'000'000 ns, unlike the trigger
    // time of a created incident.
    record.timeStarted = 15'000'000;
    // The number matches none of the levels the client translates, and it is sent as unknown
    // instead of as the nearest level.
    record.integrityLevel = 0x2010;
    for (const char* name : {"a.dll", "b.dll", "c.dll"})
        record.loadedLibraries.push_back({.name = name});
    context.processes.emplace(process, record);
    context.incidentProcesses.insert(process);

    api().update(m_context, operations, &context);

    const auto request = s_fake->onlyRequest<wire::PatchIncidentRequest>("PatchIncident");
    ASSERT_EQ(request.incident_objects_to_add_size(), 1);
    EXPECT_EQ(request.incident_objects_to_add(0).device_id(), utils::toUuidString(computer));
    // One entry is the module and one the process. The module without a record adds none, and
    // neither does the detection, because the context holds no indicator for it.
    ASSERT_EQ(request.incident_objects_data_size(), 2);
    const auto& moduleData = request.incident_objects_data(0).module_data();
    EXPECT_EQ(moduleData.hash().sha256(), std::string(32, '\x5a'));
    EXPECT_TRUE(moduleData.hash().sha1().empty());
    EXPECT_EQ(moduleData.legacy_id(), 77u);
    EXPECT_EQ(moduleData.details_version(), 1);
    EXPECT_EQ(moduleData.details().whitelist_type(), wire::ModuleData::Details::WHITELIST_TYPE_UNKNOWN);
    EXPECT_EQ(moduleData.details().first_seen().seconds(), 1577836800);
    const auto& processData = request.incident_objects_data(1).process_data();
    // As object data the process UUID is text, where the object list of a created incident has raw
    // bytes.
    EXPECT_EQ(processData.process_uuid(), "f6f6f6f6-0000-4000-8000-000000000006");
    EXPECT_EQ(processData.device_uuid(), utils::toUuidString(computer));
    EXPECT_EQ(processData.command_line(), "run \xef\xbf\xbd");
    EXPECT_EQ(processData.time_started().seconds(), 1);
    EXPECT_EQ(processData.time_started().nanos(), 500'000'000);
    // The record names no executable, so the hash must be absent and not present with empty
    // digests.
    EXPECT_FALSE(processData.has_module_hash());
    EXPECT_EQ(processData.details().integrity_level(), wire::ProcessData::Details::INTEGRITY_LEVEL_UNKNOWN);
    EXPECT_TRUE(processData.details().parent_process_uuid().empty());
    // All three libraries arrive, and the third is still the last, so their order is kept.
    ASSERT_EQ(processData.details().loaded_libraries_size(), 3);
    EXPECT_EQ(processData.details().loaded_libraries(2).name(), "c.dll");
    EXPECT_EQ(processData.details().loaded_libraries(2).details_version(), 1);
    EXPECT_TRUE(m_client->log.contains("Incident context - could not serialize module with ID: "
                                       "CDCDCDCDCDCDCDCDCDCDCDCDCDCDCDCDCDCDCDCD"));
}

// A module catalogue that answers each module read with the records of the digests asked, as the database does,
// each with a popularity that tells which computers it was asked for: 100 for every computer, else the number of
// distinct computers listed.
struct ModuleCatalogue : vqtest::FakeIncidentContextData
{
    // The answer follows the order of the request, with one copy of the record for each match. A
    // digest that is not known is left out, as a row missing from the database would be.
    std::optional<std::vector<kelvo_incidents::ModuleContext>>
    getModulesForIncidentContext(const std::vector<da::ModuleAndDevices>& modules) override
    {
        // The request is kept as it came, so that a test can check how many reads there were and
        // which computers went with which module.
        askedModules.push_back(modules);
        std::vector<kelvo_incidents::ModuleContext> found;
        for (const da::ModuleAndDevices& requested : modules)
            for (const kelvo_incidents::ModuleContext& module : known)
                if (module.identifier.sha1 == requested.identifier.sha1)
                {
                    // Matching is by SHA-1 alone, so the records in known must have one. The
                    // popularity is set on the copy, and the stored record stays as the test made
                    // it.
                    found.push_back(module);
                    // The set removes repeated computers: a list of A, B and A counts as 2. An
                    // empty list means no restriction and gets 100, a figure that no list in these
                    // tests could reach.
                    const std::set<boost::uuids::uuid> computers(requested.devices.begin(), requested.devices.end());
                    found.back().popularity = computers.empty() ? 100 : static_cast<std::int32_t>(computers.size());
                }
        return found;
    }
    std::vector<kelvo_incidents::ModuleContext> known;
};

// One byte fills the whole digest, and the id comes back as legacy_id, so a test can recognise a
// module in the request by either. The digest must differ between the modules of a test.
kelvo_incidents::ModuleContext moduleRecord(std::uint8_t digest, std::int64_t id, const std::string& name)
{
    kelvo_incidents::ModuleContext module;
    module.identifier.sha1 = utils::UniqueModuleIdentifier::Sha1Digest{};
    module.identifier.sha1->fill(digest);
    module.moduleId = id;
    module.name = name;
    return module;
}

// The context gathered for an incident's objects reaches the service whole: the incident's module, then its
// process with the process's executable and loaded libraries, then its detection with the detected module,
// each text valid UTF-8 whatever the agent sent.
TEST_F(IncidentClient, AGatheredContextSendsModulesThenProcessesThenDetections)
{
    namespace dr = Taliso::Common::Microservices::DetectionsAndResponse;
    const auto computer = uuid("d4d4d4d4-0000-4000-8000-000000000004");
    const da::KelvoProcessIdentifier process(uuid("f6f6f6f6-0000-4000-8000-000000000006"), computer);
    const auto detection = uuid("e5e5e5e5-0000-4000-8000-000000000005");
    // The three modules have different roles: named by the incident, named by a detection, and the
    // executable of the process. Different ids show in which place of the request each one ends
    // up.
    const kelvo_incidents::ModuleContext incidentModule = moduleRecord(0x21, 21, "incident\xff.exe");
    const kelvo_incidents::ModuleContext detectedModule = moduleRecord(0x22, 22, "detected.dll");
    kelvo_incidents::ModuleContext executable = moduleRecord(0x23, 23, "run.exe");
    executable.knownNames = {"run.exe", "alias\xc3.exe"};

    ModuleCatalogue context;
    context.known = {incidentModule, detectedModule, executable};
    kelvo_incidents::IndicatorContext indicator;
    indicator.detectionUuid = detection;
    indicator.computerUuid = computer;
    indicator.alarmType = 1;
    indicator.severityScore = 50;
    indicator.moduleIdentifier = detectedModule.identifier;
    // The detected module is detected twice more, on another computer and again on the first.
    const auto otherComputer = uuid("d5d5d5d5-0000-4000-8000-000000000005");
    // The copies keep the alarm type, the score and the module, so the three detections differ
    // only in their ids and, for this one, in the computer.
    kelvo_incidents::IndicatorContext elsewhere = indicator;
    elsewhere.detectionUuid = uuid("e6e6e6e6-0000-4000-8000-000000000006");
    elsewhere.computerUuid = otherComputer;
    kelvo_incidents::IndicatorContext again = indicator;
    again.detectionUuid = uuid("e7e7e7e7-0000-4000-8000-000000000007");
    context.script.answer("getIndicatorsForIncidentContext",
                          std::vector<kelvo_incidents::IndicatorContext>{indicator, elsewhere, again});
    kelvo_incidents::ProcessContext record;
    record.identifier = process;
    // The numeric process id is what links the record to its libraries; the query for them is
    // expected with exactly this 9.
    record.processId = 9;
    record.moduleIdentifier = executable.identifier;
    record.name = "run.exe";
    context.script.answer("getProcessesForIncidentContext", std::vector<kelvo_incidents::ProcessContext>{record});
    // The library has its record from the query for loaded libraries, so it is not in the
    // catalogue and needs no module read of its own. Both its name and its path have a byte that
    // is not UTF-8.
    kelvo_incidents::ModuleContext library = moduleRecord(0x24, 24, "lib\xfe.dll");
    library.path = "c:\\lib\\lib\xfe.dll";
    context.script.answer("getLoadedLibrariesForIncidentContext", std::vector<kelvo_incidents::ModuleContext>{library});
    vqtest::FakeAlarmDetailsData alarms;
    vqtest::FakeProcessesData processes;
    processes.script.answer("getProcessIdsByKelvoUuids", std::vector<std::int64_t>{9});

    kelvo_incidents::IncidentObjects objects;
    objects.modules.insert(incidentModule.identifier);
    objects.processes.insert(process);
    objects.indicators.insert({computer, detection});
    objects.indicators.insert({otherComputer, elsewhere.detectionUuid});
    objects.indicators.insert({computer, again.detectionUuid});
    // This is the real gathering code with fakes for the database alone, so the test covers the
    // whole way from query results to the message on the wire.
    const kelvo_incidents::IncidentContext gathered =
        kelvo_incidents::fetchIncidentContext({context, alarms, processes}, m_client->log, {}, objects);
    EXPECT_EQ(context.askedLibraries, std::vector<std::int64_t>{9});
    kelvo_incidents::IncidentUpdateOperations operations;
    operations.incidentId = {uuid("12121212-0000-4000-8000-000000000012"), std::nullopt};
    kelvo_incidents::toIncidentObjects(objects, operations.objectsToAdd);
    // The context is passed by pointer and must live until the call returns. Null would mean that
    // the objects go out without their data.
    api().update(m_context, operations, &gathered);

    const auto request = s_fake->onlyRequest<wire::PatchIncidentRequest>("PatchIncident");
    // Five entries are one module, one process and three detections. The executable, the library
    // and the detected module get no entry of their own; they are nested in the process and the
    // detections that refer to them.
    ASSERT_EQ(request.incident_objects_data_size(), 5);
    ASSERT_TRUE(request.incident_objects_data(0).has_module_data());
    const auto& moduleData = request.incident_objects_data(0).module_data();
    EXPECT_EQ(moduleData.hash().sha1(), std::string(20, '\x21'));
    EXPECT_EQ(moduleData.legacy_id(), 21u);
    EXPECT_EQ(moduleData.name(), "incident\xef\xbf\xbd.exe");

    ASSERT_TRUE(request.incident_objects_data(1).has_process_data());
    const auto& processData = request.incident_objects_data(1).process_data();
    EXPECT_EQ(processData.process_uuid(), "f6f6f6f6-0000-4000-8000-000000000006");
    ASSERT_TRUE(processData.details().has_module());
    EXPECT_EQ(processData.details().module().legacy_id(), 23u);
    EXPECT_EQ(processData.details().module().details().known_names_size(), 2);
    // The two names may come in either order, so the loop checks membership and the size above
    // makes sure that none is missing.
    for (const std::string& name : processData.details().module().details().known_names())
        EXPECT_TRUE(name == "run.exe" || name == "alias\xef\xbf\xbd.exe") << name;
    ASSERT_EQ(processData.details().loaded_libraries_size(), 1);
    EXPECT_EQ(processData.details().loaded_libraries(0).legacy_id(), 24u);
    EXPECT_EQ(processData.details().loaded_libraries(0).name(), "lib\xef\xbf\xbd.dll");
    EXPECT_EQ(processData.details().loaded_libraries(0).details().path(), "c:\\lib\\lib\xef\xbf\xbd.dll");

    ASSERT_TRUE(request.incident_objects_data(2).has_indicator_data());
    // Index 2 is the first detection, so the detections keep the order in which the database
    // returned them.
    const auto& indicatorData = request.incident_objects_data(2).indicator_data();
    EXPECT_EQ(indicatorData.id(), utils::toUuidString(detection));
    ASSERT_TRUE(indicatorData.details().has_module());
    EXPECT_EQ(indicatorData.details().module().legacy_id(), 22u);
    // The detected module appears twice in the entry: as a full record under the details, and as a
    // bare hash in the original indicator packed in Any.
    dr::RuleBasedIndicator ruleIndicator;
    ASSERT_TRUE(indicatorData.details().original_data().UnpackTo(&ruleIndicator));
    EXPECT_EQ(ruleIndicator.repunet().module_hash().sha1(), std::string(20, '\x22'));
    // The incident's and the detection's modules are read together, after the process's own executable, which
    // is counted on the process's computer; the incident's own module on every computer, the detected one on
    // the computers of its detections, each once.
    ASSERT_EQ(context.askedModules.size(), 2u);
    EXPECT_EQ(context.askedModules[0], (std::vector<da::ModuleAndDevices>{{executable.identifier, {computer}}}));
    // An empty list asks for every computer. The detected module has one computer for each
    // detection in the order of the answers, so the first computer is listed twice, and a count
    // over the list has to remove repeats itself.
    EXPECT_EQ(context.askedModules[1],
              (std::vector<da::ModuleAndDevices>{{incidentModule.identifier, {}},
                                                 {detectedModule.identifier, {computer, otherComputer, computer}}}));
    // The catalogue's 100 stands for every computer and proves that the incident's own module was
    // asked for without a list. The 1 below comes from the single computer of the process.
    EXPECT_EQ(moduleData.details().popularity(), 100);
    EXPECT_EQ(processData.details().module().details().popularity(), 1);
}

// An incident's module that its detections name too has its statistics taken on the detections' computers, and
// the service receives them in the module's own entry; one no detection names keeps the figure of every computer.
TEST_F(IncidentClient, AnIncidentModuleDetectedOnTwoComputersCarriesTheirFigure)
{
    const kelvo_incidents::ModuleContext detected = moduleRecord(0x31, 31, "detected.exe");
    const kelvo_incidents::ModuleContext quiet = moduleRecord(0x32, 32, "quiet.exe");
    ModuleCatalogue context;
    context.known = {detected, quiet};
    std::vector<kelvo_incidents::IndicatorContext> indicators;
    kelvo_incidents::IncidentObjects objects;
    // Three detections on two computers: the first and the last share one. Counting detections
    // would give 3, counting computers gives the expected 2.
    const std::pair<const char*, const char*> detections[] = {
        {"d1d1d1d1-0000-4000-8000-000000000001", "e1e1e1e1-0000-4000-8000-000000000001"},
        {"d2d2d2d2-0000-4000-8000-000000000002", "e2e2e2e2-0000-4000-8000-000000000002"},
        {"d1d1d1d1-0000-4000-8000-000000000001", "e3e3e3e3-0000-4000-8000-000000000003"}};
    for (const auto& [computer, detection] : detections)
    {
        // The reference from emplace_back is used only within this pass, because the next one may
        // move the vector's elements.
        kelvo_incidents::IndicatorContext& indicator = indicators.emplace_back();
        indicator.detectionUuid = uuid(detection);
        indicator.computerUuid = uuid(computer);
        indicator.alarmType = 1;
        indicator.moduleIdentifier = detected.identifier;
        objects.indicators.insert({indicator.computerUuid, indicator.detectionUuid});
    }
    context.script.answer("getIndicatorsForIncidentContext", indicators);
    // The incident names the module by its SHA-1 and its SHA-256, the detections by the SHA-1 alone.
    utils::UniqueModuleIdentifier bothDigests = detected.identifier;
    // The two identifiers are not equal as values although they mean the same file, so the
    // gathering code has to match them by a digest they share. If it did not, the module would be
    // read without computers and would carry 100.
    bothDigests.sha256 = utils::UniqueModuleIdentifier::Sha256Digest{};
    bothDigests.sha256->fill(0x33);
    objects.modules = {bothDigests, quiet.identifier};
    vqtest::FakeAlarmDetailsData alarms;
    vqtest::FakeProcessesData processes;
    const kelvo_incidents::IncidentContext gathered =
        kelvo_incidents::fetchIncidentContext({context, alarms, processes}, m_client->log, {}, objects);
    kelvo_incidents::IncidentUpdateOperations operations;
    operations.incidentId = {uuid("14141414-0000-4000-8000-000000000014"), std::nullopt};
    kelvo_incidents::toIncidentObjects(objects, operations.objectsToAdd);
    api().update(m_context, operations, &gathered);

    const auto request = s_fake->onlyRequest<wire::PatchIncidentRequest>("PatchIncident");
    // Collecting by legacy id frees the test from the order of the modules. Entries of other
    // kinds, here the three detections, are skipped.
    std::map<std::uint64_t, std::int32_t> popularityById;
    for (const auto& entry : request.incident_objects_data())
        if (entry.has_module_data())
            popularityById[entry.module_data().legacy_id()] = entry.module_data().details().popularity();
    // Module 31 has the figure of its two computers, and module 32, which no detection names, the
    // one for every computer.
    EXPECT_EQ(popularityById, (std::map<std::uint64_t, std::int32_t>{{31, 2}, {32, 100}}));
}

// Each detection follows the modules and processes as one entry, with its kind's indicator message packed in Any:
// the fake decodes the packed member by its type, and so does the test.
TEST_F(IncidentClient, CreateWithDetectionsPacksEachKindsIndicator)
{
    namespace dr = Taliso::Common::Microservices::DetectionsAndResponse;
    // The context is put together by hand, without the gathering step, so that four alarm types
    // and some awkward values reach the serialising code directly.
    kelvo_incidents::IncidentContext context;
    kelvo_incidents::IndicatorContext rule;
    rule.detectionUuid = uuid("13131313-0000-4000-8000-000000000013");
    rule.alarmType = 1;
    rule.severityScore = 70;
    rule.occurred = 15'000'000;
    rule.firstRole = "admin";
    rule.secondRole = "owner";
    rule.mitreTechniques = {{"T1003", "Credential dumping"}};
    rule.details.ruleId = 31;
    rule.details.ruleName = "dump";
    // The module is named, but the context has no record for it. The hash must still be sent
    // within the original indicator, while the module details are left out and the lack is logged.
    rule.moduleIdentifier = utils::UniqueModuleIdentifier();
    rule.moduleIdentifier->sha1 = utils::UniqueModuleIdentifier::Sha1Digest{};
    rule.moduleIdentifier->sha1->fill(0x11);
    // The nil parent UUID must become an empty text, not a string of zeros that would look like
    // the id of a process.
    rule.processTree.push_back({uuid("14141414-0000-4000-8000-000000000014"), boost::uuids::uuid{}, "p", 5, 0});
    context.indicators.push_back(rule);

    kelvo_incidents::IndicatorContext firewall;
    firewall.alarmType = 5;
    // A negative score has no severity and is sent as unknown. The score field is unsigned, so -1
    // arrives as 4'294'967'295, which is 2^32 - 1.
    firewall.severityScore = -1;
    // The address comes in brackets with a port. The port is dropped and the IPv6 address is sent
    // as 16 bytes in network order; the IPv4 destination is sent as 4.
    firewall.details.sourceAddress = "[2001:db8::1]:443";
    firewall.details.destinationAddress = "192.0.2.7";
    firewall.details.sourceMac = kelvo_incidents::MacAddressValue{0x0a0b0c0d0e0f, false};
    context.indicators.push_back(firewall);

    kelvo_incidents::IndicatorContext blocked;
    blocked.alarmType = 7;
    // Text that is not an address leaves the address empty and its family 0, and the rest of the
    // indicator, here the URL, is still sent.
    blocked.details.sourceAddress = "not.an.address";
    blocked.details.url = "http://x";
    context.indicators.push_back(blocked);

    kelvo_incidents::IndicatorContext hips;
    // No indicator message exists for this alarm type. The detection must still have its entry, of
    // unknown type and without original data, so that the service learns of it.
    hips.alarmType = 6;
    context.indicators.push_back(hips);

    api().create(m_context, uuid(Tenant), "n", "d", "s", std::nullopt, 0, {}, {}, &context, {}, std::nullopt,
                 std::nullopt);

    // The text form shows the contents of an Any under the full type name only if the printer
    // knows the type, so this proves that the fake could decode it. Reading it back needs the
    // indicator types linked into this test as well.
    EXPECT_NE(s_fake->calls()[0].at("request").find(
                  "[type.googleapis.com/Taliso.Common.Microservices.DetectionsAndResponse.FirewallIndicator]"),
              std::string::npos);
    const auto request = s_fake->onlyRequest<wire::CreateIncidentRequest>("CreateIncident");
    ASSERT_EQ(request.incident_objects_data_size(), 4);

    const auto& ruleData = request.incident_objects_data(0).indicator_data();
    EXPECT_EQ(ruleData.id(), "13131313-0000-4000-8000-000000000013");
    EXPECT_EQ(ruleData.type(), wire::INDICATOR_TYPE_EDR_RULE);
    EXPECT_EQ(ruleData.severity(), wire::INDICATOR_SEVERITY_HIGH);
    EXPECT_EQ(ruleData.occurred().nanos(), 500'000'000);
    // Only the time of occurrence was given, yet the trigger time is present too.
    EXPECT_TRUE(ruleData.has_triggered());
    EXPECT_EQ(ruleData.user_role(), "admin: owner");
    ASSERT_EQ(ruleData.details().mitre_fields_size(), 1);
    ASSERT_EQ(ruleData.details().process_tree().nodes_size(), 1);
    EXPECT_TRUE(ruleData.details().process_tree().nodes(0).parent_process_uuid().empty());
    dr::RuleBasedIndicator ruleIndicator;
    ASSERT_TRUE(ruleData.details().original_data().UnpackTo(&ruleIndicator));
    EXPECT_EQ(ruleIndicator.rule_id(), 31);
    EXPECT_EQ(ruleIndicator.name(), "dump");
    EXPECT_EQ(ruleIndicator.repunet().module_hash().sha1(), std::string(20, '\x11'));
    EXPECT_FALSE(ruleData.details().has_module());
    EXPECT_TRUE(m_client->log.contains("Incident context - could not serialize module with ID: 1111111111"));

    const auto& firewallData = request.incident_objects_data(1).indicator_data();
    EXPECT_EQ(firewallData.severity(), wire::INDICATOR_SEVERITY_UNKNOWN);
    EXPECT_EQ(firewallData.severity_score(), 4'294'967'295u);
    dr::FirewallIndicator firewallIndicator;
    ASSERT_TRUE(firewallData.details().original_data().UnpackTo(&firewallIndicator));
    EXPECT_EQ(firewallIndicator.src_address().size(), 16u);
    EXPECT_EQ(firewallIndicator.src_address().substr(0, 4), std::string("\x20\x01\x0d\xb8", 4));
    EXPECT_EQ(firewallIndicator.dst_address(), std::string("\xc0\x00\x02\x07", 4));
    EXPECT_EQ(firewallIndicator.address_family(), 2u);
    EXPECT_EQ(firewallIndicator.src_mac().value(), 0x0a0b0c0d0e0fu);
    // The destination address was not set in the details and must be absent, so that it cannot be
    // taken for an address of all zeros.
    EXPECT_FALSE(firewallIndicator.has_dst_mac());

    dr::BlockedAddressIndicator blockedIndicator;
    ASSERT_TRUE(
        request.incident_objects_data(2).indicator_data().details().original_data().UnpackTo(&blockedIndicator));
    EXPECT_TRUE(blockedIndicator.address().empty());
    EXPECT_EQ(blockedIndicator.address_family(), 0u);
    EXPECT_EQ(blockedIndicator.url(), "http://x");

    const auto& hipsData = request.incident_objects_data(3).indicator_data();
    EXPECT_EQ(hipsData.type(), wire::INDICATOR_TYPE_UNKNOWN);
    EXPECT_FALSE(hipsData.details().has_original_data());
    EXPECT_EQ(hipsData.details_version(), 1);
}

// A closed incident comes back as FAILED_PRECONDITION with a PatchIncidentError in the status details; the same
// code without details means an incident that is not active; elsewhere the code has no special meaning.
TEST_F(IncidentClient, RefusalsByPreconditionAreToldApart)
{
    const auto closed = uuid("22222222-0000-4000-8000-000000000022");
    const auto inactive = uuid("33333333-0000-4000-8000-000000000033");
    // The fake looks up the incident id of a call in these files and refuses the change in the
    // matching way. A file has one UUID per line.
    s_fake->write("closed.txt", utils::toUuidString(closed) + "\n");
    s_fake->write("inactive.txt", utils::toUuidString(inactive) + "\n");
    kelvo_incidents::IncidentUpdateOperations operations;
    operations.name = "renamed";

    // The same operations are sent twice with another id, so the difference between the two errors
    // can come only from the service's answer.
    operations.incidentId = {closed, std::nullopt};
    EXPECT_THROW(api().update(m_context, operations, nullptr), kelvo_incidents::KelvoIncidentClosedError);
    operations.incidentId = {inactive, std::nullopt};
    // The closed error is caught before the inactive one, so a wrong classification is reported as
    // such even if the two types are related. EXPECT_THROW with the inactive type alone could miss
    // that.
    try
    {
        api().update(m_context, operations, nullptr);
        ADD_FAILURE() << "no error";
    }
    catch (const kelvo_incidents::KelvoIncidentClosedError&)
    {
        ADD_FAILURE() << "an active refusal taken for a closed incident";
    }
    catch (const kelvo_incidents::KelvoIncidentNotActiveError& error)
    {
        EXPECT_NE(std::string(error.what()).find("is not active"), std::string::npos);
        // The refusal came from the service on the call itself, and the error must not claim that
        // repeated attempts were used up.
        EXPECT_FALSE(error.retriesExhausted());
    }
    EXPECT_THROW(api().createComment(m_context, {inactive, std::nullopt}, "note"),
                 kelvo_incidents::KelvoIncidentNotActiveError);
    try
    {
        // Removing a tag concerns no single incident, so a refusal here must be the general error,
        // with the service's message passed on unchanged.
        api().removeTag(m_context, "in-use");
        ADD_FAILURE() << "no error";
    }
    catch (const kelvo_incidents::KelvoIncidentNotActiveError&)
    {
        ADD_FAILURE() << "a tag refusal taken for an incident refusal";
    }
    catch (const kelvo_incidents::KelvoIncidentsApiError& error)
    {
        EXPECT_EQ(std::string(error.what()), "tag is in use");
    }
}

// NOT_FOUND is the service's answer for an id it does not have: the details are none, and every change of such
// an incident says so in its own error.
TEST_F(IncidentClient, AnIncidentTheServiceDoesNotHaveIsToldApart)
{
    const auto missing = uuid("55555555-0000-4000-8000-000000000055");
    s_fake->write("missing.txt", utils::toUuidString(missing) + "\n");
    const kelvo_incidents::IncidentId id{missing, std::nullopt};
    // For a read a missing incident is an ordinary result and gives an empty optional. The changes
    // below throw, because their caller asked for something that was not done.
    EXPECT_FALSE(api().getDetails(m_context, id));
    kelvo_incidents::IncidentUpdateOperations operations;
    operations.incidentId = id;
    operations.name = "renamed";
    EXPECT_THROW(api().update(m_context, operations, nullptr), kelvo_incidents::KelvoIncidentNotFoundError);
    EXPECT_THROW(api().updateStatus(m_context, 1, std::nullopt, std::nullopt, {}, {id}),
                 kelvo_incidents::KelvoIncidentNotFoundError);
    EXPECT_THROW(api().createComment(m_context, id, "note"), kelvo_incidents::KelvoIncidentNotFoundError);
    // The comment's id is of no importance here, so the incident's is used again; the incident is
    // looked up first.
    EXPECT_THROW(api().deleteComment(m_context, id, missing), kelvo_incidents::KelvoIncidentNotFoundError);
    EXPECT_THROW(api().updateTags(m_context, {id}, {}, {}, {"x"}, {}), kelvo_incidents::KelvoIncidentNotFoundError);
    // Other failures stay plain failures.
    s_fake->write("details.txt", "not a reply");
    // The fake cannot parse the file, and so the call fails for another reason than a missing
    // incident. The empty handler at the end is the expected outcome, and an error of a different
    // type would leave the test and fail it.
    try
    {
        api().getDetails(m_context, {uuid("66666666-0000-4000-8000-000000000066"), std::nullopt});
        ADD_FAILURE() << "no error";
    }
    catch (const kelvo_incidents::KelvoIncidentNotFoundError&)
    {
        ADD_FAILURE() << "a failed call taken for a missing incident";
    }
    catch (const kelvo_incidents::KelvoIncidentsApiError&)
    {
    }
}

TEST_F(IncidentClient, EveryIncidentIsDeletedOnItsOwnAndEachRefusalIsReported)
{
    const std::vector<boost::uuids::uuid> ids = {uuid("44444444-0000-4000-8000-000000000044"),
                                                 uuid("55555555-0000-4000-8000-000000000055"),
                                                 uuid("66666666-0000-4000-8000-000000000066")};
    // The first and the last incident are refused and the middle one is not. A loop that stopped
    // at the first refusal would send one request instead of three.
    s_fake->write("inactive.txt", utils::toUuidString(ids[0]) + "\n" + utils::toUuidString(ids[2]) + "\n");

    // Refusals are returned as a list and not thrown, since one exception could not tell which
    // incidents were deleted.
    const auto failures = api().deleteIncidents(m_context, ids);

    const auto calls = s_fake->calls();
    ASSERT_EQ(calls.size(), 3u);
    // The whole request is compared: it has the id of one incident and no other field, and the
    // calls come in the order of the ids.
    for (std::size_t i = 0; i < ids.size(); ++i)
        EXPECT_EQ(calls[i].at("request"), "incident_id: \"" + utils::toUuidString(ids[i]) + "\"");
    // Only the refused incidents are in the result, in the order given, so an empty list means
    // that the deletion was complete.
    ASSERT_EQ(failures.size(), 2u);
    EXPECT_EQ(failures[0].incident, ids[0]);
    EXPECT_EQ(failures[1].incident, ids[2]);
    EXPECT_TRUE(failures[1].notActive);
    EXPECT_NE(failures[1].message.find("is not active"), std::string::npos);
}

TEST_F(IncidentClient, StatusChangesByServerStatus)
{
    const std::vector<IncidentId> incidents = {{uuid("77777777-0000-4000-8000-000000000077"), uuid(Tenant)}};
    // The status and the reason are the server's numbers, and expected is the text form of the
    // action the service is asked for.
    struct Case
    {
        int status;
        std::optional<int> reason;
        std::optional<std::string> comment;
        boost::uuids::uuid user;
        std::string expected;
    };
    const auto user = uuid(Tenant);
    // Status 0 depends on the user: nil reopens the incident, a user opens it and becomes its
    // assignee. Closing with 4 translates the reason, 2 to a false positive and 0 to cancelled.
    // Status 5 is sent as a cancelled closing, and its comment is dropped.
    const Case cases[] = {
        {0, std::nullopt, std::nullopt, {}, "reopen {\n}"},
        {0, std::nullopt, std::nullopt, user, "open {\n  assignee_id: \"" + std::string(Tenant) + "\"\n}"},
        {1, std::nullopt, std::nullopt, {}, "start_progress {\n}"},
        {4, 2, std::string("done"), user,
         "close {\n  closing_comment: \"done\"\n  close_reason: INCIDENT_CLOSED_FALSE_POS\n}"},
        {4, 0, std::nullopt, user, "close {\n  close_reason: INCIDENT_CLOSED_CANCELLED\n}"},
        {5, std::nullopt, std::string("dropped"), user, "close {\n  close_reason: INCIDENT_CLOSED_CANCELLED\n}"},
        {7, std::nullopt, std::nullopt, user, "waiting_for_input {\n  assignee_id: \"" + std::string(Tenant) + "\"\n}"},
    };
    for (const Case& c : cases)
    {
        s_fake->reset();
        api().updateStatus(m_context, c.status, c.reason, c.comment, c.user, incidents);
        auto request = s_fake->onlyRequest<wire::ChangeIncidentStatusRequest>("ChangeIncidentStatus");
        ASSERT_EQ(request.incidents_size(), 1);
        EXPECT_EQ(request.incidents(0).tenant_id(), Tenant);
        // With the incidents removed, what is left is the chosen action alone, so the comparison
        // also proves that no second action was set.
        request.clear_incidents();
        std::string text;
        google::protobuf::TextFormat::PrintToString(request, &text);
        EXPECT_EQ(text, c.expected + "\n") << "status " << c.status;
    }

    s_fake->reset();
    // Closing needs a reason, status 2 cannot be requested, and 3 is not a device action the
    // client can send. In each case the client itself refuses.
    EXPECT_THROW(api().updateStatus(m_context, 4, std::nullopt, std::nullopt, user, incidents), std::runtime_error);
    EXPECT_THROW(api().updateStatus(m_context, 2, std::nullopt, std::nullopt, user, incidents), std::runtime_error);
    EXPECT_THROW(api().remediate(m_context, incidents[0], kelvo_incidents::DeviceAction{user, 3}),
                 kelvo_incidents::KelvoIncidentsApiError);
    // The empty record proves that the three errors were raised before a request left the client.
    EXPECT_TRUE(s_fake->calls().empty());
}

TEST_F(IncidentClient, DetailsAreReadAndIdentifiersOfTheWrongLengthAreRefused)
{
    const std::string incident = "88888888-0000-4000-8000-000000000088";
    const std::string computer = "99999999-0000-4000-8000-000000000099";
    // The reply mixes good and odd parts: an author with a type but no id, a SHA-1 of the wrong
    // length, an object of a kind the server does not keep, and a comment with a nil author.
    s_fake->write("details.txt",
                  "incident_overview { id: \"" + incident + "\" tenant_id: \"" + Tenant +
                      "\" status: INCIDENT_STATUS_CLOSED close_reason: INCIDENT_CLOSED_SUSPICIOUS "
                      "severity: INCIDENT_SEVERITY_HIGH created_by { type: AUTHOR_TYPE_MACHINE_LEARNING } "
                      "time_closed { seconds: 3 } } description: \"d\" "
                      "incident_objects { device_id: \"" +
                      computer +
                      "\" time_added { seconds: 5 } } "
                      "incident_objects { process { device_id: \"" +
                      computer +
                      "\" process_id { process_uuid: \"0123456789abcdef\" } } } "
                      "incident_objects { module_hash { sha1: \"short\" sha256: \"" +
                      std::string(32, 'x') +
                      "\" } } "
                      "incident_objects { user_id: \"skipped\" } "
                      "comments { id: \"" +
                      computer +
                      "\" author_id: \"00000000-0000-0000-0000-000000000000\" "
                      "content: \"c\" time_created { seconds: 7 } }");

    const auto detail = api().getDetails(m_context, {uuid(incident.c_str()), std::nullopt});

    ASSERT_TRUE(detail);
    // The service's codes become the server's numbers: closed is 4, suspicious is 4 as a close
    // reason, and high severity is 2.
    EXPECT_EQ(detail->status, 4);
    EXPECT_EQ(detail->closeReason, 4);
    EXPECT_EQ(detail->severity, 2);
    // The service gives no id for a machine-learning author, so the configured service user takes
    // its place. A comment with a nil author is likewise given to the other configured user.
    EXPECT_EQ(detail->author.uuid, uuid(ServiceUser));
    EXPECT_TRUE(detail->createdByMachineLearning);
    // Seconds are turned into ticks, ten million to the second, so 3 s reads as 30'000'000. The
    // first member of the device pair is the time it was added, 5 s.
    EXPECT_EQ(detail->timeClosed, 30'000'000);
    EXPECT_FALSE(detail->assignee);
    ASSERT_EQ(detail->devices.size(), 1u);
    EXPECT_EQ(detail->devices[0].first, 50'000'000);
    ASSERT_EQ(detail->processes.size(), 1u);
    EXPECT_EQ(detail->processes[0].second.computerUuid(), uuid(computer.c_str()));
    ASSERT_EQ(detail->modules.size(), 1u);
    // A digest of the wrong length is dropped by itself and the module is kept with its other one.
    // The user object is skipped and leaves no trace in the three lists.
    EXPECT_FALSE(detail->modules[0].second.sha1);
    EXPECT_TRUE(detail->modules[0].second.sha256);
    ASSERT_EQ(detail->comments.size(), 1u);
    EXPECT_EQ(detail->comments[0].author.uuid, uuid(ZozUser));
    // A comment that was never edited has no such time in the reply and reads as 0.
    EXPECT_EQ(detail->comments[0].timeLastEdited, 0);

    // An incident a rule made names no user: its author is the nil UUID, not an id that fails to parse.
    s_fake->write("details.txt", "incident_overview { id: \"" + incident + "\" tenant_id: \"" + Tenant +
                                     "\" created_by { type: AUTHOR_TYPE_RULE_BASED } }");
    const auto ruleMade = api().getDetails(m_context, {uuid(incident.c_str()), std::nullopt});
    ASSERT_TRUE(ruleMade);
    EXPECT_TRUE(ruleMade->author.uuid.is_nil());

    // Nor does one the service reports without any author: the call does not fail on it.
    s_fake->write("details.txt", "incident_overview { id: \"" + incident + "\" tenant_id: \"" + Tenant + "\" }");
    const auto authorless = api().getDetails(m_context, {uuid(incident.c_str()), std::nullopt});
    ASSERT_TRUE(authorless);
    EXPECT_TRUE(authorless->author.uuid.is_nil());

    // The process UUID is one byte short. Unlike a bad module digest this fails the whole call,
    // because a process has no second identifier to fall back on.
    s_fake->write("details.txt",
                  "incident_overview { id: \"" + incident + "\" tenant_id: \"" + Tenant +
                      "\" created_by { type: AUTHOR_TYPE_ZOZ } } incident_objects { process { device_id: \"" +
                      computer + "\" process_id { process_uuid: \"0123456789abcde\" } } }");
    try
    {
        api().getDetails(m_context, {uuid(incident.c_str()), std::nullopt});
        ADD_FAILURE() << "a 15-byte process UUID was taken";
    }
    catch (const kelvo_incidents::KelvoIncidentsApiError& error)
    {
        EXPECT_EQ(std::string(error.what()), "Invalid process UUID size");
    }
}

TEST_F(IncidentClient, ListAndDashboardMapTheServiceCodes)
{
    // The author has an id but no type, and the id is then taken as it is. The id of the incident
    // itself is borrowed from another constant and means nothing here.
    s_fake->write("list.txt", std::string("incidents { id: \"") + ServiceUser + "\" tenant_id: \"" + Tenant +
                                  "\" status: INCIDENT_STATUS_WAITING_FOR_INPUT created_by { id: \"" + Tenant +
                                  "\" } } total_count: 9 next_page_token: \"p2\"");
    const auto list = api().list(m_context, "p1", 10, {}, {});
    ASSERT_EQ(list.incidents.size(), 1u);
    // Waiting for input is 7 on the server's side, the same number that the status change sends
    // for it.
    EXPECT_EQ(list.incidents[0].status, 7);
    EXPECT_EQ(list.incidents[0].author.uuid, uuid(Tenant));
    EXPECT_FALSE(list.incidents[0].assignee);
    EXPECT_EQ(list.totalCount, 9);
    EXPECT_EQ(list.nextPageToken, "p2");

    // An incident without a tenant cannot be placed: the whole list is refused rather than guessed at.
    s_fake->write("list.txt", std::string("incidents { id: \"") + ServiceUser + "\" }");
    EXPECT_THROW(api().list(m_context, "", 10, {}, {}), std::runtime_error);

    // The two list calls are on record, and onlyRequest below accepts a single call, so the record
    // is cleared first.
    s_fake->reset();
    s_fake->write("dashboard.txt",
                  "reports { incidents_by_status_report { items { status: INCIDENT_STATUS_UNSPECIFIED count: 2 } "
                  "items { status: 99 closeReason: INCIDENT_CLOSED_FALSE_POS count: 3 } "
                  "items { status: INCIDENT_STATUS_NEW count: 1 } } }");
    const auto dashboard = api().getDashboard(m_context, {}, 2 | 16);
    const auto request = s_fake->onlyRequest<wire::GetDashboardRequest>("GetDashboard");
    ASSERT_EQ(request.report_types_size(), 1);
    // Two bits are set in the argument, yet one report type is requested. The other bit adds
    // nothing to the request.
    EXPECT_EQ(request.report_types(0), wire::INCIDENTS_BY_STATUS);
    // An unspecified status and the unlisted 99 both count as 5, so their counts 2 and 3 are added
    // up to 5. The new incidents follow as status 0.
    const std::vector<std::pair<int, std::int32_t>> byStatus = {{5, 5}, {0, 1}};
    EXPECT_EQ(dashboard.byStatus, byStatus);
    // Close reasons are not added up: one pair stands for one item, in the reply's order, so
    // reason 0 appears twice, with 2 and with 1.
    const std::vector<std::pair<int, std::int32_t>> byReason = {{0, 2}, {2, 3}, {0, 1}};
    EXPECT_EQ(dashboard.byCloseReason, byReason);
}

// The elapsed time of a list or a dashboard is what the client's clock says the call took.
TEST_F(IncidentClient, ListAndDashboardTimesComeFromTheClientsClock)
{
    using namespace std::chrono_literals;
    const utils::TimePoint start(utils::Ticks(1'000'000'000));
    s_fake->write("list.txt", "total_count: 0");
    // The scripted clock gives the start and then the end of the call. The result is exactly their
    // difference, however long the call over TLS really took.
    m_client->time.stepThrough({start, start + 250ms});
    EXPECT_EQ(api().list(m_context, "", 10, {}, {}).elapsed, utils::Ticks(250ms).count());

    // An empty file is a valid reply without reports, which is enough for a call whose timing
    // alone matters.
    s_fake->write("dashboard.txt", "");
    m_client->time.stepThrough({start, start + 3s});
    EXPECT_EQ(api().getDashboard(m_context, {}, 2).elapsed, utils::Ticks(3s).count());
}

// The tests build clients with different settings, so the fixture with its ready-made client is
// not used and the fake belongs to this test alone.
TEST(IncidentClientSetUp, DisabledGivesTheDummyAndEnabledNeedsBothServiceUsers)
{
    const FakeIncidentService fake;
    const Client disabled(fake, "Enabled=false\n");
    EXPECT_FALSE(disabled.api->isEnabled());
    const OperationContext context("", false);
    // The disabled client takes a change without an error and reports no failure. The caller can
    // use it without asking first whether incidents are enabled, and the empty record below shows
    // that nothing was sent.
    EXPECT_TRUE(disabled.api->deleteIncidents(context, {uuid(Tenant)}).empty());
    EXPECT_TRUE(fake.calls().empty());

    EXPECT_TRUE(Client(fake, EnabledSection).api->isEnabled());
    // The exception leaves the constructor of Client, where the API is created, so a missing
    // setting shows at start-up and not at the first call.
    try
    {
        const Client noServiceUser(fake, std::string("Enabled=true\nZOZServiceUserUuid=") + ZozUser + "\n");
        ADD_FAILURE() << "created without a service user";
    }
    catch (const std::invalid_argument& error)
    {
        EXPECT_EQ(std::string(error.what()), "ServiceUserUuid is not configured");
    }
    try
    {
        // The service user is present this time, so the message has to name the other setting. An
        // administrator can tell from it which line to add.
        const Client noZozUser(fake, std::string("Enabled=true\nServiceUserUuid=") + ServiceUser + "\n");
        ADD_FAILURE() << "created without a managed-detection user";
    }
    catch (const std::invalid_argument& error)
    {
        EXPECT_EQ(std::string(error.what()), "ZOZServiceUserUuid is not configured");
    }
}

}  // namespace
