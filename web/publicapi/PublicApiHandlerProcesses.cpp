// The public process routes: one process's details in the public form, processes by their cloud identities,
// and the tree around a process with the detections of each node.
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include <boost/uuid/uuid.hpp>

#include "cloud/incidents/IIncidentManagementApi.h"
#include "common/identifiers/UniqueModuleIdentifier.h"
#include "common/json/JsonArray.h"
#include "common/json/JsonObject.h"
#include "common/json/JsonValue.h"
#include "common/reporting/IReporting.h"
#include "common/serialization/JsonSerializer.h"
#include "common/serialization/OptionalMembers.h"
#include "common/utils/UuidText.h"
#include "db/access/IModuleInformationData.h"
#include "db/access/IProcessTreesData.h"
#include "db/access/IProcessesData.h"
#include "db/access/KelvoProcessIdentifier.h"
#include "db/access/ProcessRecords.h"
#include "db/access/ProcessTree.h"
#include "web/api/ApiError.h"
#include "web/api/QueryParameters.h"
#include "web/api/RequestTemplates.h"
#include "web/handlers/ProcessComputerAccess.h"
#include "web/handlers/frontend/FrontendProcessRoutes.h"
#include "web/handlers/frontend/FrontendRouteFamilies.h"
#include "web/http/ErrorReplies.h"
#include "web/http/HttpError.h"
#include "web/publicapi/BodyUuid.h"
#include "web/publicapi/DerivedObjectUuid.h"
#include "web/publicapi/MemberShaping.h"
#include "web/publicapi/PublicApiHandler.h"
#include "web/publicapi/PublicBody.h"
#include "web/serialization/ModuleWriters.h"
#include "web/serialization/ProcessWriter.h"
#include "web/serialization/SharedValueWriters.h"

namespace web
{

namespace public_processes_detail
{

// The derived UUIDs in these routes are built from a numeric id and one of these kinds: the first
// goes with a process or its parent, the second with the module a process runs.
constexpr std::uint8_t kProcessKind = api_helper::derived_kind::Process;
constexpr std::uint8_t kExecutableKind = api_helper::derived_kind::Executable;
// Used when "detectionsPerProcessLimit" is absent or null. buildProcessTree narrows it to int, so
// a new value has to fit one.
constexpr std::int64_t kDefaultDetectionsPerProcess = 100;

// These are the console's column names, not the public ones. kDetailKeyMapping renames them in the
// reply; "systemProcessId" and "moduleId" have no pair there and keep their names. A column added
// here needs a pair if its public name is to differ.
const std::vector<std::string>& detailDefaultFields()
{
    static const std::vector<std::string> fields{"processId", "systemProcessId", "moduleId", "cmdLine", "userName"};
    return fields;
}

const std::vector<std::string>& detailExtraFields()
{
    static const std::vector<std::string> fields{"loadedModulesJson", "increasedRiskScoreArray"};
    return fields;
}

// The console's column names as the public API shows them, applied in this order.
constexpr api_helper::NamePair kDetailKeyMapping[] = {{"processId", "id"},
                                                      {"cmdLine", "commandLine"},
                                                      {"userName", "user"},
                                                      {"loadedModulesJson", "loadedModules"},
                                                      {"increasedRiskScoreArray", "riskScoreIncreaseHistory"}};

// "loadedModules" in "$select" is the public name of the console's "loadedModulesJson" column.
constexpr api_helper::NamePair kSelectNames[] = {{"loadedModulesJson", "loadedModules"}};

// The result of getParameter is not looked at, so a request without a query string is no error at
// this point.
std::string queryOf(const HttpRequest& request)
{
    std::string query;
    request.getParameter(query, "QUERY");
    return query;
}

// A non-negative member of the tree body that fits an int: absent (or null) gives the fallback.
std::optional<int> readTreeLimit(const utils::JsonValuePtr& body, const char* name, bool required,
                                 std::optional<int> fallback)
{
    utils::JsonValuePtr value = body->asObject().find(name);
    if (required)
        value = utils::JsonObject::get(body, name);
    if (!value || value->isNull())
        return fallback;
    const std::int64_t number = value->asInt();
    // A negative or huge depth or limit is no tree the caller can mean; refuse it before it reaches the
    // database as a wrapped number.
    if (number < 0 || number > std::numeric_limits<int>::max())
        throw api_helper::ApiError(400, api_helper::api_message::IncorrectBodyParameter);
    // The range check above makes this cast exact. Without it 3000000000, for example, would
    // arrive as -1294967296.
    return static_cast<int>(number);
}

// The caller has already written the member's name, so a value has to follow either way: an absent
// id becomes a literal null and the member stays in the object.
void writeOptionalDerivedUuid(utils::ISerializer& json, std::optional<std::int64_t> id, std::int32_t kind)
{
    if (id)
        writeUuid(json, api_helper::derivedObjectUuid(*id, kind));
    else
        json.writeRaw("null");
}

// Writes one node as an object and calls itself for its children, so the nesting of the JSON
// follows childrenIndex. The node must be present in tree.nodes, since at() throws otherwise; the
// loop below checks this for a child before it descends. All calls for one reply share the same
// "written" set.
void writeTreeNode(utils::ISerializer& json, std::int64_t processId, const da::ProcessTreeNodes& tree,
                   std::unordered_set<std::int64_t>& written)
{
    const da::ProcessTreeNodeInfo& info = tree.nodes.at(processId);
    // The node is marked before its children are visited. With stored links 1 -> 2 -> 1, node 1 is
    // marked first, then node 2 finds its child 1 already written and ends with an empty
    // "subprocesses" array.
    written.insert(processId);
    // Parent ids -1 and 0 both stand for "no parent". Another id is reported even when that parent
    // is not part of this tree, so the top node can still name the process above it.
    const std::optional<std::int64_t> parent =
        info.parentId == -1 || info.parentId == 0 ? std::nullopt : std::optional<std::int64_t>(info.parentId);
    json.beginObject();
    json.writeName("id");
    json.writeNumber(info.node.id);
    json.writeName("uuid");
    writeUuid(json, api_helper::derivedObjectUuid(info.node.id, kProcessKind));
    json.writeName("kelvoUuid");
    writeUuid(json, info.uuid);
    utils::writeOptionalNumber(json, "parentId", parent);
    json.writeName("parentUuid");
    writeOptionalDerivedUuid(json, parent, kProcessKind);
    json.writeName("systemProcessId");
    json.writeNumber(info.node.pid);
    json.writeName("status");
    json.writeNumber(info.node.status);
    json.writeName("terminated");
    writeBool(json, info.node.terminated);
    json.writeName("depth");
    json.writeNumber(info.depth);
    json.writeName("moduleName");
    json.writeString(info.node.name);
    json.writeName("moduleSha1");
    if (info.node.moduleHashes.sha1)
        json.writeSha1(*info.node.moduleHashes.sha1);
    else
        json.writeRaw("null");
    json.writeName("moduleSha256");
    if (info.node.moduleHashes.sha256)
        json.writeSha256(*info.node.moduleHashes.sha256);
    else
        json.writeRaw("null");
    json.writeName("subprocessesCount");
    // This number comes from the node's record and is not the length of the array that follows.
    // The array holds the children present in the tree, so the two can differ. The same goes for
    // "detectionsCount" and "detections".
    json.writeNumber(info.node.subprocessesCount);
    json.writeName("subprocesses");
    json.beginArray();
    if (const auto children = tree.childrenIndex.find(processId); children != tree.childrenIndex.end())
        for (const std::int64_t child : children->second)
        {
            // A stored parent chain that loops back must not recurse forever.
            if (written.count(child) != 0 || tree.nodes.count(child) == 0)
                continue;
            // The separator is requested after the skip test, so that a skipped child leaves no
            // empty element in the array.
            json.nextElement();
            writeTreeNode(json, child, tree, written);
        }
    json.endArray();
    json.writeName("detectionsCount");
    json.writeNumber(info.alarmsCount);
    json.writeName("detections");
    json.beginArray();
    for (const da::ProcessTreeAlarm& alarm : info.alarms)
    {
        json.nextElement();
        serializeProcessTreeAlarm(json, alarm);
    }
    json.endArray();
    json.endObject();
}

}  // namespace public_processes_detail

// The legacy form differs from getProcess by the flag alone: with true, a UUID is looked up
// without a device and the reply carries the derived "uuid" beside "kelvoUuid".
HttpReply PublicApiHandler::getProcessLegacy(const HttpRequest& request, HttpRequestBodyView,
                                             const jwt::Token& token) const
{
    countCall("getProcessLegacy");
    return getProcessDetails(request, token, true);
}

HttpReply PublicApiHandler::getProcess(const HttpRequest& request, HttpRequestBodyView, const jwt::Token& token) const
{
    countCall("getProcess");
    return getProcessDetails(request, token, false);
}

// Answers a list of process and device UUID pairs in the order of the request, and a pair sent
// twice is answered twice. Pairs that are unknown, hidden from the caller or gone by the time they
// are read are left out, so the reply can be shorter than the request and must be matched by
// identity, not by position.
HttpReply PublicApiHandler::getKelvoProcesses(const HttpRequest&, HttpRequestBodyView body,
                                              const jwt::Token& token) const
{
    // Processes are named by their cloud identities only while the cloud incident service keeps the
    // incidents.
    if (!cloudIncidentServiceInUse())
        return replyForErrorCode(utils::ErrorCode::Unsupported);
    utils::JsonValuePtr document = api_helper::parseBodyJson(body.text());
    if (!document)
        document = utils::JsonValue::parseTextShared("{}", true);
    // Every element is read before any process is looked up: a malformed request is refused as a whole.
    std::vector<da::KelvoProcessIdentifier> wanted;
    for (const utils::JsonValuePtr& element : utils::JsonObject::get(document, "uuids")->asArray().elements())
        wanted.emplace_back(api_helper::readBodyUuid(*utils::JsonObject::get(element, "process_id")),
                            api_helper::readBodyUuid(*utils::JsonObject::get(element, "device_id")));

    const auto [processes, modules] = m_services.data.createData<da::IProcessesData, da::IModuleInformationData>(token);
    utils::JsonSerializer json(true, "");
    json.beginObject();
    json.writeName("processes");
    json.beginArray();
    for (const da::KelvoProcessIdentifier& identifier : wanted)
    {
        // An unknown pair is logged and skipped rather than failing the request, so one stale
        // identity does not cost the caller the other processes.
        const std::optional<std::int64_t> id = processes->getProcessIdByKelvoUuid(identifier);
        if (!id)
        {
            m_services.reporting.error("KELVO: Couldn't find a process by process_id '{}' and device_id: '{}'.",
                                       utils::toUuidString(identifier.processUuid()),
                                       utils::toUuidString(identifier.computerUuid()));
            continue;
        }
        // The process shows its computer, its user and its command line: only to callers who may see that
        // computer, as the other process routes. Such a process is left out as one not stored.
        if (checkProcessComputerAccess(*processes, *id, m_services.access, token).state !=
            ProcessComputerAccess::State::Visible)
            continue;
        std::optional<da::Process> process = processes->getProcess(*id);
        if (!process)
            continue;
        // The record is given the two identities it was asked by, so that the caller can match the
        // entry to the request.
        process->processUuid = identifier.processUuid();
        process->computerUuid = identifier.computerUuid();
        // The module's hashes are a fallback for a record that has neither. A record with a SHA-1
        // alone is left as it is and its SHA-256 stays empty.
        if (!process->sha1 && !process->sha256)
            if (const std::optional<utils::UniqueModuleIdentifier> hashes = modules->getModuleHash(process->moduleId))
            {
                process->sha1 = hashes->sha1;
                process->sha256 = hashes->sha256;
            }
        json.nextElement();
        serializeApiProcess(json, *process);
    }
    json.endArray();
    json.endObject();
    return HttpReply::jsonReply(200, json.takeText());
}

HttpReply PublicApiHandler::getProcessTreeLegacy(const HttpRequest& request, HttpRequestBodyView body,
                                                 const jwt::Token& token) const
{
    countCall("getProcessTreeLegacy");
    return buildProcessTree(request, body, token, true);
}

HttpReply PublicApiHandler::getProcessTree(const HttpRequest& request, HttpRequestBodyView body,
                                           const jwt::Token& token) const
{
    countCall("getProcessTree");
    return buildProcessTree(request, body, token, false);
}

// Turns the PROCESS argument into the numeric id the database works with. A UUID is looked up and
// an unknown one ends in 404. A numeric id is returned as it stands, without asking whether such a
// process exists, so the callers still need the checks that follow in getProcessDetails and
// buildProcessTree.
std::int64_t PublicApiHandler::resolveProcessId(const HttpRequest& request, da::IProcessesData& data,
                                                bool version1) const
{
    const api_helper::QueryParameters parameters =
        api_helper::parseQueryParameters(public_processes_detail::queryOf(request));
    std::string text;
    if (!request.getParameter(text, "PROCESS"))
        throw api_helper::ApiError(400, api_helper::api_message::MissingBody);
    if (parameters.getIdType() != api_helper::QueryParameters::IdType::Uuid)
    {
        std::int64_t id = 0;
        if (!request.getUriArgumentInt64(id, "PROCESS"))
            throw api_helper::ApiError(400, api_helper::api_message::IdOutOfRange);
        return id;
    }
    // The form is checked before parseUuid sees the text, so a malformed UUID becomes a 400 of
    // this API.
    if (!api_helper::isStrictUuidText(text))
        throw api_helper::ApiError(400, api_helper::api_message::IncorrectUuid);
    const boost::uuids::uuid uuid = utils::parseUuid(text);
    std::optional<std::int64_t> id;
    if (version1)
    {
        id = data.getProcessIdByUuid(uuid);
    }
    else
    {
        // In the current form a process UUID is looked up together with the device it belongs to,
        // so "$device" is required here. The legacy form above needs the UUID alone.
        const std::optional<boost::uuids::uuid> device = api_helper::parseDeviceUuid(parameters);
        if (!device)
            throw api_helper::ApiError(400, api_helper::api_message::InvalidIdType,
                                       "Missing $device attribute when getting processes by UUID");
        id = data.getProcessIdByKelvoUuid(da::KelvoProcessIdentifier(uuid, *device));
    }
    if (!id)
        throw api_helper::ApiError(404, api_helper::api_message::ElementNotFound);
    return *id;
}

// Both conditions count: the service may not be set at all, and one that is set may be switched
// off. The pointer is tested first because isEnabled is called through it.
bool PublicApiHandler::cloudIncidentServiceInUse() const
{
    return m_services.incidentApi && m_services.incidentApi->isEnabled();
}

// Lets the console's process view produce the record and then reshapes it: the public "$select" is
// mapped to console columns, the console is called with the resolved numeric id, its JSON members
// are renamed, and the UUID members are added before the text is written back into the same reply.
HttpReply PublicApiHandler::getProcessDetails(const HttpRequest& request, const jwt::Token& token, bool version1) const
{
    using namespace public_processes_detail;
    const std::shared_ptr<da::IProcessesData> data = m_services.data.createData<da::IProcessesData>(token);
    const std::int64_t processId = resolveProcessId(request, *data, version1);

    api_helper::QueryParameters parameters = api_helper::parseQueryParameters(queryOf(request));
    // Replaces whatever order the query asked for; the request concerns a single process, so the
    // order carries no meaning.
    parameters.orderBy = "processId";
    api_helper::mapSelectNames(parameters, kSelectNames);
    const std::string grid =
        api_helper::buildGridRequestJson(parameters, "{}", detailDefaultFields(), detailExtraFields());

    // The console's process view checks that the caller may see the process's computer (403 otherwise).
    HttpRequest consoleRequest;
    consoleRequest.method = "POST";
    // The console receives the numeric id even when the caller sent a UUID, which is why
    // resolveProcessId has to run first.
    consoleRequest.arguments = {{"PROCESS", std::to_string(processId)}};
    HttpReply reply =
        m_services.frontend->process().process(consoleRequest, HttpRequestBodyView{grid.data(), grid.size()}, token);
    // A refusal by the console, such as its 403, goes back unchanged. The steps below expect a
    // process record and would not fit an error body.
    if (reply.status != 200)
        return reply;

    utils::JsonValuePtr document = api_helper::parseBodyJson(reply.joinedContent());
    if (!document || !document->isObject())
        return replyForErrorCode(utils::ErrorCode::Internal);
    api_helper::renameMembers(document, kDetailKeyMapping, {});
    utils::JsonObject& object = document->asObject();

    std::optional<da::KelvoProcessIdentifier> kelvo;
    const std::unordered_map<std::int64_t, da::KelvoProcessIdentifier> identifiers =
        data->getProcessKelvoUuidsByIds({processId});
    if (const auto found = identifiers.find(processId); found != identifiers.end())
        kelvo = found->second;
    // "uuid" means different things in the two forms. The legacy one derives it from the numeric
    // id and shows the stored identity as "kelvoUuid"; the current one puts the stored identity
    // itself into "uuid" and sets no such member when none is stored.
    if (version1)
    {
        object.set("uuid", utils::JsonValue::fromUuid(api_helper::derivedObjectUuid(processId, kProcessKind)));
        if (kelvo)
            object.set("kelvoUuid", utils::JsonValue::fromUuid(kelvo->processUuid()));
    }
    else if (kelvo)
    {
        object.set("uuid", utils::JsonValue::fromUuid(kelvo->processUuid()));
    }
    // "moduleUuid" follows "moduleId": a reply without that column gets neither, and a null module
    // gives a null UUID. The lookup by this name works after the renaming because the mapping
    // leaves "moduleId" alone.
    if (const utils::JsonValuePtr module = object.find("moduleId"))
        object.set("moduleUuid",
                   module->isNull()
                       ? utils::JsonValue::makeNull()
                       : utils::JsonValue::fromUuid(api_helper::derivedObjectUuid(module->asInt(), kExecutableKind)));

    reply.content = {utils::JsonValue::writeShared(document)};
    // The reply still has the length of the console's text. The renamed and added members change
    // it, so it has to be set again after the content is replaced.
    reply.setContentLength();
    return reply;
}

// Resolves the process, reads the limits from the body, checks that the caller may see the
// computer, and then fetches the nodes and writes them from the top one down. The access check
// comes before the tree is loaded, so a refused caller causes no tree query.
HttpReply PublicApiHandler::buildProcessTree(const HttpRequest& request, HttpRequestBodyView body,
                                             const jwt::Token& token, bool version1) const
{
    using namespace public_processes_detail;
    const auto [processTrees, processesData] =
        m_services.data.createData<da::IProcessTreesData, da::IProcessesData>(token);
    const std::int64_t processId = resolveProcessId(request, *processesData, version1);

    // The body is read before the process is looked up: a malformed request is refused as such whether the
    // process exists or not. An empty body has no depths: the same refusal as a body without them.
    utils::JsonValuePtr document = api_helper::parseBodyJson(body.text());
    if (!document)
        document = utils::JsonValue::parseTextShared("{}", true);
    if (!document->isObject())
        throw api_helper::ApiError(400, api_helper::api_message::BodyNotJson);
    const int ancestors = *readTreeLimit(document, "ancestorDepth", true, std::nullopt);
    const int descendants = *readTreeLimit(document, "childrenDepth", true, std::nullopt);
    const int detections =
        *readTreeLimit(document, "detectionsPerProcessLimit", false, static_cast<int>(kDefaultDetectionsPerProcess));
    // Without this member the limit stays empty and is handed to the query as such; no default is
    // put in its place, unlike for the detections.
    const std::optional<int> perLevel = readTreeLimit(document, "processesPerLevelLimit", false, std::nullopt);

    // The tree shows the process's computer and its detections: only to callers who may see that computer.
    const ProcessComputerAccess access =
        checkProcessComputerAccess(*processesData, processId, m_services.access, token);
    if (access.state == ProcessComputerAccess::State::Missing)
        throw api_helper::ApiError(404, api_helper::api_message::ElementNotFound);
    if (access.state == ProcessComputerAccess::State::Hidden)
        return replyForErrorCode(utils::ErrorCode::Forbidden);

    const da::ProcessTreeNodes tree =
        processTrees->getProcessTreeNodes(processId, ancestors, descendants, detections, perLevel);

    // The root is the node whose parent is not in the tree; of several such, the one nearest the top.
    std::optional<std::int64_t> root;
    // Takes the smallest depth and, among equals, the smallest id, so the choice does not depend
    // on the order of iteration. If node 12 at depth 0 and node 30 at depth 1 both have parents
    // outside the tree, 12 becomes the root, and nodes not reachable from it are not written.
    for (const auto& [id, info] : tree.nodes)
        if (tree.nodes.count(info.parentId) == 0 && (!root || info.depth < tree.nodes.at(*root).depth ||
                                                     (info.depth == tree.nodes.at(*root).depth && id < *root)))
            root = id;
    // Reached when the tree is empty, or when the stored parents form a closed loop so that no
    // node has its parent outside.
    if (!root)
        throw api_helper::ApiError(404, api_helper::api_message::ElementNotFound);

    utils::JsonSerializer json(true, "");
    std::unordered_set<std::int64_t> written;
    writeTreeNode(json, *root, tree, written);
    return HttpReply::jsonReply(200, json.takeText());
}

}  // namespace web
