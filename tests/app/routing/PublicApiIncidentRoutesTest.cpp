// The public process, incident, incident comment and incident object routes over the real listener and
// database, bound as the application binds them. alice holds the incident rights everywhere and files her
// incidents under Sales; carol holds them too; bob holds no route right and sees only Lab.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <google/protobuf/text_format.h>

#include "Microservices/IncidentManagement/incidents_api.pb.h"
#include "app/routing/FrontendIncidentRoutes.h"
#include "app/routing/PublicApiRoutes.h"
#include "cloud/incidents/IIncidentManagementApi.h"
#include "common/json/JsonArray.h"
#include "common/json/JsonObject.h"
#include "common/json/JsonValue.h"
#include "common/utils/ITimeSource.h"
#include "common/utils/UuidText.h"
#include "support/FileText.h"
#include "tests/app/routing/FrontendRoutesFixture.h"
#include "tests/app/routing/ProcessTreeRows.h"
#include "tests/app/routing/RouteStatusCase.h"
#include "tests/cloud/incidents/FakeIncidentService.h"
#include "tests/support/RealTime.h"
#include "web/handlers/CommentsHandler.h"
#include "web/handlers/DatabaseIncidentsHandler.h"
#include "web/handlers/HandlerCapabilityQol.h"
#include "web/handlers/IncidentRights.h"
#include "web/handlers/IncidentsHandler.h"
#include "web/handlers/IncidentsHandlerFactory.h"
#include "web/handlers/KelvoIncidentsHandler.h"
#include "web/publicapi/DerivedObjectUuid.h"
#include "web/publicapi/PublicApiHandler.h"

namespace public_incident_routes_test
{

using namespace frontendtest::process_tree;
namespace incident_wire = Taliso::Common::Microservices::IncidentManagement;

// A third account beside the fixture's alice and bob. Tests name it as the caller to show what a
// user with full incident rights may still not do, and as an assignee. The incidents table stores
// the assignee as bytes, so HEX shows this text as CCCCCCCC111122223333444444444444, without
// hyphens and in capitals.
constexpr const char* carolUuid = "cccccccc-1111-2222-3333-444444444444";

// A query text as a client writes it on the wire: blanks, quotation marks and percent signs percent-encoded.
std::string wire(const std::string& text)
{
    // Each character is looked at once, so a percent sign written here is not encoded again: the
    // filter id EQ 1 becomes id%20EQ%201. Other characters pass as they are. That keeps the dollar
    // and equals signs of $top=5 working, but a text with an ampersand or a hash sign would break
    // the query apart.
    std::string encoded;
    for (const char c : text)
        encoded += c == ' '   ? std::string("%20")
                   : c == '"' ? std::string("%22")
                   : c == '%' ? std::string("%25")
                              : std::string(1, c);
    return encoded;
}

// The base of the cloud fixtures further down. Its constructor seeds the database, builds one
// incident handler, one comment handler and one public handler, and binds console and public
// routes to a listener of its own. A derived fixture lets all that happen, then swaps the public
// handler and the listener and binds again the routes its tests use, over the same database and
// rights.
class PublicApiIncidentRoutes : public frontendtest::FrontendRoutesFixture
{
protected:
    // The order matters: the rows, rights and home group are in place first, then the handlers are
    // built, then the old listener is replaced, and the routes are bound before the new one
    // starts.
    PublicApiIncidentRoutes()
    {
        // Several tests count whole tables without naming an incident, for example expecting 2
        // incidents or 0 comments, so these tables must start empty. The name row lets replies
        // show alice by name: the comment tests and the authorName filter expect the text alice.
        world.database.query("DELETE FROM incidents; DELETE FROM incidents_objects; DELETE FROM incident_edges;"
                             "DELETE FROM current_incidents; DELETE FROM comments; DELETE FROM action_history;"
                             "INSERT INTO console_user_names (user_uuid, name) VALUES (UNHEX(REPLACE('" +
                             std::string(webtest::aliceUuid) + "', '-', '')), 'alice');");
        // The groups over which the incident rights are granted. Sales, Lab and Acme are the
        // groups the tests file incidents under or look into; a right missing for one of them
        // would turn an expected 200 into a refusal.
        const std::set<boost::uuids::uuid> everywhere{
            utils::parseUuid("00000000-0000-0000-7001-000000000001"), utils::parseUuid(gridcaptest::kSalesUuid),
            utils::parseUuid(gridcaptest::kLabUuid), utils::parseUuid(gridcaptest::kAcmeUuid)};
        // This copies alice's rights as they stand now. The entries are separate afterwards, so
        // the loop below has to add the incident rights to both of them.
        world.rights.users[carol] = world.rights.users[world.alice];
        // These rights are granted to alice and carol alone. bob gets none of them, which is why
        // his writes are expected to end in 403 and why his refusals can be counted in the audit
        // records.
        for (const taliso::AccessRight& right :
             {web::incident_rights::createEditIncidents(), web::incident_rights::editTags(),
              web::incident_rights::changeIncidentStatus(), web::incident_rights::assignIncidents(),
              web::incident_rights::editNotes()})
        {
            world.rights.users[world.alice].groupsOfRight[right] = everywhere;
            world.rights.users[carol].groupsOfRight[right] = everywhere;
        }
        // A creation request that names no company falls back to this group. The first creation
        // test relies on it and expects group_id 10.
        world.homes.homes[world.alice] = utils::parseUuid(gridcaptest::kSalesUuid);

        // Module 7 has hashes and module 8 has NULL ones, so the tests can see both a process with
        // a SHA-1 and one that shows none. REPEAT('AB', 20) is 40 hex digits, hence the 20 bytes
        // of a SHA-1. The command line is stored with the SHA-256 of its own text, so text and
        // hash must be changed together.
        world.database.query(
            "INSERT INTO modules (moduleId, sha1, sha256) VALUES (7, UNHEX(REPEAT('AB', 20)), UNHEX(REPEAT('CD', 32))),"
            " (8, NULL, NULL);"
            "INSERT INTO processes_command_lines (cmdLineId, cmdLineHash, cmdLineData) VALUES"
            " (5, UNHEX(SHA2('cmd /c dir', 256)), 'cmd /c dir');"
            "INSERT INTO modules_file (mfId, mfName) VALUES (11, 'cmd.exe'), (12, 'sales.exe');");
        // As the tests read it back, kLabRoot is the parent of kLab, and kLab has the children
        // kLabChildA and kLabChildB. These belong to the computer in Lab, which bob may see;
        // kSales belongs to the Sales computer, which he may not.
        addProcessTree(world.database);

        // The values are given by position. staffTags can be used here because members with
        // default initializers are ready before the constructor body runs.
        web::IncidentsHandlerServices services{world.database.log, world.configuration, access, *world.capability,
                                               staffTags,          vqtest::realTime(),  {},     [] {}};
        // The incident and comment handlers are kept as members, since the derived fixtures bind
        // these same two objects to the listener that replaces this one.
        incidents = web::createIncidentsHandler(
            services, web::DatabaseIncidentsHandler::Data(world.dataSource(), world.profiles), nullptr);
        comments = std::make_shared<web::CommentsHandler>(
            services, web::CommentsHandler::Data(world.dataSource(), world.profiles));
        // publicApiServices copies the pointers held in incidents and comments at the moment of
        // the call. Calling it before the two handlers are made would give the public handler null
        // pointers.
        web::PublicApiHandlerServices publicServices = publicApiServices();
        publicApi = std::make_shared<web::PublicApiHandler>(std::move(publicServices));
        // From here to start() the server has no routes and accepts nothing, so the bindings below
        // are complete before the first request can come in.
        replaceListener();
        const application::FrontendRouteBindings consoleBindings{audit, nullptr};
        application::addFrontendConsoleRoutes(*server, *gate, handler, consoleBindings);
        // The public tests need the console's incident routes too: createIncident makes its
        // incidents through /FRONTEND/INCIDENT/NEW.
        application::addFrontendIncidentRoutes(*server, *gate, incidents, comments, consoleBindings);
        const application::PublicApiRouteBindings bindings{audit, nullptr, false};
        application::registerPublicApiIncidentRoutes(*server, *gate, publicApi, bindings);
        application::registerPublicApiProcessRoutes(*server, *gate, publicApi, bindings);
        // A fatal assertion cannot be used in a constructor, so a failed start is only recorded.
        // The test body would still run, and its requests would then fail as well; look for this
        // failure first.
        EXPECT_TRUE(server->start());
    }

    // The public interface's services over the suite's incident and comment handlers, with that client of the
    // cloud incident service (none: the incidents are kept here).
    web::PublicApiHandlerServices
    publicApiServices(std::shared_ptr<const kelvo_incidents::IIncidentManagementApi> incidentApi = nullptr)
    {
        // The services describe a server that keeps its incidents in the database. The comment
        // handler and the cloud client are set by name below; cloudIncidents stays unset, and a
        // fixture that wants whole incidents served from the cloud sets it before handing the
        // services on.
        web::PublicApiHandlerServices services{world.database.log,
                                               world.configuration,
                                               vqtest::realTime(),
                                               web::PublicApiHandlerServices::Data(world.dataSource(), world.profiles),
                                               access,
                                               handler,
                                               nullptr,
                                               incidents};
        services.comments = comments;
        services.incidentApi = std::move(incidentApi);
        return services;
    }

    // A handler with these services, on a new listener that the caller binds its routes to and starts.
    void replacePublicApi(web::PublicApiHandlerServices services)
    {
        // The routes bound before are gone with the old listener, so the caller must bind every
        // route its tests call. PublicApiCloudProcesses, for instance, binds the process routes
        // alone, and no incident route answers there.
        publicApi = std::make_shared<web::PublicApiHandler>(std::move(services));
        replaceListener();
    }

    // The client of a fake cloud incident service as a handler's: borrowed, the suite keeps it.
    static std::shared_ptr<const kelvo_incidents::IIncidentManagementApi> borrow(const incidenttest::Client& client)
    {
        // The deleter does nothing, so a handler that drops the last copy of this pointer frees
        // nothing. The client object must therefore live for as long as requests can reach a
        // handler holding the pointer.
        return std::shared_ptr<const kelvo_incidents::IIncidentManagementApi>(client.api.get(), [](const auto*) {});
    }

    // A new listener in place of the fixture's, for the routes the suite binds itself; the caller starts it.
    void replaceListener()
    {
        // The running server is stopped before its pointer is replaced, so no request is in
        // progress while the routes and handlers change. The gate is not replaced: routes on the
        // new listener go through the same access checks and the same users.
        server->stop();
        web::ListenerConfiguration configuration;
        configuration.threadCount = [] { return 2u; };
        configuration.bindAddress = "127.0.0.1";
        server = std::make_unique<web::AsioServer>(world.database.log, configuration, nullptr, vqtest::realTime(),
                                                   "ConsoleServer");
    }

    // On a reply that is no JSON object this records a failure and returns an empty object instead
    // of null, so asObject() on the result stays valid. A member looked up in that empty object is
    // a null pointer, which is why tests usually assert the status before they chain further
    // calls.
    static utils::JsonValuePtr parse(const httptest::RawReply& reply)
    {
        utils::JsonValuePtr value = utils::JsonValue::parseTextDefault(reply.body());
        if (value && value->isObject())
            return value;
        ADD_FAILURE() << "no JSON object in " << reply.bytes;
        return utils::JsonValue::parseTextDefault("{}");
    }

    // The public error code of a refusal.
    static std::int64_t codeOf(const httptest::RawReply& reply)
    {
        // Use this only on refusals that carry an API error body. A stock refusal page has no code
        // member, so find() would give null here; the case tables mark such refusals with -1 and
        // skip this call.
        return parse(reply)->asObject().find("code")->asInt();
    }

    // The result is plain text: columns are separated by tabs and each row ends in a newline. Two
    // columns 1 and 0 come back as 1, a tab, 0 and a newline, and an empty text column leaves two
    // tabs side by side, which the expected strings have to spell out.
    std::string sql(const std::string& text) { return world.database.query(text); }

    // The "ids" of an object list.
    static std::set<std::int64_t> idsOf(const httptest::RawReply& reply)
    {
        // A set forgets order and repeats, so the tests using it claim neither. A missing list
        // records a failure before the empty set is returned; a test that expects no ids therefore
        // cannot pass on a reply that has no ids member.
        std::set<std::int64_t> ids;
        const utils::JsonValuePtr list = parse(reply)->asObject().find("ids");
        if (!list)
        {
            ADD_FAILURE() << "no ids in " << reply.body();
            return ids;
        }
        for (const utils::JsonValuePtr& element : list->asArray().elements())
            ids.insert(element->asInt());
        return ids;
    }

    // The elements of a list member of a reply; none, and a failure, when the reply has no such list.
    static std::vector<utils::JsonValuePtr> elementsOf(const httptest::RawReply& reply, const char* member)
    {
        // Unlike idsOf this keeps the order and any repeats, which the tests on counts and order
        // need. The vector is returned as a copy, so its elements can be used after the parsed
        // document is gone.
        const utils::JsonValuePtr list = parse(reply)->asObject().find(member);
        if (!list || !list->isArray())
        {
            ADD_FAILURE() << "no " << member << " in " << reply.status() << " " << reply.body();
            return {};
        }
        return list->asArray().elements();
    }

    // A new incident of alice's in Sales, made through the console; its id.
    std::string createIncident(const std::string& name = "Case 1", int severity = 1)
    {
        // The name is placed into the JSON text unescaped, so it must hold no quotation mark or
        // backslash. The request is sent as the default user of send(), who files the incident
        // under Sales because the body names no group.
        const auto reply =
            send("POST", "/FRONTEND/INCIDENT/NEW",
                 R"({"name": ")" + name + R"(", "description": "two hosts", "severity": )" + std::to_string(severity) +
                     R"(, "relations": [], "tags": {"added": [], "removed": []}})");
        EXPECT_EQ(reply.status(), 200) << reply.body();
        // The id is returned as text because the callers join it into paths and SQL.
        return std::to_string(parse(reply)->asObject().find("id")->asInt());
    }

    // The public UUID is computed from the row's number and the object kind, not stored, so a test
    // can predict it without reading it from a reply. It also gives a well-formed UUID for a
    // process that does not exist, as with kUnknown.
    static std::string processUuid(std::int64_t process)
    {
        return utils::toUuidString(api_helper::derivedObjectUuid(process, api_helper::derived_kind::Process));
    }

    // The same derivation with the comment kind, so a comment and a process with the same number
    // are named through different kinds.
    static std::string commentUuid(std::int64_t comment)
    {
        return utils::toUuidString(api_helper::derivedObjectUuid(comment, api_helper::derived_kind::Comment));
    }

    const jwt::Token::UserUuid carol{utils::parseUuid(carolUuid)};
    web::HandlerCapabilityQol staffTags{world.database.log, "Korvan Wardline"};
    std::shared_ptr<web::IncidentsHandler> incidents;
    std::shared_ptr<web::CommentsHandler> comments;
    std::shared_ptr<web::PublicApiHandler> publicApi;
};

TEST_F(PublicApiIncidentRoutes, ProcessTreeFromItsTopAncestorWithChildrenAndDetections)
{
    // The version 1 route takes the number or the derived UUID, the version 2 route here takes the
    // number. Version 2 by UUID is left out because it also needs $device; the refusal test covers
    // that.
    for (const std::string& path :
         {"/API/V1/PROCESSTREE/" + id(kLab), "/API/V1/PROCESSTREE/" + processUuid(kLab) + "?$idType=uuid",
          "/API/V2/PROCESSTREE/" + id(kLab)})
    {
        // The two depths are counted from the process asked for. From kLab, one step up makes
        // kLabRoot the top of the reply, and one step down still reaches kLab's own children,
        // which are two levels below that top. bob may ask because the computer is in Lab.
        const auto reply = send("POST", path, R"({"ancestorDepth": 1, "childrenDepth": 1})", webtest::bobUuid);
        ASSERT_EQ(reply.status(), 200) << path << ": " << reply.body();
        // rootJson must stay a named variable. root is a reference into the parsed document, and
        // it would dangle if the document were a temporary that ended with the statement.
        const utils::JsonValuePtr rootJson = parse(reply);
        const utils::JsonObject& root = rootJson->asObject();
        EXPECT_EQ(root.find("id")->asInt(), kLabRoot);
        EXPECT_EQ(root.find("uuid")->asString(), processUuid(kLabRoot));
        EXPECT_TRUE(root.find("parentId")->isNull());
        EXPECT_TRUE(root.find("parentUuid")->isNull());
        // Module 7 was stored with 20 bytes of AB, so the reply must show 40 hex digits in
        // capitals.
        EXPECT_EQ(root.find("moduleSha1")->asString(), "ABABABABABABABABABABABABABABABABABABABAB");
        const auto children = root.find("subprocesses")->asArray().elements();
        ASSERT_EQ(children.size(), 1u) << reply.body();
        const utils::JsonObject& lab = children[0]->asObject();
        EXPECT_EQ(lab.find("id")->asInt(), kLab);
        EXPECT_EQ(lab.find("parentId")->asInt(), kLabRoot);
        EXPECT_EQ(lab.find("parentUuid")->asString(), processUuid(kLabRoot));
        EXPECT_EQ(lab.find("detectionsCount")->asInt(), 2);
        EXPECT_EQ(lab.find("detections")->asArray().elements().size(), 2u);
        // The children are collected into a set because their order among themselves is not part
        // of what is checked.
        std::set<std::int64_t> grandchildren;
        for (const auto& child : lab.find("subprocesses")->asArray().elements())
            grandchildren.insert(child->asObject().find("id")->asInt());
        EXPECT_EQ(grandchildren, (std::set<std::int64_t>{kLabChildA, kLabChildB}));
    }
    // The members come in the order scripts read them.
    const std::string text =
        send("POST", "/API/V1/PROCESSTREE/" + id(kLab), R"({"ancestorDepth": 0, "childrenDepth": 0})").body();
    // This check runs on the raw text, as order is a property of the written reply. Both depths
    // are 0, so no nested process can supply an earlier match, and the quotation marks in the
    // names keep "id" from matching inside "parentId".
    std::size_t last = 0;
    for (const char* name :
         {"\"id\"", "\"uuid\"", "\"kelvoUuid\"", "\"parentId\"", "\"parentUuid\"", "\"systemProcessId\"", "\"status\"",
          "\"terminated\"", "\"depth\"", "\"moduleName\"", "\"moduleSha1\"", "\"moduleSha256\"",
          "\"subprocessesCount\"", "\"subprocesses\"", "\"detectionsCount\"", "\"detections\""})
    {
        const std::size_t at = text.find(name);
        // This has to come before the comparison: npos is the largest possible value, so a missing
        // member would pass the order check below and spoil the position for the next name.
        ASSERT_NE(at, std::string::npos) << name << " in " << text;
        EXPECT_GE(at, last) << name << " in " << text;
        last = at;
    }

    // No detections asked for: the count stays.
    const auto none = send("POST", "/API/V1/PROCESSTREE/" + id(kLab),
                           R"({"ancestorDepth": 0, "childrenDepth": 0, "detectionsPerProcessLimit": 0,)"
                           R"( "processesPerLevelLimit": null})");
    // With both depths 0 the top of the reply is kLab itself and not its parent. The null given
    // for processesPerLevelLimit is accepted, as leaving the member out was in the requests above.
    ASSERT_EQ(none.status(), 200) << none.body();
    EXPECT_EQ(parse(none)->asObject().find("id")->asInt(), kLab);
    // The limit of 0 shortens the detections list and nothing else: the count still says 2 while
    // the list is empty.
    EXPECT_EQ(parse(none)->asObject().find("detectionsCount")->asInt(), 2);
    EXPECT_TRUE(parse(none)->asObject().find("detections")->asArray().elements().empty());
}

TEST_F(PublicApiIncidentRoutes, ProcessTreeRefusals)
{
    // A valid body, so that the refusals using it can only come from the caller, the process or
    // the way the process is named.
    const std::string depths = R"({"ancestorDepth": 0, "childrenDepth": 0})";
    // bob may not see the computer of the Sales process.
    EXPECT_EQ(send("POST", "/API/V1/PROCESSTREE/" + id(kSales), depths, webtest::bobUuid).status(), 403);
    // A null user sends the request without an identity, which is refused with 401, before any
    // question of which computers are visible. bob, who is known but may not see the computer,
    // gets 403.
    EXPECT_EQ(send("POST", "/API/V1/PROCESSTREE/" + id(kSales), depths, nullptr).status(), 401);
    // The body is checked before the process is looked up: a malformed request about a process that does not
    // exist is refused as malformed, on either version.
    for (const char* version : {"V1", "V2"})
    {
        // No row has the number kUnknown, so a valid body ends in 404 with code 13. The malformed
        // bodies that follow must give 400 on the same path, which proves that the body is read
        // first.
        const std::string path = "/API/" + std::string(version) + "/PROCESSTREE/" + id(kUnknown);
        const auto unknown = send("POST", path, depths);
        EXPECT_EQ(unknown.status(), 404) << path;
        EXPECT_EQ(codeOf(unknown), 13) << path;
        const auto notJson = send("POST", path, "{nope");
        EXPECT_EQ(notJson.status(), 400) << path;
        EXPECT_EQ(codeOf(notJson), 14) << path;
        EXPECT_EQ(send("POST", path, R"({"childrenDepth": 0})").status(), 400) << path;
        EXPECT_EQ(send("POST", path, "").status(), 400) << path;
        // bob may not see the Sales computer, but a malformed request is still told so first.
        EXPECT_EQ(send("POST", "/API/" + std::string(version) + "/PROCESSTREE/" + id(kSales), "{nope", webtest::bobUuid)
                      .status(),
                  400)
            << path;
    }
    // The same faults against a process that does exist: the answer to a malformed body does not
    // depend on the process.
    const auto notJson = send("POST", "/API/V1/PROCESSTREE/" + id(kLab), "{nope");
    EXPECT_EQ(notJson.status(), 400);
    EXPECT_EQ(codeOf(notJson), 14);
    EXPECT_EQ(send("POST", "/API/V1/PROCESSTREE/" + id(kLab), R"({"ancestorDepth": 0})").status(), 400);
    EXPECT_EQ(send("POST", "/API/V1/PROCESSTREE/" + id(kLab), "").status(), 400);
    const auto negative =
        send("POST", "/API/V1/PROCESSTREE/" + id(kLab), R"({"ancestorDepth": -1, "childrenDepth": 0})");
    EXPECT_EQ(negative.status(), 400);
    EXPECT_EQ(codeOf(negative), 9);
    // Version 2 needs $device beside a process UUID. The same address under version 1 is answered
    // in the tree test, so only the version makes the difference here.
    const auto noDevice = send("POST", "/API/V2/PROCESSTREE/" + processUuid(kLab) + "?$idType=uuid", depths);
    EXPECT_EQ(noDevice.status(), 400);
    EXPECT_EQ(parse(noDevice)->asObject().find("error")->asString(),
              "Missing $device attribute when getting processes by UUID");
}

TEST_F(PublicApiIncidentRoutes, ProcessDetailsInThePublicForm)
{
    // The public form uses its own member names: id, uuid and commandLine. The names processId and
    // cmdLine are checked to be absent below, although the KELVOPROCESSES route does answer with
    // them.
    const auto v1 = send("GET", "/API/V1/PROCESSES/" + processUuid(kLab) + "?$idType=uuid", "", webtest::bobUuid);
    ASSERT_EQ(v1.status(), 200) << v1.body();
    // The parsed document is held by name because process is a reference into it.
    const utils::JsonValuePtr processJson = parse(v1);
    const utils::JsonObject& process = processJson->asObject();
    EXPECT_EQ(process.find("id")->asInt(), kLab);
    EXPECT_EQ(process.find("uuid")->asString(), processUuid(kLab));
    EXPECT_EQ(process.find("commandLine")->asString(), "cmd /c dir");
    // kLab runs module 7, and the module's public UUID is derived from that number with the
    // executable kind, just as process UUIDs are derived with theirs.
    EXPECT_EQ(process.find("moduleUuid")->asString(),
              utils::toUuidString(api_helper::derivedObjectUuid(7, api_helper::derived_kind::Executable)));
    EXPECT_FALSE(process.find("processId"));
    EXPECT_FALSE(process.find("cmdLine"));

    const auto selected = send("GET", "/API/V2/PROCESSES/" + id(kLab) + "?$select=loadedModules");
    ASSERT_EQ(selected.status(), 200) << selected.body();
    EXPECT_TRUE(parse(selected)->asObject().find("loadedModules")) << selected.body();

    // Access is checked for details as for the tree: bob is refused the Sales process. The lines
    // after it separate an unknown process, code 13, from requests that are wrong in themselves:
    // version 2 by UUID without $device, and $count on a single process.
    EXPECT_EQ(send("GET", "/API/V1/PROCESSES/" + id(kSales), "", webtest::bobUuid).status(), 403);
    EXPECT_EQ(codeOf(send("GET", "/API/V1/PROCESSES/" + processUuid(kUnknown) + "?$idType=uuid")), 13);
    EXPECT_EQ(send("GET", "/API/V2/PROCESSES/" + processUuid(kLab) + "?$idType=uuid").status(), 400);
    EXPECT_EQ(send("GET", "/API/V1/PROCESSES/" + id(kLab) + "?$count=true").status(), 400);
    // Processes named by their cloud identities need the cloud incident service, which this server does
    // not use.
    for (const char* body : {R"({"uuids": []})", "{nope", ""})
        EXPECT_EQ(send("POST", "/API/V1/KELVOPROCESSES", body).status(), 501) << body;
}

TEST_F(PublicApiIncidentRoutes, IncidentsAreCreatedInTheNamedOrTheHomeGroup)
{
    // No company is named, so the incident goes to the home group. Type, recommended actions and
    // automatic closing are left out as well, to show what is stored then: an empty text for the
    // actions and NULL for the other two.
    const auto created = send("POST", "/API/V1/INCIDENTS",
                              R"({"name": "Scripted", "description": "from a script", "severity": 2,)"
                              R"( "assigneeUuid": ")" +
                                  std::string(carolUuid) + R"("})");
    ASSERT_EQ(created.status(), 200) << created.body();
    const std::int64_t incident = parse(created)->asObject().find("id")->asInt();
    // With the incidents kept in this database, the UUID in the reply is the one derived from the
    // new row's number. The cloud fixture differs: there it is the identifier of the incident in
    // the service.
    EXPECT_EQ(parse(created)->asObject().find("uuid")->asString(),
              utils::toUuidString(api_helper::derivedObjectUuid(incident, api_helper::derived_kind::Incident)));
    // alice's home group is Sales.
    EXPECT_EQ(sql("SELECT name, description, severity, group_id, recommended_actions, type_id IS NULL,"
                  " auto_close_time IS NULL, HEX(assignee) FROM incidents WHERE id = " +
                  id(incident)),
              "Scripted\tfrom a script\t2\t10\t\t1\t1\tCCCCCCCC111122223333444444444444\n");
    // The expected text is a single row, so the creation is recorded exactly once for this
    // incident.
    EXPECT_EQ(
        sql("SELECT operation, status FROM action_history WHERE object_type = 13 AND object_id = " + id(incident)),
        "1\t0\n");
    EXPECT_EQ(send("GET", "/API/V1/INCIDENTS/" + id(incident)).status(), 200);

    // The opposite case, with the optional members given. The named company wins over the home
    // group and yields group_id 20, Lab. tenantUuid is nonsense and does no harm beside a valid
    // companyUuid; further down the same member is refused when no company is given.
    const auto typed = send("POST", "/API/V1/INCIDENTS",
                            R"({"name": "Typed", "description": "", "severity": 0, "type": "Phishing",)"
                            R"( "recommendedActions": "isolate", "autoCloseAfterHours": 0, "companyUuid": ")" +
                                std::string(gridcaptest::kLabUuid) +
                                R"(", "tenantUuid": "not even read",)"
                                R"( "assigneeUuid": ")" +
                                std::string(carolUuid) + R"("})");
    ASSERT_EQ(typed.status(), 200) << typed.body();
    // The join returns a row only if type_id points at the type called Phishing. Closing after 0
    // hours stores a time that has already been reached, so the comparison yields 1; in the first
    // incident the column was NULL.
    EXPECT_EQ(sql("SELECT i.group_id, i.recommended_actions, t.name, i.auto_close_time <= UTC_TIMESTAMP() FROM"
                  " incidents i JOIN incident_types t ON t.id = i.type_id WHERE i.id = " +
                  id(parse(typed)->asObject().find("id")->asInt())),
              "20\tisolate\tPhishing\t1\n");

    // This is the tail of a body: it starts with a comma and brings the closing brace. That is why
    // the bodies in the table below are left open.
    const std::string assignee = R"(, "assigneeUuid": ")" + std::string(carolUuid) + R"("})";
    struct Case
    {
        std::string body;
        const char* user;
        int status;
    };
    // Severities run from 0 to 2 here: 0 and 2 were accepted above, and -1 and 3 are refused. A
    // missing name and a name that is a number are malformed, a well-formed company UUID that no
    // group has gives 404, and bob, who lacks the right, gets 403.
    const Case cases[] = {
        {R"({"name": "n", "description": "d", "severity": 3)" + assignee, webtest::aliceUuid, 400},
        {R"({"name": "n", "description": "d", "severity": -1)" + assignee, webtest::aliceUuid, 400},
        {R"({"description": "d", "severity": 1)" + assignee, webtest::aliceUuid, 400},
        {R"({"name": 5, "description": "d", "severity": 1)" + assignee, webtest::aliceUuid, 400},
        {R"({"name": "n", "description": "d", "severity": 1, "companyUuid": "a1000000-0000-0000-0000-000000000099")" +
             assignee,
         webtest::aliceUuid, 404},
        {R"({"name": "n", "description": "d", "severity": 1)" + assignee, webtest::bobUuid, 403},
        {"", webtest::aliceUuid, 400},
    };
    for (const Case& c : cases)
        EXPECT_EQ(send("POST", "/API/V1/INCIDENTS", c.body, c.user).status(), c.status) << c.body;
    // A UUID text that is none is refused before anything is written, and the message says what was wrong.
    const std::string valid = R"("a1000000-0000-0000-0000-000000000001")";
    for (const std::string member : {"assigneeUuid", "companyUuid", "tenantUuid"})
    {
        // The body holds one fault at a time. A valid assignee is added for the other two members,
        // and is left out when the assignee itself is the malformed one, so that the member does
        // not appear twice.
        const std::string body = R"({"name": "n", "description": "d", "severity": 1, ")" + member + R"(": "xyz")" +
                                 (member == "assigneeUuid" ? "" : R"(, "assigneeUuid": )" + valid) + "}";
        const auto malformed = send("POST", "/API/V1/INCIDENTS", body);
        EXPECT_EQ(malformed.status(), 400) << body;
        const std::string message = parse(malformed)->asObject().find("message")->asString();
        // The beginning of the message is compared, so the wording after it may vary between the
        // members.
        EXPECT_TRUE(message.starts_with("Error while inserting new incident: Invalid UUID")) << body << ": " << message;
    }
    // The two incidents stored are Scripted and Typed. The whole table is counted, so a row left
    // behind by a refused request above would show here whatever its name or group.
    EXPECT_EQ(sql("SELECT COUNT(*) FROM incidents"), "2\n");
}

TEST_F(PublicApiIncidentRoutes, IncidentsAreReadListedAndEdited)
{
    // The two incidents differ in severity, 1 and 0, so that the filter on severity 1 below has
    // something to leave out.
    const std::string incident = createIncident();
    createIncident("Case 2", 0);
    const auto read = send("GET", "/API/V1/INCIDENTS/" + incident);
    ASSERT_EQ(read.status(), 200) << read.body();
    EXPECT_EQ(parse(read)->asObject().find("id")->asInt(), std::stoll(incident));
    EXPECT_EQ(parse(read)->asObject().find("name")->asString(), "Case 1");
    EXPECT_FALSE(parse(read)->asObject().find("tagsArray"));
    EXPECT_EQ(send("GET", "/API/V1/INCIDENTS/" + incident, "", webtest::bobUuid).status(), 403);
    EXPECT_EQ(send("GET", "/API/V1/INCIDENTS/99999").status(), 404);

    // $count=1 is taken as a request for the count. Count and list must both say 1, which shows
    // that the filter applies to the two of them alike.
    const auto list = send("GET", "/API/V1/INCIDENTS?$count=1&$filter=severity%20EQ%201");
    ASSERT_EQ(list.status(), 200) << list.body();
    const utils::JsonValuePtr listJson = parse(list);
    ASSERT_TRUE(listJson->asObject().find("incidents")) << list.body();
    // The list is published as incidents; the member name entities must not show through to the
    // public reply.
    EXPECT_FALSE(listJson->asObject().find("entities"));
    EXPECT_EQ(listJson->asObject().find("incidents")->asArray().elements().size(), 1u) << list.body();
    EXPECT_EQ(listJson->asObject().find("count")->asInt(), 1);

    // An edit is answered with the incident as it stands afterwards, so name and severity can be
    // checked on the reply without reading the incident again.
    const auto edited = send("PATCH", "/API/V1/INCIDENTS/" + incident, R"({"name": "Renamed", "severity": 2})");
    ASSERT_EQ(edited.status(), 200) << edited.body();
    EXPECT_EQ(parse(edited)->asObject().find("name")->asString(), "Renamed");
    EXPECT_EQ(parse(edited)->asObject().find("severity")->asInt(), 2);
    EXPECT_EQ(send("PATCH", "/API/V1/INCIDENTS/" + incident, R"({"status": 2})").status(), 400);
    EXPECT_EQ(send("PATCH", "/API/V1/INCIDENTS/" + incident, R"({"name": "bob's"})", webtest::bobUuid).status(), 403);
    // Read after the two refused edits: the name is still the one from the accepted edit, so bob's
    // change left no trace.
    EXPECT_EQ(sql("SELECT name FROM incidents WHERE id = " + incident), "Renamed\n");
}

TEST_F(PublicApiIncidentRoutes, CommentsAreChangedOnlyByTheirAuthorOnTheirIncident)
{
    const std::string incident = createIncident();
    const std::string other = createIncident("Case 2");
    const std::string comments = "/API/V1/INCIDENTS/" + incident + "/COMMENTS";
    // Three writes that must store nothing: an empty body, a body without the comment member, and
    // a caller without the right. The count afterwards proves it for all three together.
    EXPECT_EQ(send("PUT", comments, "").status(), 400);
    EXPECT_EQ(send("PUT", comments, R"({"text": "no comment member"})").status(), 400);
    EXPECT_EQ(send("PUT", comments, R"({"comment": "bob's"})", webtest::bobUuid).status(), 403);
    EXPECT_EQ(sql("SELECT COUNT(*) FROM comments"), "0\n");
    ASSERT_EQ(send("PUT", comments, R"({"comment": "first look"})").status(), 200);

    const auto listed = send("GET", comments);
    ASSERT_EQ(listed.status(), 200) << listed.body();
    // The parsed document is a temporary, but auto copies the vector of pointers, so list and the
    // elements it holds remain usable in the lines below.
    const auto list = parse(listed)->asObject().find("comments")->asArray().elements();
    ASSERT_EQ(list.size(), 1u);
    const utils::JsonObject& comment = list[0]->asObject();
    // The table holds a single comment, so the query gives one number; stoll stops at the newline
    // after it. The comment's public UUID is then derived from that number and compared with the
    // one listed.
    const std::int64_t commentId = std::stoll(sql("SELECT id FROM comments"));
    EXPECT_EQ(comment.find("commentUuid")->asString(), commentUuid(commentId));
    EXPECT_EQ(comment.find("commentText")->asString(), "first look");
    EXPECT_EQ(comment.find("authorName")->asString(), "alice");
    EXPECT_EQ(comment.find("authorUuid")->asString(), webtest::aliceUuid);
    // updatedAt is null until the first edit. After the PATCH further down it must be set.
    EXPECT_TRUE(comment.find("updatedAt")->isNull());
    // bob cannot see the incident's group, so he gets none of its comments.
    EXPECT_EQ(send("GET", comments, "", webtest::bobUuid).status(), 403);

    const std::string one = comments + "/" + commentUuid(commentId);
    // Only the author, only on the comment's own incident, only with the comment's whole UUID.
    EXPECT_EQ(send("PATCH", one, R"({"comment": "carol's"})", carolUuid).status(), 401);
    // carol holds the same rights as alice, so a refusal by right is ruled out: 401 is the answer
    // to somebody who is not the author. bob, who lacks the right, gets 403 for the same address
    // below.
    EXPECT_EQ(send("DELETE", one, "", carolUuid).status(), 401);
    // alice wrote the comment and may edit both incidents, yet the address is refused, because the
    // comment belongs to the first incident. Without this check a comment could be changed through
    // any incident the caller can reach.
    const std::string elsewhere = "/API/V1/INCIDENTS/" + other + "/COMMENTS/" + commentUuid(commentId);
    EXPECT_EQ(send("PATCH", elsewhere, R"({"comment": "moved"})").status(), 401);
    EXPECT_EQ(send("DELETE", elsewhere).status(), 401);
    // A UUID text has 36 characters, so index 35 is its last digit. The altered text is still well
    // formed but is no longer the comment's UUID, and it is refused with 400. The check needs a
    // derived UUID that does not end in 1 already, or nothing would be altered.
    std::string altered = commentUuid(commentId);
    altered[35] = '1';
    EXPECT_EQ(send("DELETE", comments + "/" + altered).status(), 400);
    EXPECT_EQ(send("DELETE", comments + "/not-a-uuid").status(), 400);
    EXPECT_EQ(send("DELETE", one, "", webtest::bobUuid).status(), 403);
    // One read covers every refused change and removal above: the row is still there with its
    // first text.
    EXPECT_EQ(sql("SELECT text FROM comments"), "first look\n");

    ASSERT_EQ(send("PATCH", one, R"({"comment": "rewritten"})").status(), 200);
    // As above, the copied vector outlives the temporary document. The size is asserted to be 1,
    // so the edit replaced the comment and did not add another.
    const auto updated = parse(send("GET", comments))->asObject().find("comments")->asArray().elements();
    ASSERT_EQ(updated.size(), 1u);
    EXPECT_EQ(updated[0]->asObject().find("commentText")->asString(), "rewritten");
    EXPECT_FALSE(updated[0]->asObject().find("updatedAt")->isNull());
    ASSERT_EQ(send("DELETE", one).status(), 200);
    EXPECT_EQ(send("GET", comments).body().find("[]") != std::string::npos, true);
    EXPECT_EQ(sql("SELECT COUNT(*) FROM comments"), "0\n");
    // The failed and forbidden writes were recorded as such; the changes by the data access.
    EXPECT_EQ(sql("SELECT operation FROM action_history WHERE operation IN (110, 111, 112) ORDER BY id"),
              "110\n111\n112\n");
}

TEST_F(PublicApiIncidentRoutes, ObjectsAreAddedAndListedByKind)
{
    const std::string incident = createIncident();
    const std::string computers = "/API/V1/INCIDENTS/" + incident + "/COMPUTERS";
    // 100 is the Sales computer and 200 the Lab computer. alice holds her rights in both groups,
    // so one request may name both.
    ASSERT_EQ(send("PUT", computers, R"({"IDs": [100, 200]})").status(), 200);
    ASSERT_EQ(send("PUT", "/API/V1/INCIDENTS/" + incident + "/PROCESSES",
                   R"({"IDs": [)" + id(kLab) + R"(], "updateGraph": false})")
                  .status(),
              200);
    const auto listed = send("GET", computers);
    ASSERT_EQ(listed.status(), 200) << listed.body();
    // The computers and the process went into the same incident, but each path lists its own kind,
    // and a kind with no objects gives an empty list and no error.
    EXPECT_EQ(idsOf(listed), (std::set<std::int64_t>{100, 200}));
    EXPECT_EQ(idsOf(send("GET", "/API/V1/INCIDENTS/" + incident + "/PROCESSES")), (std::set<std::int64_t>{kLab}));
    EXPECT_TRUE(idsOf(send("GET", "/API/V1/INCIDENTS/" + incident + "/MODULES")).empty());

    // The first case names one known computer, 100, and one unknown, 999: the request is refused
    // as a whole. After the table the incident must still hold 3 objects, the two computers and
    // the process added before.
    const frontendtest::RouteStatusCase cases[] = {
        {computers, R"({"IDs": [100, 999]})", webtest::aliceUuid, 400},
        {computers, R"({"objects": [100]})", webtest::aliceUuid, 400},
        {computers, "", webtest::aliceUuid, 400},
        {"/API/V1/INCIDENTS/" + incident + "/DETECTIONS", R"({"IDs": [3000]})", webtest::aliceUuid, 400},
        {"/API/V1/INCIDENTS/99999/COMPUTERS", R"({"IDs": [100]})", webtest::aliceUuid, 404},
        {computers, R"({"IDs": [100]})", webtest::bobUuid, 403},
    };
    for (const auto& c : cases)
        EXPECT_EQ(send("PUT", c.path, c.body, c.user).status(), c.status) << c.path << " " << c.body;
    EXPECT_EQ(send("GET", computers, "", webtest::bobUuid).status(), 403);
    EXPECT_EQ(sql("SELECT COUNT(*) FROM incidents_objects WHERE incidentId = " + incident), "3\n");

    // Removal: the object must exist; one the incident does not hold is removed already.
    EXPECT_EQ(send("DELETE", computers + "/200", "", webtest::bobUuid).status(), 403);
    // Two kinds of missing object are told apart. No computer 999 exists, so removing it is a
    // malformed request. Computer 200 exists, so removing it a second time, when the incident no
    // longer holds it, succeeds again without effect.
    EXPECT_EQ(send("DELETE", computers + "/999").status(), 400);
    ASSERT_EQ(send("DELETE", computers + "/200").status(), 200);
    EXPECT_EQ(idsOf(send("GET", computers)), (std::set<std::int64_t>{100}));
    EXPECT_EQ(send("DELETE", computers + "/200").status(), 200);
    EXPECT_EQ(send("DELETE", "/API/V1/INCIDENTS/" + incident + "/PROCESSES/" + id(kLab)).status(), 200);
    EXPECT_TRUE(idsOf(send("GET", "/API/V1/INCIDENTS/" + incident + "/PROCESSES")).empty());
    // Taking a computer out must also take out the graph edges that touch it, so both ends are
    // searched: as source or as target, with type 3 and number 200.
    EXPECT_EQ(sql("SELECT COUNT(*) FROM incident_edges WHERE incidentId = " + incident +
                  " AND ((sourceType = 3 AND sourceId = 200) OR (targetType = 3 AND targetId = 200))"),
              "0\n");
    // Three removals were answered with 200, but two are recorded. The repeated removal of
    // computer 200 changed nothing and leaves no record.
    EXPECT_EQ(sql("SELECT object_id, second_id FROM action_history WHERE operation = 103 ORDER BY id"),
              incident + "\t200\n" + incident + "\t" + id(kLab) + "\n");
}

// The list's own columns are filterable like those of the other lists, beside the incident keywords; a column
// the list does not have is a malformed request, and a filter that does not parse says only that it is invalid.
TEST_F(PublicApiIncidentRoutes, IncidentListFiltersOnItsColumnsAndKeywords)
{
    // The three incidents have the severities 1, 0 and 2, and ids in that order. With id above the
    // first and severity at least 1, Case 2 drops out because of its severity and Other alone
    // remains.
    const std::string first = createIncident("Case 1", 1);
    const std::string second = createIncident("Case 2", 0);
    const std::string third = createIncident("Other", 2);
    const auto namesOf = [&](const std::string& filter) {
        // The filter is encoded here, so the table can hold it as a person would type it. A
        // refused request records a failure before the empty set is returned; otherwise the case
        // that expects no names would pass on an error reply.
        const auto reply = send("GET", "/API/V1/INCIDENTS?$filter=" + wire(filter));
        std::set<std::string> names;
        if (reply.status() != 200)
        {
            ADD_FAILURE() << filter << ": " << reply.status() << " " << reply.body();
            return names;
        }
        for (const auto& element : elementsOf(reply, "incidents"))
            names.insert(element->asObject().find("name")->asString());
        return names;
    };
    struct Case
    {
        std::string filter;
        std::set<std::string> names;
    };
    // The cases also pin down the tolerance of the language: keywords and column names work in
    // either case, and quoted texts match without regard to case, as "case 2" finds Case 2. A
    // severity can be written as the word high, which matches 2, or as a number, and times stand
    // without quotation marks.
    const Case cases[] = {
        {"id EQ " + second, {"Case 2"}},
        {"ID eq " + second + " or id eq " + third, {"Case 2", "Other"}},
        {"id GT " + first + " AND severity GE 1", {"Other"}},
        {"name EQ \"case 2\" or name EQ \"other\"", {"Case 2", "Other"}},
        {"description EQ \"two hosts\" AND severity NE 1", {"Case 2", "Other"}},
        {"severity EQ high", {"Other"}},
        {"severity EQ 0", {"Case 2"}},
        {"status EQ open", {"Case 1", "Case 2", "Other"}},
        {"status-reason EQ canceled", {}},
        {"authorName EQ \"alice\" and createTime GT 2000-01-01T00:00:00Z", {"Case 1", "Case 2", "Other"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(namesOf(c.filter), c.names) << c.filter;

    // A column the list does not have: the stock page, not an API error body.
    const auto unknown = send("GET", "/API/V1/INCIDENTS?$filter=" + wire("bogus EQ 1"));
    // Two kinds of refusal share the status 400. An unknown column gives the stock page, without a
    // code member and not as JSON; a text that cannot be parsed gives the API error body, compared
    // below in full.
    EXPECT_EQ(unknown.status(), 400);
    EXPECT_EQ(unknown.body().find("\"code\""), std::string::npos) << unknown.body();
    EXPECT_NE(unknown.header("Content-Type"), "application/json");
    // A text that does not parse: message 18 in its table words; what the parser found is in the log only.
    for (const std::string filter : {"id EQ", "(id EQ 1", "id EQ 1 garbage"})
    {
        const auto refused = send("GET", "/API/V1/INCIDENTS?$filter=" + wire(filter));
        EXPECT_EQ(refused.status(), 400) << filter;
        EXPECT_EQ(refused.body(), R"({"code": 18, "error": "Filter is invalid"})") << filter;
    }
    // The position of the parse error must be found in the log, since the client's message no
    // longer carries it.
    EXPECT_TRUE(world.database.log.contains("Filter is invalid: cannot parse at offset"));
}

TEST_F(PublicApiIncidentRoutes, GraphNodesAndEdgesAreAddedListedAndRemoved)
{
    const std::string incident = createIncident();
    const std::string nodes = "/API/V1/INCIDENTS/" + incident + "/NODES";
    const std::string edges = "/API/V1/INCIDENTS/" + incident + "/EDGES";
    // Requests name detections by UUID while the tables use their numbers. This ties the two
    // together: LPAD turns 1 into 001, which completes the 32 hex digits of alarm1 below, and 2
    // does the same for alarm2.
    sql("UPDATE alarms SET uuid = UNHEX(CONCAT('d0000000000000000000000000000', LPAD(id, 3, '0'))) WHERE id IN (1, 2)");
    const std::string alarm1 = "d0000000-0000-0000-0000-000000000001";
    const std::string alarm2 = "d0000000-0000-0000-0000-000000000002";
    constexpr const char* deviceNode = "a0000000-0000-0000-0000-000000000001";
    constexpr const char* processNode = "a0000000-0000-0000-0000-000000000002";
    constexpr const char* commandNode = "a0000000-0000-0000-0000-000000000003";
    constexpr const char* bothNode = "a0000000-0000-0000-0000-000000000004";
    constexpr const char* edge = "e0000000-0000-0000-0000-000000000001";
    // An incident made with no relations starts with an empty list, so the nodes counted later all
    // come from this test's requests.
    EXPECT_EQ(elementsOf(send("GET", nodes), "nodes").size(), 0u);

    // A body naming both a process and a command line is a process node; "incidentUuid" is ignored.
    const std::string added = R"({"nodes": [{"uuid": ")" + std::string(deviceNode) + R"(", "deviceUuid": ")" +
                              gridcaptest::kLabPcUuid + R"(", "isOrigin": true}, {"uuid": ")" + processNode +
                              R"(", "processUuid": ")" + processUuid(kLab) + R"("}, {"uuid": ")" + commandNode +
                              R"(", "commandLine": "cmd /c dir", "incidentUuid": ")" + processUuid(1) +
                              R"("}, {"uuid": ")" + bothNode + R"(", "commandLine": "ignored", "processUuid": ")" +
                              processUuid(kLabChildA) + R"("}]})";
    // The four nodes cover a stored computer, two stored processes and one extra node, the command
    // line. The device alone is marked as origin, so the listing can show that the mark stays with
    // its node.
    ASSERT_EQ(send("POST", nodes, added).status(), 200);
    // A node UUID the incident has already changes nothing, whatever it names now; one named twice in a
    // request is its first node.
    constexpr const char* urlNode = "a0000000-0000-0000-0000-000000000008";
    // Of the three nodes in this request one is kept. processNode is known already and stays a
    // process, and the second url for urlNode loses to the first, so the incident ends up with 4 +
    // 1 = 5 nodes.
    ASSERT_EQ(send("POST", nodes,
                   R"({"nodes": [{"uuid": ")" + std::string(processNode) + R"(", "commandLine": "other"}, {"uuid": ")" +
                       urlNode + R"(", "url": "http://first"}, {"uuid": ")" + urlNode +
                       R"(", "url": "http://second"}]})")
                  .status(),
              200);
    const auto listed = send("GET", nodes);
    ASSERT_EQ(listed.status(), 200) << listed.body();
    const std::string incidentUuid =
        utils::toUuidString(api_helper::derivedObjectUuid(std::stoll(incident), api_helper::derived_kind::Incident));
    // Each listed node is reduced to one line of text under its UUID, so the whole graph can be
    // compared at once without depending on the order of the list.
    std::map<std::string, std::string> shown;
    for (const auto& element : elementsOf(listed, "nodes"))
    {
        const utils::JsonObject& node = element->asObject();
        EXPECT_EQ(node.find("incidentUuid")->asString(), incidentUuid);
        // A node shows one naming member beside the three skipped here, so assigning the text is
        // enough. Were there two, the later would overwrite the earlier and the comparison would
        // report it.
        std::string described;
        for (const auto& [name, value] : node.members())
            if (name != "uuid" && name != "incidentUuid" && name != "isOrigin")
                described = name + "=" + value->asString();
        shown[node.find("uuid")->asString()] = described + (node.find("isOrigin")->asBool() ? " origin" : "");
    }
    EXPECT_EQ(shown, (std::map<std::string, std::string>{
                         {deviceNode, std::string("deviceUuid=") + gridcaptest::kLabPcUuid + " origin"},
                         {processNode, "processUuid=" + processUuid(kLab)},
                         {commandNode, "commandLine=cmd /c dir"},
                         {bothNode, "processUuid=" + processUuid(kLabChildA)},
                         {urlNode, "url=http://first"},
                     }));
    // The map is keyed by UUID and would hide a node that is listed twice; the plain count of 5
    // would not.
    EXPECT_EQ(elementsOf(listed, "nodes").size(), 5u);
    // The stored objects are recorded as added; the extra node is not.
    EXPECT_EQ(sql("SELECT second_id FROM action_history WHERE operation = 102 ORDER BY second_id"),
              "200\n" + id(kLab) + "\n" + id(kLabChildA) + "\n");

    // detections is put between the brackets as it is, so the caller supplies the quotation marks
    // and commas. An empty text gives an empty list.
    const auto edgeBody = [&](const std::string& uuid, const std::string& detections) {
        return R"({"edges": [{"uuid": ")" + uuid + R"(", "fromNodeUuid": ")" + deviceNode + R"(", "toNodeUuid": ")" +
               processNode + R"(", "detectionUuids": [)" + detections + "]}]}";
    };
    ASSERT_EQ(send("POST", edges, edgeBody(edge, "\"" + alarm1 + "\"")).status(), 200);
    // The same edge again gains only the detection it lacks; its detections join the incident once.
    ASSERT_EQ(send("POST", edges, edgeBody(edge, "\"" + alarm1 + "\", \"" + alarm2 + "\"")).status(), 200);
    // An edge without detections stores nothing.
    ASSERT_EQ(send("POST", edges,
                   R"({"edges": [{"uuid": "e0000000-0000-0000-0000-000000000009", "fromNodeUuid": ")" +
                       std::string(commandNode) + R"(", "toNodeUuid": ")" + bothNode + R"(", "detectionUuids": []}]})")
                  .status(),
              200);
    // An edge is stored as one row per detection, with the same two ends in each: type 3 is the
    // computer, type 4 the process. Detection 1 was sent twice and has one row, so the repeated
    // request added the row for detection 2 alone.
    EXPECT_EQ(sql("SELECT sourceType, sourceId, targetType, targetId, alarmId FROM incident_edges WHERE incidentId = " +
                  incident + " ORDER BY alarmId"),
              "3\t200\t4\t" + id(kLab) + "\t1\n3\t200\t4\t" + id(kLab) + "\t2\n");
    // The detections of an edge also become objects of the incident, of type 1. They count as
    // nodes from now on, which matters for the numbers further down.
    EXPECT_EQ(sql("SELECT objectId FROM incidents_objects WHERE objectType = 1 AND incidentId = " + incident +
                  " ORDER BY objectId"),
              "1\n2\n");
    const auto edgeList = send("GET", edges);
    ASSERT_EQ(edgeList.status(), 200) << edgeList.body();
    const auto listedEdges = elementsOf(edgeList, "edges");
    // The two rows are put together again into one edge with two detections. The edge sent without
    // detections left no row and so does not appear.
    ASSERT_EQ(listedEdges.size(), 1u) << edgeList.body();
    const utils::JsonObject& shownEdge = listedEdges[0]->asObject();
    EXPECT_EQ(shownEdge.find("uuid")->asString(), edge);
    EXPECT_EQ(shownEdge.find("incidentUuid")->asString(), incidentUuid);
    EXPECT_EQ(shownEdge.find("fromNodeUuid")->asString(), deviceNode);
    EXPECT_EQ(shownEdge.find("toNodeUuid")->asString(), processNode);
    EXPECT_EQ(shownEdge.find("detectionUuids")->asStringVector(), (std::vector<std::string>{alarm1, alarm2}));

    // A code of -1 means that the reply's code is not looked at, which is needed for refusals that
    // have no API error body.
    struct Case
    {
        std::string method;
        std::string path;
        std::string body;
        const char* user;
        int status;
        std::int64_t code;
    };
    const std::string unknownExecutable =
        utils::toUuidString(api_helper::derivedObjectUuid(999, api_helper::derived_kind::Executable));
    // A node of another incident is no node of this one.
    const std::string otherIncident = createIncident("Elsewhere");
    // This node does exist, in another incident that alice may edit as well. An edge naming it
    // must still fail, and the refusal can then only be due to the node belonging elsewhere.
    constexpr const char* foreignNode = "a0000000-0000-0000-0000-0000000000ee";
    ASSERT_EQ(send("POST", "/API/V1/INCIDENTS/" + otherIncident + "/NODES",
                   R"({"nodes": [{"uuid": ")" + std::string(foreignNode) + R"(", "url": "http://elsewhere"}]})")
                  .status(),
              200);
    // Both ends can be chosen here, while edgeBody has them fixed. The edge UUID may be the same
    // in every case, since these requests are refused and never store it.
    const auto edgeBetween = [](const std::string& from, const std::string& to, const std::string& detections) {
        return R"({"edges": [{"uuid": "e0000000-0000-0000-0000-000000000005", "fromNodeUuid": ")" + from +
               R"(", "toNodeUuid": ")" + to + R"(", "detectionUuids": [)" + detections + "]}]}";
    };
    // Some cases mix good and bad parts on purpose: a valid url node beside one naming executable
    // 999, which does not exist, must leave neither. A new edge UUID for the ends and detection
    // already stored gives code 23. 2147483648 is one more than a signed 32-bit number can hold,
    // so it is malformed with 400, while 99999 is simply unknown with 404.
    const Case cases[] = {
        // An edge must join two nodes of the incident, whether it carries detections or not.
        {"POST", edges, edgeBetween(deviceNode, "a0000000-0000-0000-0000-0000000000ff", ""), webtest::aliceUuid, 404,
         13},
        {"POST", edges, edgeBetween("a0000000-0000-0000-0000-0000000000fe", "a0000000-0000-0000-0000-0000000000ff", ""),
         webtest::aliceUuid, 404, 13},
        {"POST", edges, edgeBetween(deviceNode, foreignNode, "\"" + alarm2 + "\""), webtest::aliceUuid, 404, 13},
        {"POST", edges, edgeBetween(foreignNode, commandNode, ""), webtest::aliceUuid, 404, 13},
        {"POST", nodes, "", webtest::aliceUuid, 400, -1},
        {"POST", nodes, "not json", webtest::aliceUuid, 400, 14},
        {"POST", nodes, R"({"nodes": [{"uuid": "a0000000-0000-0000-0000-000000000005"}]})", webtest::aliceUuid, 400, 3},
        {"POST", nodes, R"({"nodes": [{"uuid": "no uuid", "url": "x"}]})", webtest::aliceUuid, 400, 10},
        {"POST", nodes,
         R"({"nodes": [{"uuid": "a0000000-0000-0000-0000-000000000006", "url": "http://x"}, {"uuid": )"
         R"("a0000000-0000-0000-0000-000000000007", "executableUuid": ")" +
             unknownExecutable + R"("}]})",
         webtest::aliceUuid, 404, 13},
        {"POST", "/API/V1/INCIDENTS/99999/NODES", added, webtest::aliceUuid, 404, -1},
        {"POST", nodes, added, webtest::bobUuid, 403, -1},
        {"POST", edges, edgeBody("e0000000-0000-0000-0000-000000000002", "\"" + alarm1 + "\""), webtest::aliceUuid, 400,
         23},
        {"POST", edges,
         R"({"edges": [{"uuid": "e0000000-0000-0000-0000-000000000003", "fromNodeUuid": ")" + std::string(deviceNode) +
             R"(", "toNodeUuid": "a0000000-0000-0000-0000-0000000000ff", "detectionUuids": [")" + alarm1 + R"("]}]})",
         webtest::aliceUuid, 404, 13},
        {"POST", edges,
         R"({"edges": [{"uuid": "e0000000-0000-0000-0000-000000000004", "fromNodeUuid": ")" + std::string(commandNode) +
             R"(", "toNodeUuid": ")" + bothNode + R"(", "detectionUuids": ["d0000000-0000-0000-0000-000000000099"]}]})",
         webtest::aliceUuid, 404, 13},
        {"POST", edges, edgeBody(edge, "\"" + alarm1 + "\""), webtest::bobUuid, 403, -1},
        {"GET", nodes, "", webtest::bobUuid, 403, -1},
        {"GET", edges, "", webtest::bobUuid, 403, -1},
        {"GET", "/API/V1/INCIDENTS/2147483648/NODES", "", webtest::aliceUuid, 400, -1},
        {"GET", "/API/V1/INCIDENTS/99999/EDGES", "", webtest::aliceUuid, 404, -1},
        {"DELETE", edges + "/" + edge, "", webtest::bobUuid, 403, -1},
        {"DELETE", nodes + "/" + commandNode, "", webtest::bobUuid, 403, -1},
        {"DELETE", nodes + "/not-a-uuid", "", webtest::aliceUuid, 400, -1},
        {"DELETE", nodes + "/a0000000-0000-0000-0000-0000000000ff", "", webtest::aliceUuid, 404, -1},
    };
    for (const Case& c : cases)
    {
        const auto reply = send(c.method, c.path, c.body, c.user);
        EXPECT_EQ(reply.status(), c.status) << c.method << " " << c.path << " " << c.body << ": " << reply.body();
        // The code is compared only if the status was right. With another status the reply may
        // have no code at all, and codeOf would look up a missing member.
        if (c.code >= 0 && reply.status() == c.status)
        {
            EXPECT_EQ(codeOf(reply), c.code) << c.path << " " << c.body;
        }
    }
    // Nothing of a refused request was stored, and bob's refusals were recorded as forbidden.
    EXPECT_EQ(sql("SELECT COUNT(*) FROM incidents_objects WHERE incidentId = " + incident), "7\n");
    // The seven objects are the five nodes, extra ones included, and the two detections brought in
    // by the edge. The two edge rows here are the one edge with its two detections.
    EXPECT_EQ(sql("SELECT COUNT(*) FROM incident_edges WHERE incidentId = " + incident), "2\n");
    EXPECT_EQ(sql("SELECT COUNT(*) FROM incident_extra_nodes"), "3\n");  // two here, one of the other incident
    // The operations are counted for refused writes. bob tried to add twice, a node and an edge,
    // and to remove twice, an edge and a node. His two refused reads do not add to these numbers.
    std::map<std::int32_t, int> forbidden;
    for (const auto& record : auditStore.records())
        if (record.status == static_cast<std::int32_t>(ah::ActionHistoryStatus::Forbidden))
            ++forbidden[record.operation];
    EXPECT_EQ(forbidden[static_cast<std::int32_t>(ah::ActionHistoryOperation::ObjectAdded)], 2);
    EXPECT_EQ(forbidden[static_cast<std::int32_t>(ah::ActionHistoryOperation::ObjectRemoved)], 2);

    // Removing an edge takes all its rows and leaves its detections in the incident; a second time it is gone.
    ASSERT_EQ(send("DELETE", edges + "/" + edge).status(), 200);
    // Removing an edge or a node twice gives 404, unlike the object routes above, where removing a
    // computer that is no longer held succeeds again.
    EXPECT_EQ(send("DELETE", edges + "/" + edge).status(), 404);
    EXPECT_EQ(sql("SELECT COUNT(*) FROM incident_edges WHERE incidentId = " + incident), "0\n");
    EXPECT_EQ(sql("SELECT COUNT(*) FROM incidents_objects WHERE objectType = 1 AND incidentId = " + incident), "2\n");
    // Removing an extra node removes its text too.
    ASSERT_EQ(send("DELETE", nodes + "/" + commandNode).status(), 200);
    EXPECT_EQ(send("DELETE", nodes + "/" + commandNode).status(), 404);
    EXPECT_EQ(sql("SELECT COUNT(*) FROM incident_extra_nodes"), "2\n");
    // Six remain: the computer, two processes, the url node and the two detections, which outlived
    // their edge.
    EXPECT_EQ(elementsOf(send("GET", nodes), "nodes").size(), 6u);
}

// The same routes with the cloud incident service enabled: an incident linked to a cloud incident has the
// cloud incident's comments, kept by a fake service in Python over TLS; one without a link keeps its own.
class PublicApiCloudIncidentComments : public PublicApiIncidentRoutes
{
protected:
    // The base constructor has already started a server without a cloud client. This one replaces
    // it, so the console and the public incident routes are bound a second time; the process
    // routes are not, as these tests do not call them.
    PublicApiCloudIncidentComments()
    {
        replacePublicApi(publicApiServices(borrow(client)));
        const application::FrontendRouteBindings consoleBindings{audit, nullptr};
        application::addFrontendIncidentRoutes(*server, *gate, incidents, comments, consoleBindings);
        const application::PublicApiRouteBindings bindings{audit, nullptr, false};
        application::registerPublicApiIncidentRoutes(*server, *gate, publicApi, bindings);
        EXPECT_TRUE(server->start());
        // No incident is linked at the start. A test links the one it wants, so linked and
        // unlinked incidents can be compared on the same server.
        world.database.query("DELETE FROM incident_kelvo_uuids");
    }

    // fake must be declared before client: members are initialized in the order of declaration,
    // and the client is built from the service it talks to.
    incidenttest::FakeIncidentService fake;
    incidenttest::Client client{fake, incidenttest::EnabledSection};
};

TEST_F(PublicApiCloudIncidentComments, ALinkedIncidentsCommentsAreTheCloudIncidents)
{
    const std::string incident = createIncident();
    const std::string cloudId = "d0000000-0000-4000-8000-0000000000d1";
    // The link is all that makes this incident a cloud one. The hex digits are cloudId without its
    // hyphens; if one is changed the other must follow, or the requests will no longer carry
    // cloudId.
    sql("INSERT INTO incident_kelvo_uuids (incident_id, incident_uuid) VALUES (" + incident + ", UNHEX('" +
        std::string("D00000000000400080000000000000D1") + "'))");
    // This is the reply the fake gives when asked for the incident's details, in protobuf text
    // form. The first comment has no time of editing, the second one was edited 60 seconds after
    // it was made; the expected times 10:00:00 and 10:01:00 come from these two numbers.
    fake.write("details.txt", "incident_overview { id: \"" + cloudId + "\" tenant_id: \"" + incidenttest::Tenant +
                                  "\" created_by { type: AUTHOR_TYPE_MACHINE_LEARNING } } comments { id: "
                                  "\"c0000000-0000-4000-8000-000000000001\" author_id: \"" +
                                  webtest::aliceUuid +
                                  "\" content: \"first look\" time_created { seconds: 1796119200 } } comments { id: "
                                  "\"c0000000-0000-4000-8000-000000000002\" author_id: \"" +
                                  webtest::aliceUuid +
                                  "\" content: \"edited\" time_created { seconds: 1796119200 } "
                                  "time_last_edited { seconds: 1796119260 } }");
    const std::string comments = "/API/V1/INCIDENTS/" + incident + "/COMMENTS";

    const auto listed = send("GET", comments);
    ASSERT_EQ(listed.status(), 200) << listed.body();
    const auto list = elementsOf(listed, "comments");
    ASSERT_EQ(list.size(), 2u);
    const utils::JsonObject& first = list[0]->asObject();
    EXPECT_EQ(first.find("commentUuid")->asString(), "c0000000-0000-4000-8000-000000000001");
    EXPECT_EQ(first.find("commentText")->asString(), "first look");
    // The service gives an author's identifier, not a name. The name alice comes from the row the
    // base constructor put into console_user_names.
    EXPECT_EQ(first.find("authorName")->asString(), "alice");
    EXPECT_EQ(first.find("createdAt")->asString(), "2026-12-01T10:00:00Z");
    EXPECT_TRUE(first.find("updatedAt")->isNull());
    EXPECT_EQ(list[1]->asObject().find("updatedAt")->asString(), "2026-12-01T10:01:00Z");

    ASSERT_EQ(send("PUT", comments, R"({"comment": "on it"})").status(), 200);
    const std::string one = comments + "/c0000000-0000-4000-8000-000000000002";
    ASSERT_EQ(send("PATCH", one, R"({"comment": "rewritten"})").status(), 200);
    ASSERT_EQ(send("DELETE", one).status(), 200);
    EXPECT_EQ(send("DELETE", comments + "/not-a-uuid").status(), 400);
    // Nothing of it is kept here; the service got each change for its incident.
    EXPECT_EQ(sql("SELECT COUNT(*) FROM comments"), "0\n");
    // Reads of the incident's details are left out, because how often the server looks up the
    // incident around a change is not the point. What remains must be one call for each accepted
    // change, in order; the malformed UUID in between reached the service with nothing.
    const auto calls = fake.calls();
    std::vector<std::string> methods;
    for (const auto& call : calls)
        if (call.at("method") != "GetIncidentDetails")
        {
            methods.push_back(call.at("method"));
            EXPECT_NE(call.at("request").find(cloudId), std::string::npos) << call.at("request");
        }
    EXPECT_EQ(methods,
              (std::vector<std::string>{"CreateIncidentComment", "UpdateIncidentComment", "DeleteIncidentComment"}));
    // bob may not see the incident, whoever keeps its comments.
    EXPECT_EQ(send("GET", comments, "", webtest::bobUuid).status(), 403);

    // An incident without a cloud incident keeps its comments here.
    const std::string local = "/API/V1/INCIDENTS/" + createIncident("Case 2") + "/COMMENTS";
    // The same server and client are in use, so the missing link alone decides that this comment
    // is written to the local table.
    ASSERT_EQ(send("PUT", local, R"({"comment": "kept here"})").status(), 200);
    EXPECT_EQ(sql("SELECT text FROM comments"), "kept here\n");
}

}  // namespace public_incident_routes_test

namespace public_incident_routes_test
{

// One incident, the list and the edit with the cloud incident service enabled: the service's incidents, read
// and changed through the console's cloud handler. Local incident 7 in Sales links to the cloud incident
// kLinked; Sales is the fake's tenant.
class PublicApiCloudIncidents : public PublicApiIncidentRoutes
{
protected:
    // The cloud identity behind local incident 7. The hex digits inserted into
    // incident_kelvo_uuids by the constructor are this UUID without hyphens and must change with
    // it.
    static constexpr const char* kLinked = "d0000000-0000-4000-8000-0000000000d2";

    PublicApiCloudIncidents()
    {
        // Sales is given a tenant and Lab is not. Tests use the difference: objects of the Sales
        // computer can be sent to the service, while those of the Lab computer are refused before
        // anything is sent.
        world.sales->tenant = da::NodeUuid(incidenttest::uuid(incidenttest::Tenant));
        web::IncidentsHandlerServices services{world.database.log, world.configuration, access, *world.capability,
                                               staffTags,          vqtest::realTime(),  {},     [] {}};
        // One client serves both the cloud handler and the public handler, so whichever of them
        // makes a call, it shows up in the same record of the fake.
        const auto api = borrow(client);
        cloud = std::make_shared<web::KelvoIncidentsHandler>(
            services, web::KelvoIncidentsHandler::Data(world.dataSource(), world.profiles), api, nullptr,
            vqtest::realTime());
        web::PublicApiHandlerServices publicServices = publicApiServices(api);
        // This is what sets this fixture apart from the one for comments: with a cloud handler
        // set, the incidents themselves, their list and their edits come from the service, and not
        // just their comments.
        publicServices.cloudIncidents = cloud;
        replacePublicApi(std::move(publicServices));
        const application::FrontendRouteBindings consoleBindings{audit, nullptr};
        application::addFrontendIncidentRoutes(*server, *gate, incidents, comments, consoleBindings, cloud);
        const application::PublicApiRouteBindings bindings{audit, nullptr, false};
        application::registerPublicApiIncidentRoutes(*server, *gate, publicApi, bindings);
        EXPECT_TRUE(server->start());
        // The local row is called local name and the service's incident Cloud case. The difference
        // is deliberate use of two names for one incident, so a reply or a query shows at once
        // which side it came from.
        world.database.query("DELETE FROM incident_kelvo_uuids;"
                             "INSERT INTO incidents (id, created, last_update, name, group_id) VALUES (7, "
                             "'2026-12-03 10:00:00', '2026-12-03 10:00:00', 'local name', 10);"
                             "INSERT INTO incident_kelvo_uuids (incident_id, incident_uuid) VALUES (7, UNHEX("
                             "'D00000000000400080000000000000D2'))");
        // The reply carries the tags triage and lab, while a test can write other tags to
        // assigned_tags.txt, so the two sources can be told apart. Its two devices are what the
        // computersCount of 2 is checked against.
        fake.write("details.txt",
                   "incident_overview { id: \"" + std::string(kLinked) + "\" tenant_id: \"" + incidenttest::Tenant +
                       "\" name: \"Cloud case\" severity: INCIDENT_SEVERITY_HIGH status: INCIDENT_STATUS_CLOSED "
                       "close_reason: INCIDENT_CLOSED_FALSE_POS assignee: \"" +
                       webtest::aliceUuid + "\" created_by { type: AUTHOR_TYPE_USER id: \"" + webtest::aliceUuid +
                       "\" } time_created { seconds: 1796119200 } tags: \"triage\" tags: \"lab\" } "
                       "description: \"kept in the service\" recommended_steps: \"isolate\" "
                       "incident_objects { device_id: \"e0000000-0000-4000-8000-0000000000e9\" } "
                       "incident_objects { device_id: \"e0000000-0000-4000-8000-0000000000ea\" }");
    }

    // The methods the fake was called with, in order.
    std::vector<std::string> methods() const
    {
        // The record is read anew on each call. Tests write an empty text to calls.txt to start it
        // afresh, so the result covers the calls since the last such reset.
        std::vector<std::string> names;
        for (const auto& call : fake.calls())
            names.push_back(call.at("method"));
        return names;
    }

    // The last request of that method the fake received, read back as the message the server sent.
    template <typename Message>
    Message lastRequestOf(const std::string& method) const
    {
        Message message;
        // found keeps the outcome for the last matching call. It is false if there was no such
        // call, and also if the text of that last request could not be read back as this message
        // type.
        bool found = false;
        for (const auto& call : fake.calls())
            if (call.at("method") == method)
            {
                message.Clear();
                found = google::protobuf::TextFormat::ParseFromString(call.at("request"), &message);
            }
        EXPECT_TRUE(found) << "no " << method;
        return message;
    }

    incidenttest::FakeIncidentService fake;
    incidenttest::Client client{fake, incidenttest::EnabledSection};
    std::shared_ptr<web::KelvoIncidentsHandler> cloud;
};

TEST_F(PublicApiCloudIncidents, OneIncidentIsTheServicesByLocalIdOrCloudIdentifier)
{
    // The tags are those the service lists as assigned to the incident, not those of its details.
    fake.write("assigned_tags.txt", "assigned\n");
    // Three names for one incident: the local number, the cloud UUID, and the tenant and UUID
    // joined by two hyphens. All must lead to the same incident and show the local id 7. The
    // joined form is the one the incident list hands out as id.
    for (const std::string& path :
         {std::string("7"), std::string(kLinked), std::string(incidenttest::Tenant) + "--" + kLinked})
    {
        SCOPED_TRACE(path);
        const auto reply = send("GET", "/API/V1/INCIDENTS/" + path);
        ASSERT_EQ(reply.status(), 200) << reply.body();
        const utils::JsonValuePtr document = parse(reply);
        const utils::JsonObject& incident = document->asObject();
        EXPECT_EQ(incident.find("id")->asInt(), 7);
        EXPECT_EQ(incident.find("name")->asString(), "Cloud case");
        EXPECT_EQ(incident.find("description")->asString(), "kept in the service");
        EXPECT_EQ(incident.find("recommendedActions")->asString(), "isolate");
        // The service's words arrive as the numbers the public form uses: closed is 4, the false
        // positive reason is 2, and high severity is 2.
        EXPECT_EQ(incident.find("status")->asInt(), 4);
        EXPECT_EQ(incident.find("statusReason")->asInt(), 2);
        EXPECT_EQ(incident.find("severity")->asInt(), 2);
        EXPECT_EQ(incident.find("author")->asObject().find("name")->asString(), "alice");
        EXPECT_EQ(incident.find("assignee")->asObject().find("uuid")->asString(), webtest::aliceUuid);
        EXPECT_EQ(incident.find("computersCount")->asInt(), 2);
        // The details name triage and lab, but the expected tag is the one from assigned_tags.txt,
        // so this fails if the tags are taken from the details.
        EXPECT_EQ(incident.find("tags")->asString(), "assigned");
        EXPECT_EQ(incident.find("accessGroup")->asInt(), 10);
        EXPECT_EQ(incident.find("creationTime")->asString(), "2026-12-01T10:00:00Z");
        EXPECT_EQ(incident.find("tagsArray"), nullptr);
    }
    const auto asked = fake.calls();
    ASSERT_FALSE(asked.empty());
    EXPECT_NE(asked.back().at("request").find(kLinked), std::string::npos) << asked.back().at("request");

    // A local id without a cloud incident is unknown; so is an incident the service does not have.
    EXPECT_EQ(send("GET", "/API/V1/INCIDENTS/8").status(), 404);
    fake.write("details.txt", "not a reply");
    EXPECT_EQ(send("GET", "/API/V1/INCIDENTS/7").status(), 500);
}

// A script's incident is made in the service in the tenant of its group, without tags or objects, and linked to
// the local row, which keeps no description; the UUID the reply gives names it again, with the tags the service
// assigned to it.
TEST_F(PublicApiCloudIncidents, ANewIncidentIsMadeInTheServiceAndFoundAgainByItsUuid)
{
    // Creation looks for the group's company first and then for that company's tenant. Making
    // Sales its own company completes the path; the refusals further down show what happens when
    // either step is missing.
    world.sales->company = world.sales;
    // With the prepared details removed, the later read returns the incident that was just
    // created. Its description, in the service, differs from the prepared one, so the test can
    // tell.
    std::filesystem::remove(fake.dir() / "details.txt");
    fake.write("assigned_tags.txt", "triage\nlab\n");
    const std::string body = R"({"name": "Scripted", "description": "in the service", "recommendedActions": "isolate",)"
                             R"( "type": "Phishing", "severity": 2, "assigneeUuid": ")" +
                             std::string(carolUuid) + R"("})";
    const auto created = send("POST", "/API/V1/INCIDENTS", body);
    ASSERT_EQ(created.status(), 200) << created.body();
    const std::int64_t id = parse(created)->asObject().find("id")->asInt();
    const std::string uuid = parse(created)->asObject().find("uuid")->asString();
    // The UUID in the reply is the identifier recorded by the service for the new incident. It is
    // not derived from the local number, as it would be without the cloud service.
    EXPECT_EQ(vqtest::readFile(fake.dir() / "created.txt"), uuid + "\n");
    const auto request = fake.onlyRequest<incident_wire::CreateIncidentRequest>("CreateIncident");
    EXPECT_EQ(request.name(), "Scripted");
    EXPECT_EQ(request.description(), "in the service");
    EXPECT_EQ(request.recommended_steps(), "isolate");
    EXPECT_EQ(request.assignee(), carolUuid);
    EXPECT_EQ(request.severity(), incident_wire::INCIDENT_SEVERITY_HIGH);
    EXPECT_EQ(request.tenant_id(), incidenttest::Tenant);
    EXPECT_EQ(request.zoz_incident_type(), "Phishing");
    EXPECT_EQ(request.tags_size(), 0);
    EXPECT_EQ(request.incident_objects_size(), 0);
    // The local row keeps the name and the group. The empty column between the two tabs is the
    // description, which is held by the service.
    EXPECT_EQ(sql("SELECT name, description, group_id FROM incidents WHERE id = " + std::to_string(id)),
              "Scripted\t\t10\n");
    // The link row holds the local number, the cloud UUID and, in node_uuid, the tenant. It is
    // what allows the read below to find the incident by its UUID and still show the local id.
    EXPECT_EQ(sql("SELECT incident_id, LOWER(HEX(incident_uuid)), LOWER(HEX(node_uuid)) FROM incident_kelvo_uuids"
                  " WHERE incident_uuid = UNHEX(REPLACE('" +
                  uuid + "', '-', ''))"),
              std::to_string(id) + "\t" + incidenttest::hexOf(uuid) + "\t" + incidenttest::hexOf(incidenttest::Tenant) +
                  "\n");

    fake.write("calls.txt", "");
    const auto read = send("GET", "/API/V1/INCIDENTS/" + uuid);
    ASSERT_EQ(read.status(), 200) << read.body();
    const utils::JsonValuePtr document = parse(read);
    EXPECT_EQ(document->asObject().find("id")->asInt(), id);
    EXPECT_EQ(document->asObject().find("description")->asString(), "in the service");
    // The service lists triage before lab, but the reply has them in alphabetical order, joined by
    // the text &#1; as separator.
    EXPECT_EQ(document->asObject().find("tags")->asString(), "lab&#1;triage");
    // One read costs exactly two calls, the details and then the assigned tags. The second is
    // needed because the tags are not taken from the details.
    EXPECT_EQ(methods(), (std::vector<std::string>{"GetIncidentDetails", "ListAssignedTags"}));
    const auto tags = lastRequestOf<incident_wire::ListAssignedTagsRequest>("ListAssignedTags");
    ASSERT_EQ(tags.selection().incident_ids_size(), 1);
    EXPECT_EQ(tags.selection().incident_ids(0), uuid);
    EXPECT_NE(tags.selection().ShortDebugString().find(incidenttest::Tenant), std::string::npos)
        << tags.selection().ShortDebugString();

    // Refused before anything is sent or kept: a group in no tenant, a tenant's group without its tenant; and a
    // creation the service refuses leaves no local row.
    const auto countOf = [&] { return sql("SELECT COUNT(*) FROM incidents"); };
    // The count is taken once and compared after all three refusals, so a row left behind by any
    // of them is noticed at the end.
    const std::string before = countOf();
    fake.write("calls.txt", "");
    // Lab is named here, which has no company and no tenant yet. The first attempt therefore fails
    // at the company; once Lab is made its own company, the second gets one step further and fails
    // at the missing tenant, with a different message.
    const std::string inLab = R"({"name": "n", "description": "d", "severity": 1, "companyUuid": ")" +
                              std::string(gridcaptest::kLabUuid) + R"(", "assigneeUuid": ")" + carolUuid + R"("})";
    auto refused = send("POST", "/API/V1/INCIDENTS", inLab);
    EXPECT_EQ(refused.status(), 500);
    EXPECT_EQ(parse(refused)->asObject().find("message")->asString(), "Tenant was not found");
    world.lab->company = world.lab;
    refused = send("POST", "/API/V1/INCIDENTS", inLab);
    EXPECT_EQ(refused.status(), 500);
    EXPECT_EQ(parse(refused)->asObject().find("message")->asString(), "TenantUuid was not found");
    EXPECT_TRUE(methods().empty());
    // From here on the fake refuses creations. The group is in order this time, so the request
    // does reach the service, and the refusal comes back as a 400 with the service path's own
    // message prefix.
    fake.write("refused_creation.txt", "no such tenant");
    refused = send("POST", "/API/V1/INCIDENTS", body);
    EXPECT_EQ(refused.status(), 400);
    EXPECT_TRUE(
        parse(refused)->asObject().find("message")->asString().starts_with("Error while inserting new incident: "))
        << refused.body();
    // The service was asked once, with no second attempt and no further calls after its refusal.
    EXPECT_EQ(methods(), std::vector<std::string>{"CreateIncident"});
    EXPECT_EQ(countOf(), before);
}

TEST_F(PublicApiCloudIncidents, TheListIsTheServicesPageUnderThePublicNames)
{
    fake.write("list.txt", "incidents { id: \"" + std::string(kLinked) + "\" tenant_id: \"" + incidenttest::Tenant +
                               "\" name: \"Cloud case\" created_by { type: AUTHOR_TYPE_RULE_BASED } } "
                               "total_count: 12 next_page_token: \"p2\"");
    const auto reply = send("GET", "/API/V1/INCIDENTS?" + wire("$top=5"));
    ASSERT_EQ(reply.status(), 200) << reply.body();
    const utils::JsonValuePtr document = parse(reply);
    const utils::JsonObject& page = document->asObject();
    // The count is the service's total for all pages, 12, while this page holds one incident.
    // nextPageToken is passed on for the client to ask for the next page.
    EXPECT_EQ(page.find("count")->asInt(), 12);
    EXPECT_EQ(page.find("nextPageToken")->asString(), "p2");
    EXPECT_EQ(page.find("entities"), nullptr);
    const auto listed = elementsOf(reply, "incidents");
    ASSERT_EQ(listed.size(), 1u);
    // In the list an incident is named by tenant and cloud UUID, even this one that is linked to
    // local number 7. The id is therefore a text here and a number in the reply for a single
    // incident.
    EXPECT_EQ(listed[0]->asObject().find("id")->asString(), std::string(incidenttest::Tenant) + "--" + kLinked);
    EXPECT_EQ(listed[0]->asObject().find("name")->asString(), "Cloud case");
    const auto calls = fake.calls();
    ASSERT_EQ(methods(), std::vector<std::string>{"ListIncidents"});
    // $top must reach the service as the page size, so that the service cuts the page and the
    // server does not have to.
    EXPECT_NE(calls[0].at("request").find("page_size: 5"), std::string::npos) << calls[0].at("request");

    // A page the service cannot give is no list.
    fake.write("list.txt", "not a reply");
    EXPECT_EQ(send("GET", "/API/V1/INCIDENTS").status(), 500);
}

TEST_F(PublicApiCloudIncidents, AnEditGoesToTheServiceAndAnswersTheIncident)
{
    const auto edited = send("PATCH", "/API/V1/INCIDENTS/7", R"({"name": "Renamed", "severity": 1})");
    ASSERT_EQ(edited.status(), 200) << edited.body();
    // The reply to the edit is the incident read from the service, not an echo of the request. The
    // fake answers with its prepared details, so the name is still Cloud case although Renamed was
    // sent.
    EXPECT_EQ(parse(edited)->asObject().find("name")->asString(), "Cloud case") << "the service's incident";
    const auto calls = fake.calls();
    ASSERT_FALSE(calls.empty());
    // The first call must be the change itself. Its request names the cloud incident, though the
    // client addressed it by the local number 7.
    EXPECT_EQ(calls[0].at("method"), "PatchIncident");
    EXPECT_NE(calls[0].at("request").find("Renamed"), std::string::npos) << calls[0].at("request");
    EXPECT_NE(calls[0].at("request").find(kLinked), std::string::npos) << calls[0].at("request");
    // The local row is not where the incident's name lives.
    EXPECT_EQ(sql("SELECT name FROM incidents WHERE id = 7"), "local name\n");

    // Refused edits send nothing.
    fake.write("calls.txt", "");
    // The record is cleared first, so the empty list at the end speaks for these four requests
    // alone: two edits that give nothing but a status, a tag that contains a comma, and an
    // incident with no link to the cloud.
    EXPECT_EQ(send("PATCH", "/API/V1/INCIDENTS/7", R"({"status": 4})").status(), 400);
    EXPECT_EQ(send("PATCH", "/API/V1/INCIDENTS/7", R"({"status": 2})").status(), 400);
    EXPECT_EQ(send("PATCH", "/API/V1/INCIDENTS/7", R"({"tags": {"added": ["a,b"], "removed": []}})").status(), 400);
    EXPECT_EQ(send("PATCH", "/API/V1/INCIDENTS/8", R"({"name": "x"})").status(), 404);
    EXPECT_TRUE(methods().empty());
}

}  // namespace public_incident_routes_test

namespace public_incident_routes_test
{

TEST_F(PublicApiCloudIncidents, ObjectListsAreTheServicesObjectsByTheirIdsHere)
{
    // One computer, the one in Sales, is known to this database. The text is kept in a variable so
    // that a second, unknown computer can be added to it at the end.
    const std::string withComputers =
        "incident_overview { id: \"" + std::string(kLinked) + "\" tenant_id: \"" + incidenttest::Tenant +
        "\" created_by { type: AUTHOR_TYPE_RULE_BASED } } incident_objects { device_id: \"" +
        gridcaptest::kSalesPcUuid + "\" }";
    fake.write("details.txt", withComputers);
    for (const std::string& path :
         {std::string("7"), std::string(kLinked), std::string(incidenttest::Tenant) + "--" + kLinked})
    {
        SCOPED_TRACE(path);
        const auto reply = send("GET", "/API/V1/INCIDENTS/" + path + "/COMPUTERS");
        ASSERT_EQ(reply.status(), 200) << reply.body();
        const auto ids = elementsOf(reply, "ids");
        ASSERT_EQ(ids.size(), 1u) << reply.body();
        // The service names the computer by UUID, and the reply must give its number in this
        // database, 100.
        EXPECT_EQ(ids[0]->asInt(), 100);
    }
    EXPECT_EQ(elementsOf(send("GET", "/API/V1/INCIDENTS/7/MODULES"), "ids").size(), 0u);
    // Naming: a local id without a cloud incident, a cloud incident this database does not link to, no UUID.
    EXPECT_EQ(send("GET", "/API/V1/INCIDENTS/8/COMPUTERS").status(), 404);
    // A well-formed cloud UUID that has no link here is refused with 400, like a text that is no
    // UUID, whereas the unlinked local number above gives 404.
    EXPECT_EQ(send("GET", "/API/V1/INCIDENTS/d0000000-0000-4000-8000-0000000000ff/COMPUTERS").status(), 400);
    EXPECT_EQ(send("GET", "/API/V1/INCIDENTS/abc/COMPUTERS").status(), 400);
    // A computer of the incident that this database does not know cannot be named by an id here.
    fake.write("details.txt",
               withComputers + " incident_objects { device_id: \"e0000000-0000-4000-8000-0000000000e9\" }");
    // One computer that cannot be translated makes the whole list fail. A shortened list would
    // hide from the client that an object is missing.
    EXPECT_EQ(send("GET", "/API/V1/INCIDENTS/7/COMPUTERS").status(), 400);
}

}  // namespace public_incident_routes_test

namespace public_incident_routes_test
{

TEST_F(PublicApiCloudIncidents, AddedAndRemovedObjectsReachTheServiceAndAreKeptHere)
{
    const std::string computers = "/API/V1/INCIDENTS/7/COMPUTERS";
    // pc-lab lies in no tenant: nothing is sent, nothing kept.
    EXPECT_EQ(send("PUT", computers, R"({"IDs": [100, 200], "updateGraph": false})").status(), 400);
    // Computer 100 would have been acceptable on its own. Nothing is stored for it either, so the
    // tenant check covers the whole request before any of it is kept.
    EXPECT_EQ(sql("SELECT COUNT(*) FROM incidents_objects"), "0\n");
    // The server may have read from the service while checking, so the record need not be empty.
    // What must not appear is a change.
    for (const std::string& method : methods())
        EXPECT_NE(method, "PatchIncident");

    fake.write("calls.txt", "");
    const auto added = send("PUT", computers, R"({"IDs": [100], "updateGraph": false})");
    ASSERT_EQ(added.status(), 200) << added.body();
    EXPECT_EQ(sql("SELECT objectId, objectType FROM incidents_objects WHERE incidentId = 7"), "100\t3\n");
    std::string patch;
    for (const auto& call : fake.calls())
        if (call.at("method") == "PatchIncident")
            patch = call.at("request");
    // The change must name the incident, the tenant and the computer, all as the service knows
    // them. The client had sent nothing but the numbers 7 and 100.
    EXPECT_NE(patch.find(kLinked), std::string::npos) << patch;
    EXPECT_NE(patch.find(incidenttest::Tenant), std::string::npos) << patch << ": the tenant asked of the service";
    EXPECT_NE(patch.find(gridcaptest::kSalesPcUuid), std::string::npos) << patch;

    fake.write("calls.txt", "");
    ASSERT_EQ(send("DELETE", computers + "/100").status(), 200);
    EXPECT_EQ(sql("SELECT COUNT(*) FROM incidents_objects WHERE incidentId = 7"), "0\n");
    // The removal is one change sent to the service, and the local row is gone as well, so the two
    // sides stay in step.
    ASSERT_EQ(methods(), std::vector<std::string>{"PatchIncident"});
    EXPECT_NE(fake.calls()[0].at("request").find(gridcaptest::kSalesPcUuid), std::string::npos);

    // A detection lies in the tenant of its computer: one on the Sales computer is taken, one on pc-lab is not.
    world.database.query(
        "INSERT INTO alarms (id, created, process_id, client_id, event_id, severity, is_global, uuid) VALUES "
        "(4, '2026-12-01 10:00:00', " +
        id(kSales) + ", 100, 4, 70, 1, UNHEX('D0000000000000000000000000000004'))");
    // Alarm 1 is given a UUID too, so that its refusal below is due to its computer and not to a
    // missing identity. Alarm 4, inserted above, belongs to computer 100 in Sales.
    sql("UPDATE alarms SET uuid = UNHEX('D0000000000000000000000000000001') WHERE id = 1");
    const std::string detections = "/API/V1/INCIDENTS/7/DETECTIONS";
    fake.write("calls.txt", "");
    EXPECT_EQ(send("PUT", detections, R"({"IDs": [1], "updateGraph": false})").status(), 400);
    // Either outcome is accepted: refused without any call, or after one read of the details. Both
    // leave the incident in the service unchanged.
    EXPECT_TRUE(methods().empty() || methods() == std::vector<std::string>{"GetIncidentDetails"});
    const auto detected = send("PUT", detections, R"({"IDs": [4], "updateGraph": false})");
    ASSERT_EQ(detected.status(), 200) << detected.body();
    EXPECT_EQ(sql("SELECT objectId, objectType FROM incidents_objects WHERE incidentId = 7"), "4\t1\n");
    // The detection is taken out again, so the incident holds nothing before the last check. The
    // count of 0 at the end would otherwise include it.
    ASSERT_EQ(send("DELETE", detections + "/4").status(), 200);

    // A closed incident refuses the change and nothing is kept here.
    fake.write("closed.txt", std::string(kLinked) + "\n");
    // The request is the same one that succeeded at the start, so the closed state alone causes
    // the refusal. Which status it gets is left open; it must not be 200, and the row must not be
    // stored.
    EXPECT_NE(send("PUT", computers, R"({"IDs": [100], "updateGraph": false})").status(), 200);
    EXPECT_EQ(sql("SELECT COUNT(*) FROM incidents_objects WHERE incidentId = 7"), "0\n");
}

}  // namespace public_incident_routes_test

namespace public_incident_routes_test
{

// The graph stays here and is read from here; the stored objects its nodes and edges add or remove reach the
// service's incident first, and nothing is kept when the service or the tenant check refuses them.
TEST_F(PublicApiCloudIncidents, GraphChangesReachTheServiceBeforeTheLocalGraph)
{
    world.database.query(
        "INSERT INTO alarms (id, created, process_id, client_id, event_id, severity, is_global, uuid) VALUES "
        "(4, '2026-12-01 10:00:00', " +
        id(kSales) + ", 100, 4, 70, 1, UNHEX('D0000000000000000000000000000004'))");
    // Detection 1 lies on the Lab computer and detection 4 on the Sales computer. Both need a
    // UUID, because edges name their detections that way.
    sql("UPDATE alarms SET uuid = UNHEX('D0000000000000000000000000000001') WHERE id = 1");
    const std::string nodes = "/API/V1/INCIDENTS/7/NODES";
    const std::string edges = "/API/V1/INCIDENTS/7/EDGES";
    constexpr const char* deviceNode = "a0000000-0000-0000-0000-000000000001";
    constexpr const char* urlNode = "a0000000-0000-0000-0000-000000000002";
    // The record is filtered to changes, as reads of the incident may come before them. It is read
    // anew each time, so the number depends on when calls.txt was last emptied.
    const auto patches = [this] {
        std::vector<std::string> requests;
        for (const auto& call : fake.calls())
            if (call.at("method") == "PatchIncident")
                requests.push_back(call.at("request"));
        return requests;
    };
    const auto storedNodes = [this] { return sql("SELECT COUNT(*) FROM incidents_objects WHERE incidentId = 7"); };

    // Refused before anything is sent or kept: a computer outside the incident's tenant, an incident without a
    // cloud incident.
    const std::string labDevice = R"({"nodes": [{"uuid": "a0000000-0000-0000-0000-0000000000aa", "deviceUuid": ")" +
                                  std::string(gridcaptest::kLabPcUuid) + R"("}]})";
    EXPECT_EQ(send("POST", nodes, labDevice).status(), 400);
    // The same body that gives 400 for incident 7 gives 404 here: whether the incident has a cloud
    // counterpart is settled before the tenant of its nodes.
    EXPECT_EQ(send("POST", "/API/V1/INCIDENTS/8/NODES", labDevice).status(), 404);
    EXPECT_TRUE(patches().empty());
    EXPECT_EQ(storedNodes(), "0\n");

    // A computer and a process of the tenant go to the service with the incident's tenant; the extra node is
    // not sent.
    const auto added = send("POST", nodes,
                            R"({"nodes": [{"uuid": ")" + std::string(deviceNode) + R"(", "deviceUuid": ")" +
                                gridcaptest::kSalesPcUuid + R"("}, {"uuid": ")" + urlNode +
                                R"(", "url": "http://cloud"}, {"uuid": "a0000000-0000-0000-0000-000000000003", )"
                                R"("processUuid": ")" +
                                processUuid(kSales) + R"("}]})");
    ASSERT_EQ(added.status(), 200) << added.body();
    // Both stored objects travel in one change, not one change per node.
    ASSERT_EQ(patches().size(), 1u);
    EXPECT_NE(patches()[0].find(kLinked), std::string::npos) << patches()[0];
    EXPECT_NE(patches()[0].find(incidenttest::Tenant), std::string::npos) << patches()[0];
    EXPECT_NE(patches()[0].find(gridcaptest::kSalesPcUuid), std::string::npos) << patches()[0];
    EXPECT_EQ(patches()[0].find("http://cloud"), std::string::npos) << patches()[0];
    EXPECT_NE(patches()[0].find("process_data"), std::string::npos) << patches()[0];
    // The reply lists three nodes though only two were sent to the service: the url node exists in
    // this database alone.
    EXPECT_EQ(elementsOf(send("GET", nodes), "nodes").size(), 3u);

    // An edge's new detection goes to the service; one outside the tenant stops the edge before it is stored.
    const auto edgeWith = [&](const char* uuid, const std::string& detection) {
        return R"({"edges": [{"uuid": ")" + std::string(uuid) + R"(", "fromNodeUuid": ")" + deviceNode +
               R"(", "toNodeUuid": ")" + urlNode + R"(", "detectionUuids": [")" + detection + R"("]}]})";
    };
    fake.write("calls.txt", "");
    // Detection 1 is outside the tenant. The edge must fail before it reaches the service and
    // before a row is written, which the two checks after it confirm.
    EXPECT_EQ(
        send("POST", edges, edgeWith("e0000000-0000-0000-0000-000000000001", "d0000000-0000-0000-0000-000000000001"))
            .status(),
        400);
    EXPECT_TRUE(patches().empty());
    EXPECT_EQ(sql("SELECT COUNT(*) FROM incident_edges WHERE incidentId = 7"), "0\n");
    const auto edged =
        send("POST", edges, edgeWith("e0000000-0000-0000-0000-000000000002", "d0000000-0000-0000-0000-000000000004"));
    ASSERT_EQ(edged.status(), 200) << edged.body();
    // The one change holds the detection. The edge itself is kept here, and its detection is
    // stored both on the edge and as an object of the incident.
    ASSERT_EQ(patches().size(), 1u);
    EXPECT_NE(patches()[0].find("d0000000-0000-0000-0000-000000000004"), std::string::npos) << patches()[0];
    EXPECT_EQ(sql("SELECT alarmId FROM incident_edges WHERE incidentId = 7"), "4\n");
    EXPECT_EQ(sql("SELECT objectId FROM incidents_objects WHERE incidentId = 7 AND objectType = 1"), "4\n");
    // The detection the incident holds already is not sent again.
    fake.write("calls.txt", "");
    // The ends are swapped, so this is a different edge from the one stored, but it carries the
    // same detection. With that detection already in the incident there is nothing new for the
    // service, and the request must succeed without a change being sent.
    ASSERT_EQ(send("POST", edges,
                   R"({"edges": [{"uuid": "e0000000-0000-0000-0000-000000000003", "fromNodeUuid": ")" +
                       std::string(urlNode) + R"(", "toNodeUuid": ")" + deviceNode +
                       R"(", "detectionUuids": ["d0000000-0000-0000-0000-000000000004"]}]})")
                  .status(),
              200);
    EXPECT_TRUE(patches().empty());

    // Removing the extra node sends nothing; removing the computer's node sends its removal.
    ASSERT_EQ(send("DELETE", nodes + "/" + urlNode).status(), 200);
    EXPECT_TRUE(patches().empty());
    // While the service refuses the change (a closed incident), the node stays here.
    fake.write("closed.txt", std::string(kLinked) + "\n");
    EXPECT_NE(send("DELETE", nodes + "/" + deviceNode).status(), 200);
    // The count is still three because the url node has gone and the detection of the edges has
    // joined. The computer is among them, as its refused removal was not carried out here.
    EXPECT_EQ(elementsOf(send("GET", nodes), "nodes").size(), 3u) << "the computer, the process, the detection";
    // An empty list of closed incidents lets the service accept changes again, so the same removal
    // can now be tried with success.
    fake.write("closed.txt", "");
    fake.write("calls.txt", "");
    ASSERT_EQ(send("DELETE", nodes + "/" + deviceNode).status(), 200);
    ASSERT_EQ(patches().size(), 1u);
    EXPECT_NE(patches()[0].find(gridcaptest::kSalesPcUuid), std::string::npos) << patches()[0];
    // Type 3, the computer, is gone; the detection and the process stay. Removing a node takes out
    // that object and not its neighbours.
    EXPECT_EQ(sql("SELECT objectType FROM incidents_objects WHERE incidentId = 7 ORDER BY objectType"), "1\n4\n");
}

}  // namespace public_incident_routes_test

namespace public_incident_routes_test
{

// Processes named by the cloud incident service's identities, with that service in use (a client of the fake
// service; the identities are resolved here, the service is not asked).
class PublicApiCloudProcesses : public PublicApiIncidentRoutes
{
protected:
    // Only the process routes are bound, so createIncident cannot be used in tests of this
    // fixture. The cloud client must be present all the same: without one the KELVOPROCESSES route
    // answers 501.
    PublicApiCloudProcesses()
    {
        replacePublicApi(publicApiServices(borrow(client)));
        const application::PublicApiRouteBindings bindings{audit, nullptr, false};
        application::registerPublicApiProcessRoutes(*server, *gate, publicApi, bindings);
        EXPECT_TRUE(server->start());
    }

    // The process's identity in the cloud incident service, as its version 1 details show it.
    std::string cloudUuidOf(std::int64_t process)
    {
        // The identity is read from the server rather than computed, so the tests ask with the
        // very value a client would have been shown. It is an empty text when the details have
        // none, and the callers should check for that.
        const auto details = send("GET", "/API/V1/PROCESSES/" + id(process));
        EXPECT_EQ(details.status(), 200) << details.body();
        const utils::JsonValuePtr uuid = parse(details)->asObject().find("kelvoUuid");
        return uuid ? uuid->asString() : std::string();
    }

    // The values are put between quotation marks, so this can only write texts. The malformed
    // cases with a number or a missing member spell out their JSON by hand.
    static std::string element(const std::string& process, const std::string& device)
    {
        return R"({"process_id": ")" + process + R"(", "device_id": ")" + device + R"("})";
    }

    static std::string request(const std::vector<std::string>& elements)
    {
        // The separator is added before every element but the first, so an empty vector gives an
        // empty list, which is itself a valid request.
        std::string list;
        for (const std::string& each : elements)
            list += (list.empty() ? "" : ", ") + each;
        return R"({"uuids": [)" + list + "]}";
    }

    std::string logText() const
    {
        // The lines are joined into one text so that a message can be searched for without knowing
        // its level or position.
        std::string text;
        for (const auto& [level, line] : world.database.log.lines())
            text += line + "\n";
        return text;
    }

    // The fake is here to be left alone: its record has to be empty at the end of a test, which
    // proves that identities are resolved without the service.
    incidenttest::FakeIncidentService fake;
    incidenttest::Client client{fake, incidenttest::EnabledSection};
};

TEST_F(PublicApiCloudProcesses, TheNamedProcessesComeInTheOrderAskedAndOnlyThoseTheCallerMaySee)
{
    const std::string labChild = cloudUuidOf(kLabChildA);
    const std::string sales = cloudUuidOf(kSales);
    // The identities must exist and differ, or the order and selection checked below would prove
    // nothing.
    ASSERT_FALSE(labChild.empty());
    ASSERT_NE(labChild, sales);
    const std::string unknown = "7e000000-0000-4000-8000-000000000001";
    // Four are asked for and two can be answered, the first and the third. Sales comes before Lab
    // in the request, and the reply has to keep that order.
    const std::string body =
        request({element(sales, gridcaptest::kSalesPcUuid), element(unknown, gridcaptest::kLabPcUuid),
                 element(labChild, gridcaptest::kLabPcUuid),
                 // The right process, the wrong computer: no process of this server.
                 element(labChild, gridcaptest::kSalesPcUuid)});

    const auto answered = send("POST", "/API/V1/KELVOPROCESSES", body);
    ASSERT_EQ(answered.status(), 200) << answered.body();
    const auto processes = elementsOf(answered, "processes");
    ASSERT_EQ(processes.size(), 2u) << answered.body();
    const utils::JsonObject& first = processes[0]->asObject();
    // This route uses the member names processId, processUuid and cmdLine, unlike the details
    // route with id, uuid and commandLine. processUuid is the cloud identity here, not the derived
    // UUID.
    EXPECT_EQ(first.find("processId")->asInt(), kSales);
    EXPECT_EQ(first.find("processUuid")->asString(), sales);
    EXPECT_EQ(first.find("computerUuid")->asString(), gridcaptest::kSalesPcUuid);
    EXPECT_EQ(first.find("computerName")->asString(), "pc-sales");
    EXPECT_EQ(first.find("cmdLine")->asString(), "cmd /c dir");
    const utils::JsonObject& module = first.find("module")->asObject();
    EXPECT_EQ(module.find("moduleId")->asInt(), 7);
    // Twenty times AB gives the 40 digits of the hash stored for module 7.
    std::string sha1;
    for (int i = 0; i < 20; ++i)
        sha1 += "AB";
    EXPECT_EQ(module.find("sha1")->asString(), sha1);
    const utils::JsonObject& second = processes[1]->asObject();
    EXPECT_EQ(second.find("processId")->asInt(), kLabChildA);
    EXPECT_EQ(second.find("processUuid")->asString(), labChild);
    // Its executable has no hashes stored: the process shows none.
    EXPECT_FALSE(second.find("module")->asObject().find("sha1"));
    EXPECT_NE(logText().find("KELVO: Couldn't find a process by process_id '" + unknown + "' and device_id: '" +
                             gridcaptest::kLabPcUuid + "'."),
              std::string::npos)
        << logText();

    // bob sees only Lab: the Sales process is left out for him as if it were not stored.
    const auto forBob = send("POST", "/API/V1/KELVOPROCESSES", body, webtest::bobUuid);
    ASSERT_EQ(forBob.status(), 200) << forBob.body();
    const auto bobs = elementsOf(forBob, "processes");
    // The hidden process is left out without an error or a gap, so the caller cannot tell from the
    // reply that it exists. The same body gave alice two processes.
    ASSERT_EQ(bobs.size(), 1u) << forBob.body();
    EXPECT_EQ(bobs[0]->asObject().find("processId")->asInt(), kLabChildA);

    // An empty request is answered with an empty list and is no error, whereas a body without the
    // uuids member is refused in the next test.
    EXPECT_TRUE(elementsOf(send("POST", "/API/V1/KELVOPROCESSES", request({})), "processes").empty());
    EXPECT_EQ(send("POST", "/API/V1/KELVOPROCESSES", body, nullptr).status(), 401);
    EXPECT_TRUE(fake.calls().empty());
}

TEST_F(PublicApiCloudProcesses, AMalformedRequestIsRefusedAsAWhole)
{
    // A complete, valid element. It stands first in the mixed requests below, so a refusal there
    // shows that one bad element spoils the whole request and that the good one is not answered
    // alone.
    const std::string good = element(cloudUuidOf(kSales), gridcaptest::kSalesPcUuid);
    struct Refusal
    {
        std::string body;
        std::int64_t code;  // -1: the stock reply, without a code
    };
    // Code 14 is for a text that is no JSON, and code 10 for a member of the right type whose text
    // is no UUID, such as 7e000000. Wrong shapes, such as a list at the top, a number among the
    // elements or a missing device, get the stock reply.
    for (const Refusal& refusal : std::vector<Refusal>{
             {"", -1},
             {"{nope", 14},
             {"[]", -1},
             {"{}", -1},
             {R"({"uuids": {}})", -1},
             {R"({"uuids": [1]})", -1},
             {request({good, R"({"process_id": "7e000000-0000-4000-8000-000000000001"})"}), -1},
             {request({good, R"({"process_id": 7, "device_id": "7e000000-0000-4000-8000-000000000001"})"}), -1},
             {request({good, element("7e000000", gridcaptest::kSalesPcUuid)}), 10},
         })
    {
        const auto refused = send("POST", "/API/V1/KELVOPROCESSES", refusal.body);
        EXPECT_EQ(refused.status(), 400) << refusal.body << ": " << refused.body();
        // Both branches check something: a refusal marked -1 must really come without a code, so a
        // case cannot slip from one kind of reply to the other unnoticed.
        if (refusal.code >= 0)
            EXPECT_EQ(codeOf(refused), refusal.code) << refusal.body;
        else
            EXPECT_EQ(refused.body().find("\"code\""), std::string::npos) << refusal.body << ": " << refused.body();
    }
}

}  // namespace public_incident_routes_test
