/*
 * Serves the console's incident routes from the cloud incident service, with the local database as
 * a second store for graphs, layouts and the caller's current incident. A request's identifier is
 * resolved to a service id, the service is asked or changed through m_incidents, and the answer is
 * written as JSON. Where a local incident is linked, writes go to the service first and to the
 * database afterwards. m_local, a database handler on the same services and data, parses new
 * incidents and writes the shared incident views. Changes to the service may also bring the next
 * synchronisation forward.
 */
#include "web/handlers/KelvoIncidentsHandler.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <climits>
#include <cstdint>
#include <ctime>
#include <map>
#include <set>
#include <span>
#include <stdexcept>
#include <utility>
#include <vector>

#include "Microservices/IncidentManagement/incidents_dashboard.pb.h"
#include "cloud/incidents/IIncidentManagementApi.h"
#include "cloud/incidents/IncidentContextAssembly.h"
#include "cloud/incidents/IncidentObjects.h"
#include "cloud/incidents/IncidentWireMapping.h"
#include "cloud/incidents/KelvoIncidentsApiError.h"
#include "cloud/microservices/OperationContext.h"
#include "common/config/ConfigurationManager.h"
#include "common/errors/DomainError.h"
#include "common/json/JsonArray.h"
#include "common/json/JsonObject.h"
#include "common/reporting/IReporting.h"
#include "common/serialization/JsonSerializer.h"
#include "common/utils/DateTimeText.h"
#include "common/utils/HexText.h"
#include "common/utils/ITimeSource.h"
#include "common/utils/RelativePeriod.h"
#include "common/utils/TextConversion.h"
#include "common/utils/Ticks.h"
#include "common/utils/TimestampText.h"
#include "common/utils/UuidText.h"
#include "db/access/AuditActor.h"
#include "db/access/IAlarmDashboardsData.h"
#include "db/access/IAlarmDetailsData.h"
#include "db/access/IAlarmLookupsData.h"
#include "db/access/IAlarmObjectsData.h"
#include "db/access/IAlarmRecordsData.h"
#include "db/access/IComputersData.h"
#include "db/access/IConfigurationData.h"
#include "db/access/IConsoleSyncData.h"
#include "db/access/IHashBlockingData.h"
#include "db/access/IIncidentContextData.h"
#include "db/access/IIncidentGraphData.h"
#include "db/access/IIncidentsData.h"
#include "db/access/IModuleInformationData.h"
#include "db/access/IObjectAccessGroupsData.h"
#include "db/access/IProcessesData.h"
#include "db/access/Incident.h"
#include "db/access/LocalizedName.h"
#include "db/groups/IGroupsManager.h"
#include "db/groups/INode.h"
#include "db/statements/SqlStatementId.h"
#include "events/incidents/IncidentGraphWriter.h"
#include "events/incidents/KelvoIncidentGraphWriter.h"
#include "web/access/VirtualUsersManager.h"
#include "web/grid/JGInputFilters.h"
#include "web/handlers/AlarmsGrouping.h"
#include "web/handlers/CloudIncidentFilters.h"
#include "web/handlers/CompositeUuid.h"
#include "web/handlers/DatabaseIncidentsHandler.h"
#include "web/handlers/GroupSelection.h"
#include "web/handlers/HandlerCapabilityJsonGenerator.h"
#include "web/handlers/HandlerCapabilityQol.h"
#include "web/handlers/HandlerCapabilityTelemetry.h"
#include "web/handlers/IncidentRights.h"
#include "web/handlers/IncidentStatusRequest.h"
#include "web/handlers/IncidentsHandler.h"
#include "web/handlers/RequestJsonBody.h"
#include "web/handlers/TagsDiff.h"
#include "web/handlers/UserNameResolver.h"
#include "web/http/ErrorReplies.h"
#include "web/http/HttpError.h"
#include "web/http/HttpErrorLocalized.h"
#include "web/microservices/MicroserviceOperationContextFactory.h"
#include "web/serialization/IncidentGraphWriter.h"
#include "web/serialization/IncidentObjectsJson.h"
#include "web/util/IncidentGraphMerge.h"

namespace web
{

namespace kelvo_incidents_handler_detail
{

// The report kinds of the service's dashboard call.
constexpr int kBySeverity = 1;
constexpr int kByStatus = 2;
// Asked for by dashboardIncidentCountByAuthor; readDashboardGrouping does not offer it to callers.
constexpr int kByAuthor = 4;
constexpr int kByDate = 8;

// Days in the timeline with today included, so the first one is 29 days before today. The filter's
// start, the size of the counts array and the output loop depend on it together.
constexpr int kTimelineDays = 30;

// The dashboard's filter: incidents the console shows, from the latest start that the console's filter
// tree names as a relative time ("timestamp": {"LE": "7d"}); texts that are no relative time are ignored.
kelvo_incidents::DashboardFilterMessage readDashboardFilter(const utils::JsonValuePtr& body, utils::TimePoint now)
{
    // Starts with the one condition that holds without a request filter; each early return below
    // hands back this much.
    kelvo_incidents::DashboardFilterMessage filter;
    filter.set_show_in_vqc(true);
    // jsonMember is chained through four levels and the result tested once at the end, so a body
    // that lacks a level ends in the plain filter.
    const utils::JsonValuePtr conditions =
        jsonMember(jsonMember(jsonMember(body, "localFilters"), "filterTree"), "AND");
    if (!conditions || !conditions->isArray())
        return filter;
    for (const utils::JsonValuePtr& condition : conditions->asArray().elements())
    {
        const utils::JsonValuePtr before = jsonMember(jsonMember(condition, "timestamp"), "LE");
        if (!before || !before->isString())
            continue;
        // Each usable condition overwrites the start set before it, so the last one in the array
        // decides: "7d" followed by "30d" gives the start for "30d".
        if (const auto start = utils::relativePeriodStart(before->asString(), now, true))
        {
            // Ticks are cut to whole seconds, and the nanoseconds are set to 0 to match.
            filter.mutable_time_from()->set_seconds(start->time_since_epoch().count() / utils::kTicksPerSecond);
            filter.mutable_time_from()->set_nanos(0);
        }
    }
    return filter;
}

// Maps the console's field name to the kind passed to getDashboard. A missing, non-text or unknown
// field throws std::invalid_argument, so no default grouping is applied.
int readDashboardGrouping(const utils::JsonValuePtr& body)
{
    const utils::JsonValuePtr field = jsonMember(jsonMember(body, "grouping"), "groupField");
    // A missing or non-text field becomes the empty name, which matches neither choice and ends in
    // the exception.
    const std::string name = field && field->isString() ? field->asString() : std::string();
    if (name == "severity")
        return kBySeverity;
    if (name == "status")
        return kByStatus;
    throw std::invalid_argument("Unsupported dashboard grouping field: " + name);
}

// Adds one object per pair to an array the caller has already opened and will close. That lets
// dashboardIncidentsCountBy call it twice for the same array; an empty list adds nothing.
void writeCounts(utils::JsonSerializer& json, const char* key, const std::vector<std::pair<int, std::int32_t>>& counts)
{
    for (const auto& [value, count] : counts)
    {
        json.nextElement();
        json.beginObject();
        json.writeName(key);
        json.writeNumber(value);
        json.writeName("count");
        json.writeNumber(count);
        json.endObject();
    }
}

// The incident's objects version when this server cannot show the objects of a legacy incident: one created
// elsewhere has no local graph to show them from.
constexpr std::int32_t kObjectsVersionWithoutLocalGraph = 0x7ffffffe;

// Reads a whole number and fits it into 32 bits. Empty means that the member is missing or is not
// an integer, which differs from a value of 0.
std::optional<std::int32_t> integerMember(const utils::JsonValuePtr& body, const char* name)
{
    const utils::JsonValuePtr value = jsonMember(body, name);
    if (!value || (value->kind() != utils::JsonValue::Int && value->kind() != utils::JsonValue::UInt))
        return std::nullopt;
    // A UInt is taken as the 32-bit maximum without reading it. An Int is clamped instead of cut:
    // 5000000000 becomes 2147483647, where a plain cast would give an unrelated number.
    const std::int64_t number = value->kind() == utils::JsonValue::UInt ? INT32_MAX : value->asInt();
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(number, INT32_MIN, INT32_MAX));
}

// The console's sort orders: the last column the service can sort by decides, descending unless "ascend".
kelvo_incidents::IncidentOrdering readIncidentOrdering(const utils::JsonValuePtr& body)
{
    using Column = kelvo_incidents::IncidentListColumn;
    // Names are matched exactly. The map is built once, on the first call, and not changed
    // afterwards.
    static const std::map<std::string, Column> columns{{"name", Column::Name},
                                                       {"severity", Column::Severity},
                                                       {"status", Column::Status},
                                                       {"createTime", Column::TimeCreated},
                                                       {"detections", Column::Detections},
                                                       {"computers", Column::Computers},
                                                       {"lastUpdate", Column::LastUpdated}};
    // The result when the request names no usable column: Other, descending.
    kelvo_incidents::IncidentOrdering ordering = kelvo_incidents::incidentListOrdering(Column::Other, false);
    const utils::JsonValuePtr orders = jsonMember(body, "sortOrders");
    if (!orders || !orders->isArray())
        return ordering;
    for (const utils::JsonValuePtr& order : orders->asArray().elements())
    {
        const utils::JsonValuePtr column = jsonMember(order, "column");
        if (!column || !column->isString())
            continue;
        // A column the service cannot sort by is skipped and leaves an order chosen earlier in
        // place.
        const auto known = columns.find(column->asString());
        if (known == columns.end())
            continue;
        const utils::JsonValuePtr ascend = jsonMember(order, "ascend");
        // The kind is tested before asBool(), so a missing value or one of another type, such as
        // the text "true", means descending.
        const bool ascending =
            ascend && (ascend->kind() == utils::JsonValue::True || ascend->kind() == utils::JsonValue::False) &&
            ascend->asBool();
        // Replaces the earlier choice: with "name" followed by "detections", the list is sorted by
        // detections alone.
        ordering = kelvo_incidents::incidentListOrdering(known->second, ascending);
    }
    return ordering;
}

// The names in "requiredFields" of the optional columns this server fills.
std::set<std::string> readRequiredFields(const utils::JsonValuePtr& body)
{
    // Names outside this set are dropped. It matters for cost too: incidents() reads each
    // incident's details from the service as soon as one name is left, so an unknown name must not
    // survive. A name added here also needs its branch in writeRequiredColumns.
    static const std::set<std::string> known{"mitreTechniques", "timeToCreate", "type", "devices", "closureTime"};
    // A set, so a name the request repeats counts once.
    std::set<std::string> fields;
    const utils::JsonValuePtr list = jsonMember(body, "requiredFields");
    if (!list || !list->isArray())
        return fields;
    for (const utils::JsonValuePtr& element : list->asArray().elements())
        if (element && element->isString() && known.count(element->asString()))
            fields.insert(element->asString());
    return fields;
}

// The company groups of the tree by their tenant, found once per request.
class TenantGroups
{
public:
    // Borrows the tree without reading it; the walk waits for the first find().
    explicit TenantGroups(groups::IGroupsManager& tree) : m_tree(tree) {}

    // The first call walks the whole tree, later ones look into the map. Null means that no group
    // holds the tenant. Groups added after the first call are not seen, so an instance should
    // serve one request.
    groups::INodePtr find(const boost::uuids::uuid& tenant)
    {
        if (!m_indexed)
            index();
        const auto found = m_groups.find(tenant);
        return found == m_groups.end() ? nullptr : found->second;
    }

private:
    void index()
    {
        m_indexed = true;
        std::vector<groups::INodePtr> pending{m_tree.getRoot()};
        // A depth-first walk with its own stack in place of recursion, so a deep tree does not use
        // up the call stack.
        while (!pending.empty())
        {
            const groups::INodePtr node = pending.back();
            pending.pop_back();
            // Anything that is not a group is left out along with whatever is below it. A null
            // root ends the walk here with an empty map.
            if (!node || !node->isGroup())
                continue;
            // Groups without a tenant are not entered, but their children are still visited.
            // emplace keeps the first group met for a tenant; a second one with the same tenant
            // changes nothing.
            if (const boost::uuids::uuid tenant = node->getTenantUuid().uuid(); !tenant.is_nil())
                m_groups.emplace(tenant, node);
            for (const auto& [key, child] : node->getChildren())
                pending.push_back(child);
        }
    }

    groups::IGroupsManager& m_tree;
    // Kept apart from the map because an empty map is a valid result: a tree without tenants is
    // walked once, not at each find().
    bool m_indexed = false;
    std::map<boost::uuids::uuid, groups::INodePtr> m_groups;
};

// Writes a tick count as date and time ending in "Z". A count of 0 would come out as the clock's
// epoch, which is why incidents() tests for 0 and leaves the member out.
std::string formatListTime(std::int64_t ticks)
{
    return utils::formatTimestamp(utils::TimePoint(utils::Ticks(ticks)), "{:%Y-%m-%dT%H:%M:%SZ}", false, false);
}

}  // namespace kelvo_incidents_handler_detail

// Moves its arguments into the members and builds m_local from m_services and m_data, not from the
// emptied parameters. Members are initialised in the order of their declaration, so the class has
// to declare those two before m_local and before the setting read from them.
KelvoIncidentsHandler::KelvoIncidentsHandler(IncidentsHandlerServices services, Data data,
                                             std::shared_ptr<const kelvo_incidents::IIncidentManagementApi> incidents,
                                             IConsoleUserNameSource* userNames, const utils::ITimeSource& time,
                                             std::function<std::int32_t(const jwt::Token&)> languages)
    : m_services(std::move(services)),
      m_data(std::move(data)),
      m_local(std::make_shared<DatabaseIncidentsHandler>(m_services, m_data)),
      m_incidents(std::move(incidents)),
      m_userNames(userNames),
      m_time(time),
      m_languages(std::move(languages)),
      m_skipIncidentsBeforeDbCreate(m_services.configuration.getBoolAtPath("Server.SkipIncidentsBeforeDbCreate", false))
{
    // Checked once here; the routes use m_incidents without testing it.
    if (!m_incidents)
        throw std::invalid_argument("The cloud incidents handler needs the incident service client");
}

// Begins a timing sample under the handler's prefix, or none without telemetry. Routes hold the
// result in a named local, which lives until they return; a discarded result would be destroyed at
// once.
std::optional<TimingSample> KelvoIncidentsHandler::startTiming(const std::string& name) const
{
    if (!m_services.telemetry)
        return std::nullopt;
    return m_services.telemetry->startTimingSample("KelvoIncidentsHandler::" + name);
}

// Lists one page of the service's incidents. Filters, order and page come from the body; the
// service selects, and each returned incident is completed with user names, its access group, the
// optional columns and the caller's current mark from this server's own data.
HttpReply KelvoIncidentsHandler::incidents(const HttpRequest&, HttpRequestBodyView body, const jwt::Token& token)
{
    namespace detail = kelvo_incidents_handler_detail;
    const auto timing = startTiming("incidents");
    const utils::JsonValuePtr document = parseJsonBody(body);
    groups::IGroupsManager& tree = m_services.access.groups;

    // Both "pageSize" and "top" are handed over, each possibly empty; incidentListPageSize settles
    // which one counts.
    const std::int32_t pageSize = kelvo_incidents::incidentListPageSize(detail::integerMember(document, "pageSize"),
                                                                        detail::integerMember(document, "top"));
    const utils::JsonValuePtr tokenValue = jsonMember(document, "pageToken");
    // An empty token stands for a request that names no page.
    const std::string pageToken = tokenValue && tokenValue->isString() ? tokenValue->asString() : std::string();
    // Kept changeable because the creation-time condition below may be added to it.
    kelvo_incidents::IncidentFilterList filters = listFilters(document);
    const auto [configuration, incidentsData, users, context, alarms] =
        m_data.createData<da::IConfigurationData, da::IIncidentsData, da::IConsoleSyncData, da::IIncidentContextData,
                          da::IAlarmLookupsData>(token);
    // With the setting on, incidents created before this database was set up are kept out by one
    // more condition: time created at or after databaseSetupTime.
    if (m_skipIncidentsBeforeDbCreate)
    {
        // A stored text that cannot be parsed becomes tick 0, a bound at the clock's epoch. A
        // missing entry adds no condition: the error is logged and the list is still served.
        if (const std::optional<std::string> setupTime = configuration->getConfigValue("databaseSetupTime"))
            filters.filters.push_back(kelvo_incidents::timeFilter(
                Taliso::Common::Microservices::IncidentManagement::INCIDENT_FIELD_TIME_CREATED,
                Taliso::Common::Microservices::IncidentManagement::IncidentFilter::OP_GEQ,
                utils::parseSqlDateTime(*setupTime).value_or(utils::TimePoint{}).time_since_epoch().count()));
        else
            m_services.reporting.error(
                "SkipIncidentsBeforeDbCreate set, but databaseSetupTime not found in config table.");
    }

    // The same context serves the list call and the detail calls in the loop.
    const microservice_api::OperationContext operation = web::contextFromToken(token, boost::none);
    kelvo_incidents::IncidentList page =
        m_incidents->list(operation, pageToken, pageSize, filters.filters, detail::readIncidentOrdering(document));
    // Read once before the loop; an empty set spares the loop its calls for details.
    const std::set<std::string> required = detail::readRequiredFields(document);

    // The caller's current incident, when it is one of the service's.
    std::optional<boost::uuids::uuid> current;
    // The current incident is stored by local number, while the page names incidents by UUID, so
    // it is translated through the link. Without a mark or a link it stays empty and no entry is
    // marked.
    if (const std::optional<std::int32_t> currentId = incidentsData->getCurrentIncidentId(token.getUserUuid()))
        if (const std::optional<kelvo_incidents::IncidentId> linked =
                incidentsData->getIncidentKelvoUuidByDbId(*currentId))
            current = linked->uuid;

    // The resolver and the tenant index are made once and shared by the whole page; made inside
    // the loop, the group tree would be walked for each incident.
    UserNameResolver names(users, m_userNames, m_services.reporting);
    detail::TenantGroups tenants(tree);
    const VirtualUsersManager* virtualUsers = m_services.virtualUsers;
    utils::JsonSerializer json(true, "");
    json.beginObject();
    json.writeName("nextPageToken");
    json.writeString(page.nextPageToken);
    json.writeName("totalCount");
    // A negative count is raised to 0 before the cast: -1 would otherwise be written as
    // 4294967295.
    json.writeNumber(static_cast<std::uint32_t>(std::max(0, page.totalCount)));
    json.writeName("isTotalCountReal");
    json.writeBool(true);
    json.writeName("totalTime");
    // The service's elapsed time is held in ticks and written in milliseconds.
    json.writeNumber(page.elapsed / utils::kTicksPerMillisecond);
    json.writeName("entities");
    json.beginArray();
    for (const kelvo_incidents::IncidentSummary& item : page.incidents)
    {
        std::int32_t objectsVersion = item.objectsVersion;
        // Versions 2 and 3 rely on a graph in this database. If no local incident is linked to the
        // UUID, the version is replaced in the reply; other versions pass through unchanged.
        if ((objectsVersion == 2 || objectsVersion == 3) && !incidentsData->getIncidentDbIdByKelvoUuid(item.uuid))
            objectsVersion = detail::kObjectsVersionWithoutLocalGraph;
        std::optional<kelvo_incidents::IncidentDetail> details;
        // One call to the service for each incident of the page, made only when an optional column
        // was asked for.
        if (!required.empty())
        {
            details = m_incidents->getDetails(operation, {item.uuid, item.tenantUuid});
            // One incident without details turns the whole reply into NotFound; the JSON written
            // so far is dropped with its serializer.
            if (!details)
                return replyForErrorCode(utils::ErrorCode::NotFound);
        }
        boost::uuids::uuid author = item.author.uuid;
        // The UUID of a folded user is replaced by that of the virtual user. item.author stays as
        // it is, because the name below is looked up by the original UUID.
        if (virtualUsers && virtualUsers->members().count(author))
            author = virtualUsers->virtualUser().uuid;

        json.nextElement();
        json.beginObject();
        json.writeName("id");
        // The text the console sends back to name the incident, as the other incident routes read it.
        json.writeString(formatCompositeUuid({item.uuid, item.tenantUuid}));
        json.writeName("uuid");
        json.writeString(utils::toUuidString(item.uuid));
        json.writeName("tenantUuid");
        json.writeString(utils::toUuidString(item.tenantUuid));
        json.writeName("authorName");
        // Uses the unfolded author, unlike "authorUuid" next to it.
        json.writeString(names.getUserName(item.author.uuid));
        json.writeName("authorUuid");
        json.writeString(utils::toUuidString(author));
        json.writeName("name");
        json.writeString(item.name);
        json.writeName("assigneeName");
        // An incident without an assignee gets an empty name here and the nil UUID below, so both
        // members are present in each entry.
        json.writeString(item.assignee ? names.getUserName(item.assignee->uuid) : std::string());
        json.writeName("assigneeUuid");
        json.writeString(utils::toUuidString(item.assignee ? item.assignee->uuid : boost::uuids::uuid{}));
        json.writeName("severity");
        json.writeNumber(item.severity);
        json.writeName("status");
        json.writeNumber(item.status);
        json.writeName("statusReason");
        // The close reason is passed on for status 4 alone; for other statuses an explicit null
        // keeps the member present.
        if (item.status == 4)
            json.writeNumber(item.closeReason);
        else
            json.writeRaw("null");
        json.writeName("objectsVersion");
        json.writeNumber(objectsVersion);
        json.writeName("computers");
        json.writeNumber(static_cast<std::uint32_t>(std::max(0, item.deviceCount)));
        json.writeName("detections");
        json.writeNumber(static_cast<std::uint32_t>(std::max(0, item.indicatorCount)));
        // Tick 0 means that the time is unknown, and the member is then left out.
        if (item.timeCreated != 0)
        {
            json.writeName("createTime");
            json.writeString(detail::formatListTime(item.timeCreated));
        }
        json.writeName("triageTime");
        // Seconds from creation to triage, null when either time is unknown: created at second 100
        // and triaged at second 160 gives 60. Without the test, an unset triage time would give a
        // large negative number.
        if (item.timeCreated != 0 && item.timeTriaged != 0)
            json.writeNumber((item.timeTriaged - item.timeCreated) / utils::kTicksPerSecond);
        else
            json.writeRaw("null");
        // An incident without an update time shows its creation time instead; with neither, the
        // member is left out.
        if (const std::int64_t updated = item.timeLastUpdated != 0 ? item.timeLastUpdated : item.timeCreated;
            updated != 0)
        {
            json.writeName("lastUpdate");
            json.writeString(detail::formatListTime(updated));
        }
        json.writeName("tagsArray");
        json.beginArray();
        for (const std::string& tag : item.tags)
        {
            json.nextElement();
            json.beginObject();
            json.writeName("name");
            json.writeString(tag);
            json.endObject();
        }
        json.endArray();
        // Left out when no group of this server's tree holds the incident's tenant.
        if (const groups::INodePtr group = tenants.find(item.tenantUuid))
        {
            json.writeName("accessGroup");
            json.writeString(utils::toUtf8(group->getKey().name));
        }
        // details is set exactly when columns were required, so this test also guards the
        // dereference.
        if (details)
            writeRequiredColumns(json, required, item, *details, *context, *alarms);
        // Only the matching incident gets the member; the others have no "current": false.
        if (current && *current == item.uuid)
        {
            json.writeName("current");
            json.writeBool(true);
        }
        json.endObject();
    }
    json.endArray();
    json.endObject();
    return HttpReply::jsonReply(200, json.takeText());
}

// Builds the conditions shared by the list and by a "select all", so that both work on the same
// incidents. The request's own filters come first, then the tenant of the group selected in the
// console.
kelvo_incidents::IncidentFilterList KelvoIncidentsHandler::listFilters(const utils::JsonValuePtr& document) const
{
    groups::IGroupsManager& tree = m_services.access.groups;
    kelvo_incidents::IncidentFilterList filters =
        buildIncidentFilters(document, tree, m_services.virtualUsers, m_time.now());
    if (const groups::INodePtr group = parseGroupSelection(document, tree))
    {
        // The service knows tenants, not groups, so a selected subgroup is widened to its company
        // group. Without one, no tenant condition is added.
        const groups::INodePtr tenant = group->getCompanyGroup();
        // A tenant condition the request already carries takes precedence over the selected group.
        const bool tenantFiltered = std::any_of(filters.filters.begin(), filters.filters.end(), [](const auto& f) {
            return f.field() == Taliso::Common::Microservices::IncidentManagement::INCIDENT_FIELD_TENANT_ID;
        });
        if (tenant && !tenantFiltered)
            filters.addTenantFilter(tenant->getTenantUuid().uuid());
    }
    return filters;
}

// Turns a grid selection into service ids, taking tokens, filters and order from the same body as
// the list. selectAllExcludes decides what "uniqueIds" mean beside "selectAll": with A named and a
// page of A, B and C, true gives B and C; with A named and a page of B and C, false gives A, B and
// C. On failure the result is empty and failure holds the reply to return.
std::optional<std::vector<kelvo_incidents::IncidentId>>
KelvoIncidentsHandler::selectIncidents(const utils::JsonValuePtr& document, const jwt::Token& token,
                                       bool selectAllExcludes, HttpReply& failure) const
{
    namespace detail = kelvo_incidents_handler_detail;
    try
    {
        // The ids as written in the request; whether they are chosen or excluded is settled below.
        std::vector<kelvo_incidents::IncidentId> named;
        const utils::JsonValuePtr selection = jsonMember(document, "selection");
        // Only the first element of "selection" is read; a missing or empty array gives null, and
        // the lookups below then find nothing.
        const utils::JsonValuePtr first = selection && selection->isArray() && !selection->asArray().elements().empty()
                                              ? selection->asArray().elements().front()
                                              : nullptr;
        if (const utils::JsonValuePtr ids = jsonMember(first, "uniqueIds"); ids && ids->isArray())
            for (const utils::JsonValuePtr& id : ids->asArray().elements())
                if (id && id->isString())
                {
                    const CompositeUuid parsed = parseCompositeUuid(id->asString());
                    named.push_back({parsed.main, parsed.second});
                }
        const utils::JsonValuePtr all = jsonMember(first, "selectAll");
        // Anything but a literal true, such as 1 or "true", leaves the named ids as the selection,
        // and the service is not asked.
        if (!all || all->kind() != utils::JsonValue::True)
            return named;
        const utils::JsonValuePtr tokenValue = jsonMember(document, "pageToken");
        // "Select all" reads the page that this token, size, filter and order describe, as
        // incidents() does; it does not go on to further pages.
        const kelvo_incidents::IncidentList page =
            m_incidents->list(web::contextFromToken(token, boost::none),
                              tokenValue && tokenValue->isString() ? tokenValue->asString() : std::string(),
                              kelvo_incidents::incidentListPageSize(detail::integerMember(document, "pageSize"),
                                                                    detail::integerMember(document, "top")),
                              listFilters(document).filters, detail::readIncidentOrdering(document));
        // The named ids start the result unless they are exclusions.
        std::vector<kelvo_incidents::IncidentId> selected =
            selectAllExcludes ? std::vector<kelvo_incidents::IncidentId>{} : named;
        for (const kelvo_incidents::IncidentSummary& item : page.incidents)
        {
            // Compared by the incident's UUID alone, so an exclusion holds whatever tenant its
            // text names.
            const bool excluded = selectAllExcludes && std::any_of(named.begin(), named.end(), [&item](const auto& id) {
                                      return id.uuid == item.uuid;
                                  });
            if (!excluded)
                selected.push_back({item.uuid, item.tenantUuid});
        }
        return selected;
    }
    catch (const kelvo_incidents::KelvoIncidentsApiError& error)
    {
        // The service's own error is caught before the general one: a failed call becomes
        // Internal, while other runtime errors, taken to be faults of the body, become
        // InvalidInput below.
        m_services.reporting.logWithException(Info, error, "KELVO: retrieving incident UUIDs for selection failed");
        failure = replyForErrorCode(utils::ErrorCode::Internal);
    }
    catch (const std::runtime_error& error)
    {
        m_services.reporting.logWithException(Info, error, "KELVO: Parsing of incident json failed");
        failure = replyForErrorCode(utils::ErrorCode::InvalidInput);
    }
    // Reached after a caught error. An empty optional tells the caller to return failure, whereas
    // an empty vector is a valid selection of nothing.
    return std::nullopt;
}

// The language of localized refusals; US English when no language function was given.
Localization::Language KelvoIncidentsHandler::languageOf(const jwt::Token& token) const
{
    return m_languages ? static_cast<Localization::Language>(m_languages(token)) : Localization::EN_US;
}

// Calling an empty std::function would throw, so its absence is answered as "not staff".
bool KelvoIncidentsHandler::isStaff(const jwt::Token& token) const
{
    return m_services.isStaffAccount ? m_services.isStaffAccount(token) : false;
}

// Sets one status for the whole selection with a single call to the service. "Select all" treats
// the named ids as exclusions here, unlike in incidentsAssignee.
HttpReply KelvoIncidentsHandler::incidentsStatus(const HttpRequest& request, HttpRequestBodyView body,
                                                 const jwt::Token& token, AuditHandler::AuditHelper&)
{
    const auto timing = startTiming("incidentsStatusImpl");
    const std::optional<IncidentStatusRequest> read = readIncidentStatusRequest(request, body, m_services.reporting);
    if (!read)
        return replyForErrorCode(utils::ErrorCode::InvalidInput);
    // The names refer into read, which therefore has to stay alive to the end of the route.
    const auto& [status, reason, document, assignee, comment] = *read;

    // selectIncidents replaces this when it catches an error; until then it is a plain internal
    // error.
    HttpReply failure = replyForErrorCode(utils::ErrorCode::Internal);
    const auto selected = selectIncidents(document, token, true, failure);
    if (!selected)
        return failure;
    // An empty selection is refused before the service is called, for instance when the exclusions
    // cover the whole page.
    if (selected->empty())
    {
        m_services.reporting.info("KELVO: Request for incident: new status is incorrect");
        return replyForErrorCode(utils::ErrorCode::InvalidInput);
    }
    try
    {
        m_incidents->updateStatus(web::contextFromToken(token, isStaff(token)), status, reason, comment, assignee,
                                  *selected);
    }
    catch (const kelvo_incidents::KelvoIncidentClosedError& error)
    {
        // Handled before the general runtime error so that the caller gets the localized refusal
        // for a closed incident instead of an internal error.
        m_services.reporting.logWithException(Info, error,
                                              "KELVO: Incident update failed with KelvoIncidentClosedError");
        throw HttpErrorIncidentIsClosed(languageOf(token));
    }
    catch (const std::runtime_error& error)
    {
        m_services.reporting.logWithException(Info, error, "KELVO: Incident update failed");
        return replyForErrorCode(utils::ErrorCode::Internal);
    }
    // Reached after a successful update only; the failures above have already left the route.
    requestSync();
    return HttpReply::stockReply(200);
}

// Gives the selected incidents a new assignee, one update call for each. An empty selection makes
// no call and answers 200.
HttpReply KelvoIncidentsHandler::incidentsAssignee(const HttpRequest& request, HttpRequestBodyView body,
                                                   const jwt::Token& token, AuditHandler::AuditHelper&)
{
    const auto timing = startTiming("incidentsAssignee");
    boost::uuids::uuid assignee{};
    // The assignee comes from the address, the incidents from the body; without a readable UUID
    // nothing is parsed or changed.
    if (!request.getUuidArgument(assignee, "UUID"))
    {
        m_services.reporting.debug("Request doesn't contain user uuid!");
        return replyForErrorCode(utils::ErrorCode::InvalidInput);
    }
    const bool staff = isStaff(token);
    const utils::JsonValuePtr document = parseJsonBody(body);
    HttpReply failure = replyForErrorCode(utils::ErrorCode::Internal);
    // With false, ids named beside "select all" are added to the page instead of being taken out
    // of it.
    const auto selected = selectIncidents(document, token, false, failure);
    if (!selected)
        return failure;
    const microservice_api::OperationContext context = web::contextFromToken(token, staff);
    bool failed = false;
    for (const kelvo_incidents::IncidentId& id : *selected)
    {
        // Made anew for each incident, with just the id and the assignee set.
        kelvo_incidents::IncidentUpdateOperations operations;
        operations.incidentId = id;
        operations.assignee = assignee;
        try
        {
            m_incidents->update(context, operations, nullptr);
        }
        catch (const kelvo_incidents::KelvoIncidentClosedError&)
        {
            // A closed incident ends the loop at once, unlike the other errors; incidents handled
            // before it keep their new assignee.
            throw HttpErrorIncidentIsClosed(languageOf(token));
        }
        catch (const std::runtime_error& error)
        {
            // The others are still tried: one incident that cannot change does not hold the rest back.
            m_services.reporting.logWithException(Info, error, "KELVO: setting of new incident assignee id failed");
            // Remembered for the reply, which reports an internal error even if the other
            // incidents were changed.
            failed = true;
        }
    }
    // Requested despite failures, because some of the incidents may have changed.
    requestSync();
    return failed ? replyForErrorCode(utils::ErrorCode::Internal) : HttpReply::stockReply(200);
}

// Refuses without reading the request: the access group shown for a cloud incident is derived from
// its tenant in readIncident and is not stored on its own.
HttpReply KelvoIncidentsHandler::updateIncidentsAccessGroup(const HttpRequest&, HttpRequestBodyView, const jwt::Token&,
                                                            AuditHandler::AuditHelper&)
{
    const auto timing = startTiming("updateIncidentsAccessGroup");
    m_services.reporting.debug("KELVO: updateIncidentsAccessGroup is not supported for KELVO incidents");
    return replyForErrorCode(utils::ErrorCode::Unsupported);
}

// The function may be empty, and calling it then would throw; routes call this after the service
// has accepted their changes.
void KelvoIncidentsHandler::requestSync() const
{
    if (m_services.requestIncidentSync)
        m_services.requestIncidentSync();
}

// Writes the optional members into the incident object that incidents() has open; it neither opens
// nor closes that object. A column that was not asked for leaves no member.
void KelvoIncidentsHandler::writeRequiredColumns(utils::JsonSerializer& json, const std::set<std::string>& required,
                                                 const kelvo_incidents::IncidentSummary& item,
                                                 const kelvo_incidents::IncidentDetail& details,
                                                 da::IIncidentContextData& context, da::IAlarmLookupsData& alarms) const
{
    // Collected once for the two columns that look detections up in the database. The first part
    // of each pair is not needed.
    std::vector<boost::uuids::uuid> detections;
    for (const auto& [added, uuid] : details.indicators)
        detections.push_back(uuid);
    if (required.count("mitreTechniques"))
    {
        json.writeName("mitreTechniques");
        json.beginArray();
        // The techniques are counted over the incident's detections together, not for each
        // detection on its own.
        for (const da::MitreTechniqueCount& technique : context.getMitreTechniquesForDetections(detections))
        {
            json.nextElement();
            json.beginObject();
            json.writeName("mitreId");
            json.writeString(technique.mitreId);
            json.writeName("name");
            json.writeString(technique.name);
            json.writeName("count");
            json.writeNumber(technique.count);
            json.endObject();
        }
        json.endArray();
    }
    if (required.count("timeToCreate"))
    {
        // From the latest detection that triggered before the incident was made.
        std::optional<std::int64_t> latest;
        // Detections that triggered after the creation are skipped. With creation at second 100
        // and triggers at 40, 90 and 120, the latest is 90 and the column shows 10.
        for (const utils::TimePoint& triggered : alarms.getAlarmsTriggerTimeByUuids(detections))
            if (const std::int64_t ticks = triggered.time_since_epoch().count();
                ticks <= item.timeCreated && (!latest || ticks > *latest))
                latest = ticks;
        json.writeName("timeToCreate");
        // Without a detection at or before the creation the column is 0, not null.
        json.writeNumber(latest ? (item.timeCreated - *latest) / utils::kTicksPerSecond : std::int64_t{0});
    }
    if (required.count("type"))
    {
        json.writeName("type");
        json.writeString(details.zozIncidentType);
    }
    if (required.count("devices"))
    {
        json.writeName("devices");
        json.beginArray();
        // The devices are named by their UUIDs in the order the service gave them; no computer is
        // looked up here.
        for (const auto& [added, uuid] : details.devices)
        {
            json.nextElement();
            json.writeString(utils::toUuidString(uuid));
        }
        json.endArray();
    }
    // An incident without a closing time has no such member, even if the column was asked for. The
    // value is the seconds from creation to closing.
    if (required.count("closureTime") && details.timeClosed)
    {
        json.writeName("closureTime");
        json.writeNumber((*details.timeClosed - details.timeCreated) / utils::kTicksPerSecond);
    }
}

// Counts incidents by severity or by status, as the request's grouping says, and answers in the
// shape of a grid list.
HttpReply KelvoIncidentsHandler::dashboardIncidentsCountBy(const HttpRequest&, HttpRequestBodyView body,
                                                           const jwt::Token& token)
{
    const auto timing = startTiming("dashboardIncidentsCountBy");
    const utils::JsonValuePtr document = parseJsonBody(body);
    // Read before the service is called, so an unsupported grouping throws without a request being
    // made.
    const int kind = kelvo_incidents_handler_detail::readDashboardGrouping(document);
    const kelvo_incidents::IncidentDashboard dashboard =
        m_incidents->getDashboard(web::contextFromToken(token, boost::none),
                                  kelvo_incidents_handler_detail::readDashboardFilter(document, m_time.now()), kind);
    utils::JsonSerializer json(true, "");
    json.beginObject();
    json.writeName("totalCount");
    // The number of rows in "entities", not of incidents: three severities with 5, 2 and 1
    // incidents give 3.
    json.writeNumber(static_cast<std::uint64_t>(dashboard.bySeverity.size() + dashboard.byStatus.size()));
    json.writeName("isTotalCountReal");
    json.writeBool(true);
    json.writeName("totalTime");
    json.writeNumber(dashboard.elapsed / utils::kTicksPerMillisecond);
    json.writeName("entities");
    json.beginArray();
    // Both lists go into the one array, each entry under its own key, which is why the total above
    // adds their sizes.
    kelvo_incidents_handler_detail::writeCounts(json, "severity", dashboard.bySeverity);
    kelvo_incidents_handler_detail::writeCounts(json, "status", dashboard.byStatus);
    json.endArray();
    json.endObject();
    return HttpReply::jsonReply(200, json.takeText());
}

// Counts incidents by author and answers with a plain array, unlike dashboardIncidentsCountBy. The
// request's grouping is not read, since the route itself fixes it.
HttpReply KelvoIncidentsHandler::dashboardIncidentCountByAuthor(const HttpRequest&, HttpRequestBodyView body,
                                                                const jwt::Token& token)
{
    const auto timing = startTiming("dashboardIncidentCountByAuthor");
    const utils::JsonValuePtr document = parseJsonBody(body);
    const kelvo_incidents::IncidentDashboard dashboard =
        m_incidents->getDashboard(web::contextFromToken(token, boost::none),
                                  kelvo_incidents_handler_detail::readDashboardFilter(document, m_time.now()),
                                  kelvo_incidents_handler_detail::kByAuthor);
    UserNameResolver names(m_data.createData<da::IConsoleSyncData>(token), m_userNames, m_services.reporting);
    // Collects the counts of entries with a nil author over the loop, so that they give one row
    // instead of several.
    std::int64_t notUsers = 0;
    utils::JsonSerializer json(true, "");
    json.beginArray();
    // Shared by the user rows and the collected row, which keeps their members alike.
    const auto writeAuthor = [&json](const std::string& name, std::int64_t count, const boost::uuids::uuid& uuid) {
        json.nextElement();
        json.beginObject();
        json.writeName("name");
        json.writeString(name);
        json.writeName("count");
        json.writeNumber(count);
        json.writeName("uuid");
        json.writeString(utils::toUuidString(uuid));
        json.endObject();
    };
    for (const auto& [author, count] : dashboard.byAuthor)
    {
        // Incidents that rules or services made name no user: they are shown together as the server's own.
        if (author.uuid.is_nil())
            notUsers += count;
        else
            writeAuthor(names.getUserName(author.uuid), count, author.uuid);
    }
    // Follows the users' rows and is left out when there is nothing to show; its nil UUID tells it
    // apart from a real user.
    if (notUsers > 0)
        writeAuthor("Korvan", notUsers, boost::uuids::uuid{});
    json.endArray();
    return HttpReply::jsonReply(200, json.takeText());
}

// Gives one count for each of the last 30 days, oldest first, with 0 for days the service does not
// mention. The body is not read: period and filter are fixed.
HttpReply KelvoIncidentsHandler::dashboardIncidentsTimeline(const HttpRequest&, HttpRequestBodyView,
                                                            const jwt::Token& token)
{
    const auto timing = startTiming("dashboardIncidentsTimeline");
    const std::int64_t now = m_time.now().time_since_epoch().count();
    // Rounds down to the start of the day. For a time before the epoch the remainder is negative
    // and subtracting it rounds up, so one more day is taken off.
    const std::int64_t today =
        now - now % utils::kTicksPerDay - (now % utils::kTicksPerDay < 0 ? utils::kTicksPerDay : 0);
    // Today is one of the 30 days, so 29 are subtracted.
    const std::int64_t start = today - (kelvo_incidents_handler_detail::kTimelineDays - 1) * utils::kTicksPerDay;
    kelvo_incidents::DashboardFilterMessage filter;
    filter.set_show_in_vqc(true);
    // start lies on a day boundary, so the division to seconds loses nothing.
    filter.mutable_time_from()->set_seconds(start / utils::kTicksPerSecond);
    const kelvo_incidents::IncidentDashboard dashboard = m_incidents->getDashboard(
        web::contextFromToken(token, boost::none), filter, kelvo_incidents_handler_detail::kByDate);
    // All zeros at first, which gives the days without incidents their 0.
    std::array<std::int64_t, kelvo_incidents_handler_detail::kTimelineDays> counts{};
    for (const auto& [day, count] : dashboard.byDate)
    {
        // The day's place counted from start: three days after start is place 3, and today is
        // place 29.
        const std::int64_t index = (day - start) / utils::kTicksPerDay;
        // The test against start is needed besides the index: division rounds towards zero, so a
        // time half a day before start would also get index 0. Days past today fall out by the
        // index.
        if (day >= start && index < kelvo_incidents_handler_detail::kTimelineDays)
            counts[static_cast<std::size_t>(index)] = count;
    }
    utils::JsonSerializer json(true, "");
    json.beginArray();
    // Runs over the places, not over the service's answer, so the reply has 30 entries in date
    // order.
    for (int i = 0; i < kelvo_incidents_handler_detail::kTimelineDays; ++i)
    {
        json.nextElement();
        json.beginObject();
        json.writeName("count");
        json.writeNumber(counts[static_cast<std::size_t>(i)]);
        json.writeName("day");
        json.writeString(utils::formatDateTime(utils::TimePoint(utils::Ticks(start + i * utils::kTicksPerDay)), false));
        json.endObject();
    }
    json.endArray();
    return HttpReply::jsonReply(200, json.takeText());
}

}  // namespace web

namespace web
{

namespace kelvo_incident_objects_detail
{

// A graph hash is the 20 bytes of a SHA-1 in hexadecimal.
constexpr std::size_t kGraphHashDigits = 40;

// Reads the hash a graph layout is stored under. Empty means that it is missing, is not 40
// characters long or has a character that is no hexadecimal digit.
std::optional<std::array<std::uint8_t, 20>> readGraphHash(const HttpRequest& request)
{
    std::string text;
    // The digits are taken as unsigned char because std::isxdigit is undefined for negative
    // values, which a plain char may hold.
    if (!request.getParameter(text, "GRAPH_HASH") || text.size() != kGraphHashDigits ||
        !std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isxdigit(c) != 0; }))
        return std::nullopt;
    const std::string bytes = utils::fromHexString(text);
    std::array<std::uint8_t, 20> hash{};
    // The 40 checked digits give 20 bytes, exactly the size of the array; without the length check
    // the copy could run past its end.
    std::copy(bytes.begin(), bytes.end(), hash.begin());
    return hash;
}

// "selection.0" of a grid request.
utils::JsonValuePtr selectionOf(const utils::JsonValuePtr& document)
{
    // A missing, empty or non-array selection gives null, which jsonMember callers below treat as
    // a selection without members.
    const utils::JsonValuePtr selection = jsonMember(document, "selection");
    return selection && selection->isArray() && !selection->asArray().elements().empty()
               ? selection->asArray().elements().front()
               : nullptr;
}

// Names the user for the database's audit records and marks the helper when the callback is run.
// The callback holds the helper by reference, so the actor must not outlive it.
da::AuditActor actorOf(AuditHandler::AuditHelper& audit)
{
    return da::AuditActor{audit.getUserUuid(), [&audit] { audit.markWritten(); }};
}

// The same text form the list gives as "id", used here for log messages.
std::string incidentText(const kelvo_incidents::IncidentId& id)
{
    return formatCompositeUuid({id.uuid, id.tenantUuid});
}

}  // namespace kelvo_incident_objects_detail

// Finds the service id a request means, trying a local number first, then a UUID with an optional
// tenant, then the caller's current incident. A text that is neither number nor UUID falls through
// to the current incident, just like a missing one. Routes that need the local number use
// findIncidentDbId, which has no such fallback.
kelvo_incidents::IncidentId KelvoIncidentsHandler::resolveIncidentId(const HttpRequest& request,
                                                                     da::IIncidentsData& data,
                                                                     const jwt::Token& token) const
{
    std::int32_t localId = 0;
    // A local id names the incident in the tenant it was linked in.
    if (request.getUriArgument(localId, "INCIDENT_ID"))
    {
        // A number without a link ends in NotFound and does not fall back to the current incident.
        const std::optional<kelvo_incidents::IncidentId> linked = data.getIncidentKelvoUuidByDbId(localId);
        if (!linked)
            throw utils::DomainError(utils::ErrorCode::NotFound, "The incident is not linked to the incident service");
        return *linked;
    }
    // tryParseCompositeUuid reports bad text by an empty result instead of throwing, which makes
    // the fallback below possible.
    if (std::string text; request.getParameter(text, "INCIDENT_ID"))
        if (const auto parsed = tryParseCompositeUuid(utils::toWide(text)))
            return {parsed->main, parsed->second};
    // Here the request named no usable incident, and the mark stored for the user decides.
    const std::optional<std::int32_t> current = data.getCurrentIncidentId(token.getUserUuid().uuid());
    if (!current)
        throw utils::DomainError(utils::ErrorCode::NotFound, "The user has no current incident");
    const std::optional<kelvo_incidents::IncidentId> linked = data.getIncidentKelvoUuidByDbId(*current);
    // The mark may point to a local incident that has no counterpart in the service.
    if (!linked)
        throw utils::DomainError(utils::ErrorCode::NotFound, "The incident is not linked to the incident service");
    return *linked;
}

// Opens the data areas that reading an incident takes and leaves the work to readIncident. Routes
// that need further areas open them all themselves and call readIncident directly.
LoadedIncident KelvoIncidentsHandler::loadIncident(const HttpRequest& request, const jwt::Token& token) const
{
    // The areas stay alive in these names until readIncident has returned, which matters because
    // it is handed the areas themselves, dereferenced.
    const auto [incidentsData, users, modules, lookups, records, processes] =
        m_data.createData<da::IIncidentsData, da::IConsoleSyncData, da::IModuleInformationData, da::IAlarmLookupsData,
                          da::IAlarmRecordsData, da::IProcessesData>(token);
    const kelvo_incidents::RelatedObjectSources objects{*modules, *lookups, *records, *processes};
    return readIncident(request, token, {*incidentsData, users, objects});
}

// Translates the service's details into the form of a locally stored incident, so that m_local can
// write it like its own. Throws NotFound when the service does not know the id.
LoadedIncident KelvoIncidentsHandler::readIncident(const HttpRequest& request, const jwt::Token& token,
                                                   const IncidentReadData& data) const
{
    const kelvo_incidents::IncidentId id = resolveIncidentId(request, data.incidents, token);
    const std::optional<kelvo_incidents::IncidentDetail> details =
        m_incidents->getDetails(web::contextFromToken(token, boost::none), id);
    if (!details)
        throw utils::DomainError(utils::ErrorCode::NotFound, "The incident service has no such incident");
    LoadedIncident loaded;
    // -1 marks an incident without a local counterpart; the version check further down tests for a
    // negative id.
    loaded.id = data.incidents.getIncidentDbIdByKelvoUuid(details->uuid).value_or(-1);
    // Refers into loaded, so the assignments below fill the result directly.
    da::Incident& incident = loaded.incident;
    incident.name = details->name;
    incident.description = details->description;
    incident.recommendedActions = details->recommendedSteps;
    // Status and severity are cast from the service's numbers as they are, so the local
    // enumerations have to keep the same values.
    incident.status = static_cast<incidents::IncidentStatus>(details->status);
    incident.severity = static_cast<incidents::IncidentSeverity>(details->severity);
    incident.investigatedByKorvan = details->investigatedByKorvan;
    UserNameResolver names(data.users, m_userNames, m_services.reporting);
    boost::uuids::uuid author = details->author.uuid;
    // As in the list, a folded author shows the virtual user's UUID while the name is looked up by
    // the original one.
    if (m_services.virtualUsers && m_services.virtualUsers->members().count(author))
        author = m_services.virtualUsers->virtualUser().uuid;
    incident.author = {author, names.getUserName(details->author.uuid)};
    // Without an assignee the member keeps its default value.
    if (details->assignee)
        incident.assignee = {details->assignee->uuid, names.getUserName(details->assignee->uuid)};
    // The counts come from the service's lists and may be higher than the number of objects this
    // server can show.
    incident.modulesCount = details->modules.size();
    incident.computersCount = details->devices.size();
    incident.alarmsCount = details->indicators.size();
    incident.processesCount = details->processes.size();
    // The service's tags are plain texts, so the second part of the name stays empty.
    for (const std::string& tag : details->tags)
        incident.tags.push_back(da::LocalizedName{tag, std::nullopt});
    // The service keeps an incident in its tenant: the group that tenant holds stands for the access group. A
    // link made without a tenant names the nil one; the service's answer tells it then.
    const boost::uuids::uuid tenant = id.tenantUuid && !id.tenantUuid->is_nil() ? *id.tenantUuid : details->tenantUuid;
    // The index is built for this single lookup; the node it returns is held by the local pointer
    // and does not need the index afterwards.
    if (const groups::INodePtr group =
            kelvo_incidents_handler_detail::TenantGroups(m_services.access.groups).find(tenant))
    {
        incident.accessGroup = group->getId();
        incident.accessGroupPath = utils::toUtf8(group->name().name);
    }
    // Broken down in UTC and whole seconds. It has to be filled before the chat assistant check
    // below, which is given this time; an unknown time leaves the default.
    if (details->timeCreated > 0)
    {
        const std::time_t seconds = static_cast<std::time_t>(details->timeCreated / utils::kTicksPerSecond);
        gmtime_r(&seconds, &incident.creationTime);
    }
    // The reason has a meaning for closed incidents only; for others the member keeps its default.
    if (incident.status == incidents::IncidentStatus::Closed)
        incident.statusReason = static_cast<incidents::IncidentStatusReason>(details->closeReason);
    // The chat assistant is offered for what the service's own user made, as for an incident kept here.
    incident.supportsAiChatbot =
        m_local->isChatbotSupported(incident.creationTime, !m_services.serviceUserUuid.is_nil() &&
                                                               details->author.uuid == m_services.serviceUserUuid);
    loaded.cloudUuid = details->uuid;
    loaded.tenantUuid = tenant;
    loaded.objectsVersion = details->objectsVersion;
    // The same replacement as in the list, so that both views agree on whether a graph can be
    // shown; the negative id says that no local incident is linked.
    if ((loaded.objectsVersion == 2 || loaded.objectsVersion == 3) && loaded.id < 0)
        loaded.objectsVersion = kelvo_incidents_handler_detail::kObjectsVersionWithoutLocalGraph;
    // With the objects set, writeRelated filters them by type instead of querying the database by
    // the local id, which may be -1 here.
    loaded.objects = kelvo_incidents::toRelatedObjects(data.objects, *details);
    return loaded;
}

// Reads the incident from the service and lets the database handler write the reply, so incidents
// from both sources have the same JSON. The body is passed through to that handler.
HttpReply KelvoIncidentsHandler::getIncident(const HttpRequest& request, HttpRequestBodyView body,
                                             const jwt::Token& token)
{
    const auto timing = startTiming("getIncident");
    // One call opens the areas for both steps: the first five and the processes serve the reading,
    // the others serve the lists of related objects.
    const auto [incidentsData, users, modules, lookups, records, computers, blocking, processes, alarms] =
        m_data.createData<da::IIncidentsData, da::IConsoleSyncData, da::IModuleInformationData, da::IAlarmLookupsData,
                          da::IAlarmRecordsData, da::IComputersData, da::IHashBlockingData, da::IProcessesData,
                          da::IAlarmDetailsData>(token);
    const kelvo_incidents::RelatedObjectSources objects{*modules, *lookups, *records, *processes};
    return m_local->incidentReply(readIncident(request, token, {*incidentsData, users, objects}),
                                  {*incidentsData, *computers, *blocking, *processes, *alarms}, body);
}

// The common part of the three routes below, which differ only in the type they pass. It reads the
// whole incident as getIncident does; the restriction to one type happens while the reply is
// written.
HttpReply KelvoIncidentsHandler::relatedObjectsOfIncident(const HttpRequest& request, const jwt::Token& token,
                                                          ah::DatabaseObjectType type) const
{
    const auto [incidentsData, users, modules, lookups, records, computers, blocking, processes, alarms] =
        m_data.createData<da::IIncidentsData, da::IConsoleSyncData, da::IModuleInformationData, da::IAlarmLookupsData,
                          da::IAlarmRecordsData, da::IComputersData, da::IHashBlockingData, da::IProcessesData,
                          da::IAlarmDetailsData>(token);
    const kelvo_incidents::RelatedObjectSources objects{*modules, *lookups, *records, *processes};
    return m_local->relatedObjectsReply(readIncident(request, token, {*incidentsData, users, objects}),
                                        {*incidentsData, *computers, *blocking, *processes, *alarms}, type);
}

HttpReply KelvoIncidentsHandler::getIncidentComputers(const HttpRequest& request, HttpRequestBodyView,
                                                      const jwt::Token& token)
{
    const auto timing = startTiming("getIncidentComputers");
    return relatedObjectsOfIncident(request, token, ah::DatabaseObjectType::Computer);
}

HttpReply KelvoIncidentsHandler::getIncidentModules(const HttpRequest& request, HttpRequestBodyView,
                                                    const jwt::Token& token)
{
    const auto timing = startTiming("getIncidentModules");
    return relatedObjectsOfIncident(request, token, ah::DatabaseObjectType::Executable);
}

HttpReply KelvoIncidentsHandler::getIncidentProcesses(const HttpRequest& request, HttpRequestBodyView,
                                                      const jwt::Token& token)
{
    const auto timing = startTiming("getIncidentProcesses");
    return relatedObjectsOfIncident(request, token, ah::DatabaseObjectType::Process);
}

// Stores the caller's current incident, the one resolveIncidentId falls back to when a request
// names none. The right to change an incident's status is required for it.
HttpReply KelvoIncidentsHandler::markCurrentIncident(const HttpRequest& request, HttpRequestBodyView,
                                                     const jwt::Token& token)
{
    const auto timing = startTiming("markCurrentIncident");
    const auto [data, groupsOfObjects] = m_data.createData<da::IIncidentsData, da::IObjectAccessGroupsData>(token);
    // Only an incident linked here can be the caller's current one: the mark is kept with the local incident.
    const std::int32_t id = findIncidentDbId(request, *data, token);
    const std::optional<int> storedGroup = groupsOfObjects->getObjectAccessGroup(id, ah::DatabaseObjectType::Incident);
    // An incident without a stored access group cannot be checked for rights and is refused.
    if (!storedGroup)
        return replyForErrorCode(utils::ErrorCode::InvalidInput);
    const int group = *storedGroup;
    const taliso::AccessRight change = incident_rights::changeIncidentStatus();
    // The rights are passed as a span over the single local value, which lives until the call
    // returns.
    if (!m_services.grid.isAccessToObjectsAllowed(group, token.getUserUuid(), std::span(&change, 1)))
        return replyForErrorCode(utils::ErrorCode::Forbidden);
    // Reached only after the group and the right have been checked.
    data->markCurrentIncident(token.getUserUuid().uuid(), id);
    return HttpReply::stockReply(200);
}

// Finds the local number of the incident a request names, for data kept in this database. It does
// not fall back to the current incident, and it separates two misses: an incident the service has
// but this server does not gives 204, one unknown to both gives NotFound.
std::int32_t KelvoIncidentsHandler::findIncidentDbId(const HttpRequest& request, da::IIncidentsData& data,
                                                     const jwt::Token& token) const
{
    std::int32_t localId = 0;
    if (request.getUriArgument(localId, "INCIDENT_ID"))
    {
        // The number alone is not enough: a local incident that is not linked to the service is
        // treated as not found.
        if (!data.getIncidentKelvoUuidByDbId(localId))
            throw utils::DomainError(utils::ErrorCode::NotFound, "The incident is not linked to the incident service");
        return localId;
    }
    std::string text;
    std::optional<CompositeUuid> parsed;
    if (request.getParameter(text, "INCIDENT_ID"))
        parsed = tryParseCompositeUuid(utils::toWide(text));
    // Covers a missing id as well as text that is no UUID.
    if (!parsed)
    {
        m_services.reporting.debug("Request doesn't contain incident Id!");
        throw utils::DomainError(utils::ErrorCode::InvalidInput, "The request names no incident");
    }
    // The link is looked up by the incident's UUID; a tenant in the text plays no part here.
    if (const auto local = data.getIncidentDbIdByKelvoUuid(parsed->main))
        return *local;
    // The service is asked only after the local lookup failed, and just to choose between the two
    // refusals.
    if (m_incidents->getDetails(web::contextFromToken(token, boost::none), {parsed->main, parsed->second}))
    {
        m_services.reporting.debug("Requested incident by UUID doesn't have matching database Id!");
        // Thrown rather than returned because the function's result is an id; it ends the calling
        // route with "no content".
        throw HttpError(204);
    }
    m_services.reporting.debug("Requested incident was not found!");
    throw utils::DomainError(utils::ErrorCode::NotFound, "The incident service has no such incident");
}

// The shared gate of the two layout routes: it resolves the local incident, finds its access group
// and checks the caller's rights, and returns the id only if all three succeed. Each refusal is
// thrown.
std::int32_t KelvoIncidentsHandler::blobIncident(const HttpRequest& request, da::IIncidentsData& data,
                                                 da::IObjectAccessGroupsData& groups, const jwt::Token& token,
                                                 bool write) const
{
    const std::int32_t id = findIncidentDbId(request, data, token);
    const std::optional<int> storedGroup = groups.getObjectAccessGroup(id, ah::DatabaseObjectType::Incident);
    if (!storedGroup)
        throw utils::DomainError(utils::ErrorCode::InvalidInput, "The incident has no access group");
    const int group = *storedGroup;
    const taliso::AccessRight edit = incident_rights::createEditIncidents();
    // Writing asks for the right to create and edit incidents. Reading passes an empty list, so
    // the check has the group and the user alone to go by. The span points at edit, which must
    // stay in scope until the check is done.
    const std::span<const taliso::AccessRight> rights =
        write ? std::span<const taliso::AccessRight>(&edit, 1) : std::span<const taliso::AccessRight>();
    if (!m_services.grid.isAccessToObjectsAllowed(group, token.getUserUuid(), rights))
        throw utils::DomainError(utils::ErrorCode::Forbidden, "No right to the incident's graph");
    return id;
}

// Reads the incident afresh from the service and translates its objects into local references,
// with the same translation readIncident uses. It serves the routes that need the objects but not
// the incident's other fields.
std::vector<da::IncidentRelatedObject>
KelvoIncidentsHandler::cloudObjects(const kelvo_incidents::IncidentId& id,
                                    const kelvo_incidents::RelatedObjectSources& data, const jwt::Token& token) const
{
    const auto details = m_incidents->getDetails(web::contextFromToken(token, boost::none), id);
    if (!details)
        throw utils::DomainError(utils::ErrorCode::NotFound, "The incident service has no such incident");
    return kelvo_incidents::toRelatedObjects(data, *details);
}

// Lists the incident's objects of all kinds as references; unlike the routes for computers,
// modules and processes, it does not read each object in full.
HttpReply KelvoIncidentsHandler::getIncidentObjects(const HttpRequest& request, HttpRequestBodyView,
                                                    const jwt::Token& token)
{
    const auto timing = startTiming("getIncidentObjects");
    const auto [incidentsData, modules, lookups, records, processes] =
        m_data.createData<da::IIncidentsData, da::IModuleInformationData, da::IAlarmLookupsData, da::IAlarmRecordsData,
                          da::IProcessesData>(token);
    const std::vector<da::IncidentRelatedObject> objects = cloudObjects(
        resolveIncidentId(request, *incidentsData, token), {*modules, *lookups, *records, *processes}, token);
    utils::JsonSerializer json(true, "");
    writeIncidentObjectsJson(json, objects);
    return HttpReply::jsonReply(200, json.takeText());
}

// Builds the graph from the service's objects at each request, so it also works for an incident
// without a local counterpart.
HttpReply KelvoIncidentsHandler::getIncidentGraph(const HttpRequest& request, HttpRequestBodyView,
                                                  const jwt::Token& token)
{
    const auto timing = startTiming("getIncidentGraph");
    const auto [incidentsData, graphData, alarmObjects, dashboards, processes, context, modules, lookups, records] =
        m_data.createData<da::IIncidentsData, da::IIncidentGraphData, da::IAlarmObjectsData, da::IAlarmDashboardsData,
                          da::IProcessesData, da::IIncidentContextData, da::IModuleInformationData,
                          da::IAlarmLookupsData, da::IAlarmRecordsData>(token);
    // The writer gets the objects ready-made; resolving the id and asking the service happen while
    // its arguments are evaluated, and their exceptions leave the route before it exists.
    events::KelvoIncidentGraphWriter writer({*graphData, *alarmObjects, *dashboards, *processes}, *context,
                                            m_services.storedEvents, m_time,
                                            cloudObjects(resolveIncidentId(request, *incidentsData, token),
                                                         {*modules, *lookups, *records, *processes}, token));
    // Works out the graph for this reply and does not save it; an empty result is answered as an
    // internal error.
    std::optional<da::IncidentGraph> graph = writer.buildGraphWithoutStoring();
    if (!graph)
        return replyForErrorCode(utils::ErrorCode::Internal);
    // Merging comes before both the writing and the hashing, so the hash in the reply belongs to
    // the graph in the reply. Hashing first would describe a different graph.
    mergeIncidentGraph(*graph);
    utils::JsonSerializer json(true, "");
    json.beginObject();
    json.writeName("graph");
    serializeIncidentGraph(json, *graph);
    json.writeName("graphHash");
    json.writeSha1(computeIncidentGraphHash(*graph));
    json.endObject();
    return HttpReply::jsonReply(200, json.takeText());
}

// Stores a console layout under the local incident and the graph hash the request names.
HttpReply KelvoIncidentsHandler::putIncidentGraphBlob(const HttpRequest& request, HttpRequestBodyView body,
                                                      const jwt::Token& token)
{
    const auto timing = startTiming("putIncidentGraphBlob");
    const auto [data, groupsOfObjects] = m_data.createData<da::IIncidentsData, da::IObjectAccessGroupsData>(token);
    // The hash is checked first, so a malformed request is refused before the incident is looked
    // up.
    const auto hash = kelvo_incident_objects_detail::readGraphHash(request);
    if (!hash)
    {
        m_services.reporting.debug("Request doesn't contain graph hash!");
        return replyForErrorCode(utils::ErrorCode::InvalidInput);
    }
    const std::int32_t id = blobIncident(request, *data, *groupsOfObjects, token, true);
    // The body is stored as the text it arrived as, without being parsed.
    data->storeIncidentGraphBlob(id, *hash, std::string(body.text()));
    return HttpReply::stockReply(200);
}

// The counterpart of putIncidentGraphBlob: the same hash must be named to get the layout back, and
// no right to edit is asked for.
HttpReply KelvoIncidentsHandler::getIncidentGraphBlob(const HttpRequest& request, HttpRequestBodyView,
                                                      const jwt::Token& token)
{
    const auto timing = startTiming("getIncidentGraphBlob");
    const auto [data, groupsOfObjects] = m_data.createData<da::IIncidentsData, da::IObjectAccessGroupsData>(token);
    const auto hash = kelvo_incident_objects_detail::readGraphHash(request);
    if (!hash)
    {
        m_services.reporting.debug("Request doesn't contain graph hash!");
        return replyForErrorCode(utils::ErrorCode::InvalidInput);
    }
    const std::int32_t id = blobIncident(request, *data, *groupsOfObjects, token, false);
    std::optional<std::string> blob = data->getIncidentGraphBlob(id, *hash);
    // A missing layout and an empty one are answered alike, with "no content".
    if (!blob || blob->empty())
        return HttpReply::stockReply(204);
    // The stored text is sent as it is; moving it out of the optional avoids a copy.
    return HttpReply::jsonReply(200, std::move(*blob));
}

// Completes an id with its tenant. An id that already has one is returned without a call to the
// service, so its existence is not checked here. The result, when there is one, has tenantUuid
// set, and incidentObjects dereferences it on that ground.
std::optional<kelvo_incidents::IncidentId>
KelvoIncidentsHandler::tenantOfIncident(const kelvo_incidents::IncidentId& id,
                                        const microservice_api::OperationContext& context) const
{
    // A nil tenant counts as none: a link made without a tenant carries it.
    if (id.tenantUuid && !id.tenantUuid->is_nil())
        return id;
    const auto details = m_incidents->getDetails(context, id);
    if (!details)
        return std::nullopt;
    return kelvo_incidents::IncidentId{id.uuid, details->tenantUuid};
}

// Walks the tree for each call; code with several tenants to look up should keep one TenantGroups
// instead.
groups::INodePtr KelvoIncidentsHandler::groupOfTenant(groups::IGroupsManager& tree, const boost::uuids::uuid& tenant)
{
    return kelvo_incidents_handler_detail::TenantGroups(tree).find(tenant);
}

// Climbs from the node to the nearest group that holds a tenant, the node itself included. A null
// node and a path without such a group both give null.
groups::INodePtr KelvoIncidentsHandler::tenantGroupOf(groups::INodePtr node)
{
    for (; node; node = node->getParent())
        if (node->isGroup() && !node->getTenantUuid().uuid().is_nil())
            return node;
    return nullptr;
}

// Makes sure that the objects of one request belong to a single tenant and returns it; empty means
// that no object named one. tenantGroupId is the group to start from for executables. Objects of
// two tenants, or an executable outside the tenant's group, throw the mismatch error.
std::optional<boost::uuids::uuid>
KelvoIncidentsHandler::checkObjectsTenant(const std::vector<IncidentRelation>& objects, std::int32_t tenantGroupId,
                                          da::IObjectAccessGroupsData& groups, da::IIncidentContextData& modules,
                                          Localization::Language language) const
{
    std::optional<boost::uuids::uuid> tenant;
    for (const IncidentRelation& object : objects)
    {
        // An executable belongs to no group: it is looked for below among the tenant's computers.
        if (object.objectType == ah::DatabaseObjectType::Executable)
            continue;
        // A type without an access group is refused as the caller's error.
        std::optional<int> storedGroup;
        try
        {
            storedGroup = groups.getObjectAccessGroup(object.objectId, object.objectType);
        }
        catch (const utils::DomainError& error)
        {
            // Only the refusal of the object type is turned into a 400; other errors of the lookup
            // go on unchanged.
            if (error.code() != utils::ErrorCode::InvalidInput)
                throw;
            throw HttpError(400);
        }
        const int group = storedGroup.value_or(-1);
        const groups::INodePtr company = tenantGroupOf(m_services.access.groups.findById(group));
        // An object whose group leads to no tenant neither sets the tenant nor contradicts it.
        if (!company)
            continue;
        const boost::uuids::uuid found = company->getTenantUuid().uuid();
        // The first object with a tenant sets it for the rest. Its group also replaces the
        // caller's, so that executables are checked against the tenant the objects really have.
        if (!tenant)
        {
            tenant = found;
            tenantGroupId = company->getId();
        }
        else if (*tenant != found)
            throw HttpErrorTenantMissMatch(language);
    }
    // A second pass, because the first may have changed tenantGroupId: an executable listed before
    // the detection that sets the tenant would otherwise be checked against the wrong group.
    for (const IncidentRelation& object : objects)
        if (object.objectType == ah::DatabaseObjectType::Executable &&
            !modules.isModuleInGroup(object.objectId, tenantGroupId))
            throw HttpErrorTenantMissMatch(language);
    return tenant;
}

// Adds objects to an incident, in the service first and then in the local graph if there is a
// linked incident. Before the service is called, the relations must parse, the incident's tenant
// must have a group here, and the objects must belong to that same tenant.
HttpReply KelvoIncidentsHandler::incidentObjects(const HttpRequest& request, HttpRequestBodyView body,
                                                 const jwt::Token& token, AuditHandler::AuditHelper& audit)
{
    namespace detail = kelvo_incident_objects_detail;
    const auto timing = startTiming("incidentObjects");
    // Refused before the data areas are opened or the id is resolved.
    if (body.empty())
        return replyForErrorCode(utils::ErrorCode::InvalidInput);
    const auto [incidentsData, groupsOfObjects, contextData, modules, alarms, computers, processes, graphData,
                alarmObjects, targets] =
        m_data.createData<da::IIncidentsData, da::IObjectAccessGroupsData, da::IIncidentContextData,
                          da::IModuleInformationData, da::IAlarmDetailsData, da::IComputersData, da::IProcessesData,
                          da::IIncidentGraphData, da::IAlarmObjectsData, da::IAlarmDashboardsData>(token);
    const kelvo_incidents::IncidentObjectSources sources{*modules, *alarms, *computers, *processes};
    // Resolved before the try block, so an unknown incident leaves the route as an exception and
    // is not logged by notUpdated, which needs the id for its message.
    const kelvo_incidents::IncidentId id = resolveIncidentId(request, *incidentsData, token);
    const utils::JsonValuePtr root = utils::JsonValue::parseTextShared(body.text(), true);
    const Localization::Language language = languageOf(token);
    // Every refusal of the change is logged as such for the incident; the reply is the refusal's own.
    const auto notUpdated = [&](HttpReply refusal) {
        m_services.reporting.info("Related objects were not updated for incident {}", detail::incidentText(id));
        return refusal;
    };
    // Declared outside the try block because the local graph below is filled from the same
    // relations.
    std::vector<IncidentRelation> relations;
    try
    {
        // A list that cannot be parsed and an empty list are refused alike: there would be nothing
        // to add.
        if (auto parsed = IncidentsHandler::parseIncidentRelations(root); parsed && !parsed->empty())
            relations = std::move(*parsed);
        else
        {
            m_services.reporting.info("Invalid incident relations!");
            return notUpdated(replyForErrorCode(utils::ErrorCode::InvalidInput));
        }
        const microservice_api::OperationContext context = web::contextFromToken(token, isStaff(token));
        // The tenant is needed twice: for comparison with the objects' tenant and in the id of the
        // update.
        const auto withTenant = tenantOfIncident(id, context);
        if (!withTenant)
        {
            // The service has no such incident: the caller named none.
            m_services.reporting.info("Couldn't obtain incident!");
            return notUpdated(replyForErrorCode(utils::ErrorCode::NotFound));
        }
        kelvo_incidents_handler_detail::TenantGroups tenants(m_services.access.groups);
        // The group stands for the tenant in the module check, which works with group ids.
        const groups::INodePtr tenantNode = tenants.find(*withTenant->tenantUuid);
        if (!tenantNode)
        {
            m_services.reporting.info("Couldn't obtain tenant node!");
            return notUpdated(replyForErrorCode(utils::ErrorCode::Internal));
        }
        const auto objectsTenant =
            checkObjectsTenant(relations, tenantNode->getId(), *groupsOfObjects, *contextData, language);
        // checkObjectsTenant compares the objects with one another; this compares them with the
        // incident. Objects that name no tenant are accepted.
        if (objectsTenant && *objectsTenant != *withTenant->tenantUuid)
            throw HttpErrorTenantMissMatch(language);

        std::vector<std::pair<std::int64_t, ah::DatabaseObjectType>> references;
        for (const IncidentRelation& relation : relations)
            references.emplace_back(relation.objectId, relation.objectType);
        // Turns local ids into the service's form of the objects; both the update and the context
        // are made from this one result.
        const kelvo_incidents::IncidentObjects objects = kelvo_incidents::collectIncidentObjects(sources, references);
        kelvo_incidents::IncidentUpdateOperations operations;
        operations.incidentId = *withTenant;
        kelvo_incidents::toIncidentObjects(objects, operations.objectsToAdd);
        // The severity is passed as a lower bound, severityIfHigher, and not as the new value.
        // Without a stored detection among the relations it is left unset.
        if (const auto severity = IncidentsHandler::severityFromDetections(relations, *graphData))
            operations.severityIfHigher = static_cast<int>(*severity);
        // Collected before the update because it travels with the same call. The limits for
        // process trees come from the configuration.
        const kelvo_incidents::IncidentContext incidentContext = kelvo_incidents::fetchIncidentContext(
            {*contextData, *alarms, *processes}, m_services.reporting,
            kelvo_incidents::readProcessTreeLimits(m_services.configuration), objects);
        try
        {
            m_incidents->update(context, operations, &incidentContext);
        }
        catch (const kelvo_incidents::KelvoIncidentClosedError&)
        {
            // Leaves the inner try block and is caught by the HttpError handler below, so it still
            // passes through notUpdated.
            throw HttpErrorIncidentIsClosed(language);
        }
        catch (const kelvo_incidents::KelvoIncidentNotFoundError&)
        {
            return notUpdated(replyForErrorCode(utils::ErrorCode::NotFound));
        }
        catch (const kelvo_incidents::KelvoIncidentsApiError& error)
        {
            // The more specific errors are handled above; what is left of the service's errors is
            // logged and becomes Internal.
            m_services.reporting.logWithException(Info, error, "KELVO API error");
            return notUpdated(replyForErrorCode(utils::ErrorCode::Internal));
        }
    }
    // The localized refusals of the objects' tenants and of a closed incident end here as plain 400s.
    catch (const HttpError& error)
    {
        return notUpdated(HttpReply::stockReply(error.status()));
    }

    // Without a linked local incident the work is done once the service has accepted the update,
    // and the route answers 200.
    if (const auto localId = incidentsData->getIncidentDbIdByKelvoUuid(id.uuid))
    {
        std::vector<da::IncidentRelatedObjectInfo> objects;
        for (const IncidentRelation& relation : relations)
            objects.push_back({relation.objectId, relation.objectType, std::nullopt});
        // The writer is given the actor's address, so the actor is declared first and outlives it.
        const da::AuditActor actor = detail::actorOf(audit);
        events::IncidentGraphWriter graph(events::IncidentGraphAreas{*graphData, *alarmObjects, *targets, *processes},
                                          m_services.storedEvents, m_time, &actor);
        // The service already holds the objects at this point, so an internal error from here
        // concerns the local graph alone.
        if (!graph.addObjectsToIncident(*localId, objects, false))
        {
            m_services.reporting.info("Incident related objects were not added into graph of incident {}", *localId);
            return replyForErrorCode(utils::ErrorCode::Internal);
        }
    }
    return HttpReply::stockReply(200);
}

// Removes objects of one type from an incident, in the service first and then in the linked local
// incident. The objects are either named in "uniqueIds" or, with "selectAll", found by running the
// console's list for that type again.
HttpReply KelvoIncidentsHandler::removeIncidentObjects(const HttpRequest& request, HttpRequestBodyView body,
                                                       const jwt::Token& token, AuditHandler::AuditHelper& audit)
{
    namespace detail = kelvo_incident_objects_detail;
    const auto timing = startTiming("removeIncidentObjects");
    if (body.empty())
        return replyForErrorCode(utils::ErrorCode::InvalidInput);
    // The body is read in two ways: the object type is taken from its top level, the selection
    // from the document parseJsonBody gives. Both must be objects.
    const utils::JsonValuePtr root = parseTopLevelJsonBody(body);
    const utils::JsonValuePtr document = parseJsonBody(body);
    if (!root || !root->isObject() || !document || !document->isObject())
        return replyForErrorCode(utils::ErrorCode::InvalidInput);
    const auto objectType = static_cast<std::int32_t>(utils::JsonObject::get(root, "objectType")->asInt());
    const auto type = static_cast<ah::DatabaseObjectType>(objectType);
    const auto [incidentsData, modules, alarms, computers, processes] =
        m_data.createData<da::IIncidentsData, da::IModuleInformationData, da::IAlarmDetailsData, da::IComputersData,
                          da::IProcessesData>(token);
    const kelvo_incidents::IncidentId id = resolveIncidentId(request, *incidentsData, token);

    // Filled by one of the branches below and then used twice, for the service and for the local
    // incident, so both remove the same objects.
    std::vector<std::pair<std::int64_t, ah::DatabaseObjectType>> selected;
    const utils::JsonValuePtr selection = detail::selectionOf(document);
    const utils::JsonValuePtr all = jsonMember(selection, "selectAll");
    if (all && all->kind() == utils::JsonValue::True)
    {
        // Processes are chosen from the list of every process, the one the incident's process view selects from.
        const std::optional<ESqlStatement> query = type == ah::DatabaseObjectType::Process
                                                       ? std::optional(dbc::sqlStatement<"processesAll">())
                                                       : getAlarmsGrouping(objectType, document);
        // A type without a list query cannot be expanded to objects, so the route stops before
        // anything is changed.
        if (!query)
        {
            m_services.reporting.error("Incident objects were not removed: object type {} has no list", objectType);
            return replyForErrorCode(utils::ErrorCode::Internal);
        }
        json_generator::JGInputFilters inputs;
        std::vector<ExtraGridFilter> filters;
        // Narrows the list to the groups named in the request; the conditions are then handed to
        // the query as named parameters.
        collectAlarmsByGroupIds(objectType, document, filters);
        for (const ExtraGridFilter& filter : filters)
            inputs.add(json_generator::input::NamedParameter{filter.columnId, filter.value});
        // The callback only notes the ids. Nothing is removed until the query has finished and its
        // status has been checked.
        const auto result = m_services.grid.executeOnSelection(
            document, token, *query, incident_rights::groupsAndComputers(),
            [&](std::int64_t objectId) { selected.emplace_back(objectId, type); }, &audit, &inputs);
        // A failed query may have delivered part of the ids, so the route ends here instead of
        // removing those.
        if (result.status != 200)
            return HttpReply::stockReply(result.status);
    }
    else if (const utils::JsonValuePtr ids = jsonMember(selection, "uniqueIds"); ids && ids->isArray())
    {
        for (const utils::JsonValuePtr& element : ids->asArray().elements())
            if (element && (element->kind() == utils::JsonValue::Int || element->kind() == utils::JsonValue::UInt))
                selected.emplace_back(element->asInt(), type);
    }
    else
        m_services.reporting.error("Wrong type of uniqueIds array in the selection!");

    kelvo_incidents::IncidentUpdateOperations operations;
    operations.incidentId = id;
    // The local ids are translated into the service's form straight into the removal part of the
    // operations; the parts left unset ask for no change.
    kelvo_incidents::toIncidentObjects(
        kelvo_incidents::collectIncidentObjects({*modules, *alarms, *computers, *processes}, selected),
        operations.objectsToRemove);
    try
    {
        // Removing needs no incident context, so null is passed, unlike when objects are added.
        m_incidents->update(web::contextFromToken(token, isStaff(token)), operations, nullptr);
    }
    catch (const kelvo_incidents::KelvoIncidentClosedError&)
    {
        throw HttpErrorIncidentIsClosed(languageOf(token));
    }
    catch (const kelvo_incidents::KelvoIncidentNotFoundError&)
    {
        throw utils::DomainError(utils::ErrorCode::NotFound, "The incident service has no such incident");
    }
    // The local links are removed only after the service has accepted the change; a refusal above
    // leaves the database as it was.
    if (const auto localId = incidentsData->getIncidentDbIdByKelvoUuid(id.uuid))
    {
        const da::AuditActor actor = detail::actorOf(audit);
        for (const auto& [objectId, objectKind] : selected)
            incidentsData->removeIncidentObject(*localId, objectId, objectKind, &actor);
    }
    // Counts the objects selected, not the links that were really found and removed: three ids
    // give {"affectedRows":3}.
    return HttpReply::jsonReply(200, "{\"affectedRows\":" + std::to_string(selected.size()) + "}");
}

// Creates the incident in the service, then a local one for its graph, then the link between the
// two, and makes it the caller's current incident. The order is fixed: the link needs the
// service's UUID and the local number, and the mark needs the local number.
HttpReply KelvoIncidentsHandler::newIncident(const HttpRequest&, HttpRequestBodyView body, const jwt::Token& token,
                                             AuditHandler::AuditHelper& audit)
{
    namespace detail = kelvo_incident_objects_detail;
    const auto timing = startTiming("newIncident");
    if (body.empty())
        return replyForErrorCode(utils::ErrorCode::InvalidInput);
    // One message for the log and for the reply, whichever runtime error ended the creation.
    static constexpr const char* kNotMade = "UUID cannot be generated for the new incident!";
    try
    {
        // The database handler parses the request, so both kinds of incidents accept the same
        // body.
        const NewIncidentRequest request = m_local->parseNewIncidentRequest(body, token);
        const auto [incidentsData, groupsOfObjects, contextData, modules, alarms, computers, processes, graphData,
                    alarmObjects, targets] =
            m_data.createData<da::IIncidentsData, da::IObjectAccessGroupsData, da::IIncidentContextData,
                              da::IModuleInformationData, da::IAlarmDetailsData, da::IComputersData, da::IProcessesData,
                              da::IIncidentGraphData, da::IAlarmObjectsData, da::IAlarmDashboardsData>(token);
        const kelvo_incidents::IncidentObjectSources sources{*modules, *alarms, *computers, *processes};
        // The chosen access group may lie below a company group, so the tenant is looked for
        // upwards from it.
        const groups::INodePtr tenantGroup = tenantGroupOf(m_services.access.groups.findById(request.accessGroupId));
        if (!tenantGroup)
        {
            m_services.reporting.debug("Unable to obtain tenant uuid!");
            throw HttpError(500);
        }
        // The objects' own tenant decides where the incident is created; the access group's tenant
        // is used when no object names one, for instance when there are no objects.
        const boost::uuids::uuid tenant = checkObjectsTenant(request.relations, tenantGroup->getId(), *groupsOfObjects,
                                                             *contextData, languageOf(token))
                                              .value_or(tenantGroup->getTenantUuid().uuid());

        // The relations reduced to id and type, the form in which collectIncidentObjects takes
        // them.
        std::vector<std::pair<std::int64_t, ah::DatabaseObjectType>> references;
        for (const IncidentRelation& relation : request.relations)
            references.emplace_back(relation.objectId, relation.objectType);
        const kelvo_incidents::IncidentObjects objects = kelvo_incidents::collectIncidentObjects(sources, references);
        const kelvo_incidents::IncidentContext incidentContext = kelvo_incidents::fetchIncidentContext(
            {*contextData, *alarms, *processes}, m_services.reporting,
            kelvo_incidents::readProcessTreeLimits(m_services.configuration), objects);
        // The service comes first, so a refusal there leaves no local incident behind. A nil
        // assignee is passed as "none" rather than as a user.
        const boost::uuids::uuid created = m_incidents->create(
            web::contextFromToken(token, request.staffFlag), tenant, request.name, request.description, "",
            request.assignee.is_nil() ? std::nullopt : std::optional(request.assignee),
            static_cast<int>(request.severity), request.tags, objects, &incidentContext, {}, std::nullopt,
            std::nullopt);

        // The local incident holds the objects' graph and the console's layouts of it.
        const std::int32_t localId = m_local->createIncident(
            request, *incidentsData, events::IncidentGraphAreas{*graphData, *alarmObjects, *targets, *processes},
            &audit);
        // Without this link, lookups by UUID would not find the local incident and its graph and
        // layouts could not be reached through the service's id. A failed link therefore ends the
        // route before the mark is set.
        if (!contextData->mapIncidentIdWithKelvoUuid(localId, created, tenant))
        {
            m_services.reporting.debug("Couldn't map incident id to incident uuid!");
            return replyForErrorCode(utils::ErrorCode::Internal);
        }
        incidentsData->markCurrentIncident(token.getUserUuid().uuid(), localId);
        requestSync();
        // Lists cached before the creation do not have the new incident, so they are dropped.
        m_services.grid.invalidateCachedLists();
        utils::JsonSerializer json(true, "");
        json.beginObject();
        json.writeName("id");
        // The composite form with the tenant, which resolveIncidentId can read back without the
        // tenant having to be asked for.
        json.writeString(formatCompositeUuid({created, tenant}));
        json.endObject();
        return HttpReply::jsonReply(200, json.takeText());
    }
    catch (const std::runtime_error& error)
    {
        // The details of the error go to the log; the caller gets the fixed text with status 400.
        m_services.reporting.logWithException(Error, error, kNotMade);
        utils::JsonSerializer json(true, "");
        json.beginObject();
        json.writeName("message");
        json.writeString(kNotMade);
        json.endObject();
        return HttpReply::jsonReply(400, json.takeText());
    }
}

// Changes an incident's fields, status and tags. The whole request is parsed and checked before
// the first call to the service, so invalid input changes nothing; the changes themselves then go
// out as up to three separate calls.
HttpReply KelvoIncidentsHandler::editIncident(const HttpRequest& request, HttpRequestBodyView body,
                                              const jwt::Token& token, AuditHandler::AuditHelper&)
{
    const auto timing = startTiming("editIncident");
    if (body.empty())
        return replyForErrorCode(utils::ErrorCode::InvalidInput);
    // The data area is a temporary that lives to the end of this statement, long enough because
    // the returned id is a value.
    const kelvo_incidents::IncidentId id =
        resolveIncidentId(request, *m_data.createData<da::IIncidentsData>(token), token);
    utils::JsonValuePtr document;
    utils::JsonValue::parseTextInto(document, body.text(), true);
    if (!document || !document->isObject())
        return replyForErrorCode(utils::ErrorCode::InvalidInput);

    kelvo_incidents::IncidentUpdateOperations operations;
    operations.incidentId = id;
    std::optional<incidents::IncidentSeverity> severity;
    // Fills the operations directly; fields the request does not name are meant to stay unset and
    // so unchanged. The severity goes through a local because its type differs.
    if (!IncidentsHandler::parseIncidentEdit(document, &operations.name, &operations.description, &operations.author,
                                             &severity))
        return replyForErrorCode(utils::ErrorCode::InvalidInput);
    if (severity)
        operations.severity = static_cast<int>(*severity);
    const bool staff = isStaff(token);
    const microservice_api::OperationContext context = web::contextFromToken(token, staff);

    // Nil stands for "no assignee given" and is kept when the member is missing.
    boost::uuids::uuid assignee{};
    if (const utils::JsonValuePtr value = document->asObject().find("assigneeUuid"))
        assignee = utils::parseUuid(value->asString());
    const std::optional<incidents::IncidentStatus> status = IncidentsHandler::parseIncidentStatus(document);
    const std::optional<incidents::IncidentStatusReason> reason = IncidentsHandler::parseIncidentStatusReason(document);
    // Closing an incident requires a reason; other statuses may come without one.
    if (status && *status == incidents::IncidentStatus::Closed && !reason)
        return replyForErrorCode(utils::ErrorCode::InvalidInput);
    TagsDiff tags;
    if (const utils::JsonValuePtr value = document->asObject().find("tags"))
        tags = getTagsDiff(value);
    // Checked before the staff tag is added, so the rule applies to the caller's tags alone. One
    // tag with a comma refuses the whole edit.
    if (anyContainsComma(tags.added))
        return replyForErrorCode(utils::ErrorCode::InvalidInput);
    // A staff account's edit is tagged even if the request changes no tags; the list of added tags
    // is then not empty and the tag call below is made.
    if (staff)
        tags.added.push_back(m_services.staffTags.tagName());
    // A nil assignee is left out of the update, so an edit without the member does not touch the
    // present assignee here.
    if (!assignee.is_nil())
        operations.assignee = assignee;

    try
    {
        // Sent only when the request names a status. It goes out before the tags and the other
        // fields, and if a later call throws, this change stays.
        if (status)
            m_incidents->updateStatus(context, static_cast<int>(*status),
                                      reason ? std::optional<int>(static_cast<int>(*reason)) : std::nullopt,
                                      std::nullopt, assignee, {id});
        // Skipped when there is nothing to add or remove. The id list names the one incident; the
        // default filters are passed along with it.
        if (!tags.added.empty() || !tags.removed.empty())
            m_incidents->updateTags(context, {id}, kelvo_incidents::defaultIncidentFilters().filters, {}, tags.added,
                                    tags.removed);
        // Made for each valid edit, whatever fields are set; no incident context goes with it,
        // since no objects are added.
        m_incidents->update(context, operations, nullptr);
    }
    catch (const kelvo_incidents::KelvoIncidentClosedError&)
    {
        // Covers all three calls: whichever meets a closed incident, the caller gets the localized
        // refusal.
        throw HttpErrorIncidentIsClosed(languageOf(token));
    }
    catch (const kelvo_incidents::KelvoIncidentNotFoundError&)
    {
        throw utils::DomainError(utils::ErrorCode::NotFound, "The incident service has no such incident");
    }
    // Reached only when all the calls succeeded.
    requestSync();
    return HttpReply::stockReply(200);
}

}  // namespace web
