/*
 * Serves detection groups over gRPC by turning each call into a request to the public API's
 * detections operations and converting the JSON reply back into protobuf messages. A handler
 * authenticates first, decodes the numeric id from the group's UUID or builds a filter, calls the
 * bridge, and lets statusOfReply decide the answer unless the reply is an unrefused 200. Reads go
 * through entitiesOf and detectionGroupFromJson, which needs the alarm lookups to turn occurrence
 * ids into UUIDs. Searches first pass through translateDetectionGroupFilter, which parses the
 * caller's text into a tree and writes it out again with the public API's field names. Exceptions
 * that get past a handler's own checks become an internal error status.
 */
#include "cloud/connect/DetectionGroupsServiceImpl.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <limits>
#include <memory>
#include <set>
#include <span>
#include <stdexcept>
#include <string_view>
#include <variant>
#include <vector>

#include <fmt/format.h>

#include "cloud/connect/ConnectPaging.h"
#include "cloud/connect/DetectionConversions.h"
#include "cloud/connect/ExecutableConversions.h"
#include "cloud/connect/GrpcStatusConversion.h"
#include "cloud/connect/NumericIdUuid.h"
#include "cloud/connect/RuleConversions.h"
#include "common/filters/BasicFilter.h"
#include "common/filters/ComplexFilter.h"
#include "common/filters/FilterParsers.h"
#include "common/filters/FilterSyntaxError.h"
#include "common/json/JsonArray.h"
#include "common/json/JsonObject.h"
#include "common/json/JsonParserError.h"
#include "common/reporting/IReporting.h"
#include "common/utils/TimestampText.h"
#include "common/utils/UuidText.h"
#include "db/access/IAlarmLookupsData.h"
#include "db/access/IAlarmRecordsData.h"

namespace vq::server::connect_integration::internal
{

namespace
{

namespace v2 = korvan::quillet::incident_management::v2;

constexpr const char* kGroupNotFound = "Specified detection group does not exist";

// The member when it is present and not null.
const utils::JsonValue* presentMember(const utils::JsonObject& object, const char* name)
{
    // An absent member, a null pointer and a JSON null all give nullptr, so callers need a single
    // test. The pointer returned is owned by the object and is valid only as long as the object
    // is.
    const auto found = object.members().find(name);
    if (found == object.members().end() || !found->second || found->second->isNull())
        return nullptr;
    return found->second.get();
}

void optionalString(const utils::JsonObject& object, const char* name, std::string* target)
{
    // The target keeps its earlier content when the member is missing. A member of another kind
    // makes asString throw, which fails the whole conversion.
    if (const utils::JsonValue* value = presentMember(object, name))
        *target = value->asString();
}

// The ids of a comma-separated list; a piece that is no 32-bit number is left out.
std::vector<std::int32_t> occurrenceIds(std::string_view text)
{
    std::vector<std::int32_t> ids;
    // For example "12, x,34" gives 12 and 34: blanks around a piece are trimmed and "x" is
    // skipped. "3000000000" is skipped too, because it does not fit 32 bits.
    while (!text.empty())
    {
        const std::size_t comma = text.find(',');
        std::string_view piece = text.substr(0, comma);
        while (!piece.empty() && piece.front() == ' ')
            piece.remove_prefix(1);
        while (!piece.empty() && piece.back() == ' ')
            piece.remove_suffix(1);
        std::int32_t id = 0;
        // from_chars stops at the first character that is no digit and still reports success, so
        // the end position is compared as well; without that "12x" would count as 12.
        const auto [end, error] = std::from_chars(piece.data(), piece.data() + piece.size(), id);
        if (error == std::errc() && end == piece.data() + piece.size() && !piece.empty())
            ids.push_back(id);
        // The last piece has to leave the loop here: npos + 1 wraps to 0, so the removal below
        // would take nothing away and the loop would never end.
        if (comma == std::string_view::npos)
            break;
        text.remove_prefix(comma + 1);
    }
    return ids;
}

std::string utcText(std::int64_t seconds)
{
    return utils::formatTimestamp(
        utils::TimePoint(std::chrono::duration_cast<utils::Ticks>(std::chrono::seconds(seconds))),
        "{:%Y-%m-%dT%H:%M:%SZ}", false, false);
}

BridgeRequest detectionsRequest(std::string query)
{
    BridgeRequest request;
    request.operation = PublicApiOperation::GetDetections;
    request.method = "GET";
    // The target is built while query still holds its text. The move into the arguments must stay
    // after it, or the path would lose its query.
    request.target = "/API/V1/DETECTIONS" + query;
    request.arguments = {{"QUERY", std::move(query)}};
    return request;
}

std::vector<utils::JsonValuePtr> entitiesOf(const BridgeReply& reply)
{
    const utils::JsonValuePtr document = utils::JsonValue::parseTextShared(reply.body, true);
    // A reply without a "value" member, or with one that is no array, throws and reaches the
    // handler's catch block. The elements are returned as a vector of their own, because the
    // document is local to this function.
    return utils::JsonObject::get(document, "value")->asArray().elements();
}

// The text passed in is the name of the request field, also when it comes from the what() of a
// std::invalid_argument thrown by the filter conversion: "occur_time" gives "Invalid argument
// provided: occur_time".
grpc::Status invalidArgument(const char* field)
{
    return toGrpcStatus({connect_code::InvalidArgument, fmt::format("Invalid argument provided: {}", field)});
}

// The search fields of the connect API and how each becomes the public API's field and values.
struct SearchField
{
    // Compared with the parsed column name exactly, so a new key must be written in upper case to
    // be found at all.
    std::string_view key;
    std::string_view publicField;
    // Gives one or more values in the public API's notation; writeFilter writes one comparison for
    // each. A function that cannot take the value throws std::invalid_argument with the request
    // field's name as its text, which ends up in the message to the caller.
    std::vector<std::string> (*values)(const filter_parsers::FilterValue& value);
};

// Writes a parsed value in the notation of the public API's filter: flags, numbers and times bare,
// text in double quotes. The alternatives are tried one by one, and std::get at the end throws if
// the value is none of them.
std::string valueText(const filter_parsers::FilterValue& value)
{
    if (const bool* flag = std::get_if<bool>(&value))
        return *flag ? "true" : "false";
    if (const std::int64_t* number = std::get_if<std::int64_t>(&value))
        return fmt::format("{}", *number);
    if (const utils::TimePoint* time = std::get_if<utils::TimePoint>(&value))
        return utils::formatTimestamp(*time, "{:%Y-%m-%dT%H:%M:%SZ}", false, false);
    const std::string& text = std::get<std::string>(value);
    // The text is parsed again by the public API: a quote inside it would end the value there.
    if (text.find('"') != std::string::npos)
        throw std::invalid_argument("filter");
    return fmt::format("\"{}\"", text);
}

std::vector<std::string> unchanged(const filter_parsers::FilterValue& value)
{
    return {valueText(value)};
}

// One category can stand for several of the public API's types, so DETECTION_CATEGORY_ANTIVIRUS
// gives "2" and "3". A name that is not in the table, or a value that is no text, gives "0", the
// same as the unspecified category, and is not an error.
std::vector<std::string> categoryTypes(const filter_parsers::FilterValue& value)
{
    struct Category
    {
        std::string_view name;
        std::vector<std::string> types;
    };
    // This is the opposite direction of detectionCategoryOfType, which sets the category of the
    // groups sent back. The two have to agree, or a search by category would return groups that
    // show another one.
    static const std::vector<Category> categories{
        {"DETECTION_CATEGORY_UNSPECIFIED", {"0"}},        {"DETECTION_CATEGORY_EDR_RULE", {"1"}},
        {"DETECTION_CATEGORY_FIREWALL_RULE", {"5", "7"}}, {"DETECTION_CATEGORY_ANTIVIRUS", {"2", "3"}},
        {"DETECTION_CATEGORY_HIPS", {"6", "4", "8"}},
    };
    if (const std::string* name = std::get_if<std::string>(&value))
        for (const Category& category : categories)
            if (category.name == *name)
                return category.types;
    return {"0"};
}

// The public API filters processes by number, so the id is taken out of the UUID with the same
// decoding as for a group's UUID. A value that is no text, or that carries no id, is reported as a
// wrong "uuid".
std::vector<std::string> processId(const filter_parsers::FilterValue& value)
{
    const std::string* text = std::get_if<std::string>(&value);
    const std::optional<std::int64_t> id = text ? detectionGroupIdOf(*text) : std::nullopt;
    if (!id)
        throw std::invalid_argument("uuid");
    return {fmt::format("{}", *id)};
}

// Takes whole seconds only, within the signed 32-bit range, so 2147483647 is accepted and
// 2147483648 is refused. The limits are checked before the conversion to a time point.
std::vector<std::string> occurTime(const filter_parsers::FilterValue& value)
{
    const std::int64_t* seconds = std::get_if<std::int64_t>(&value);
    if (!seconds || *seconds < std::numeric_limits<std::int32_t>::min() ||
        *seconds > std::numeric_limits<std::int32_t>::max())
        throw std::invalid_argument("occur_time");
    return {utcText(*seconds)};
}

// Upper-case keys: the whole filter is upper-cased before it is parsed.
const std::vector<SearchField>& searchFields()
{
    // DISPLAY_NAME and CIRCUMSTANCES both search "description", because detectionGroupFromJson
    // fills both response fields from that one member. Fields that need no conversion use
    // unchanged; the others have a function of their own.
    static const std::vector<SearchField> fields{
        {"USERNAME", "userRealName", &unchanged},      {"SEVERITY_SCORE", "severityScore", &unchanged},
        {"DISPLAY_NAME", "description", &unchanged},   {"CATEGORY", "type", &categoryTypes},
        {"OBJECT_NAME", "moduleName", &unchanged},     {"OBJECT_HASH_SHA1", "moduleSha1", &unchanged},
        {"CIRCUMSTANCES", "description", &unchanged},  {"RESOLVED", "RESOLVED", &unchanged},
        {"PROCESS.UUID", "processId", &processId},     {"DEVICE.DISPLAY_NAME", "computerName", &unchanged},
        {"DEVICE.UUID", "computerUuid", &unchanged},   {"RESOLVED_COUNT", "resolvedOccurrences", &unchanged},
        {"GROUP_SIZE", "occurrenceCount", &unchanged}, {"OCCUR_TIME.SECONDS", "triggerTime", &occurTime},
    };
    return fields;
}

std::span<const std::string_view> searchFieldNames()
{
    // Derived from the table, so a field added there is known to the parser as well. Built once
    // and kept in a static, because the span returned refers to this vector.
    static const std::vector<std::string_view> names = [] {
        std::vector<std::string_view> result;
        for (const SearchField& field : searchFields())
            result.push_back(field.key);
        return result;
    }();
    return names;
}

// The tree written out, without recursion: the parser bounds the nesting, but the walk need not rely on it.
std::string writeFilter(const filter_parsers::Filter& root)
{
    // A unit of work still to be written: a tree node, or finished text when node is null.
    struct Step
    {
        const filter_parsers::Filter* node;
        std::string text;
    };
    std::string out;
    std::vector<Step> pending{{&root, {}}};
    while (!pending.empty())
    {
        // Taken out and popped before anything is pushed, since push_back may reallocate the
        // vector and would leave a reference to its last element dangling.
        Step step = std::move(pending.back());
        pending.pop_back();
        if (!step.node)
        {
            out += step.text;
            continue;
        }
        if (const auto* comparison = dynamic_cast<const filter_parsers::BasicFilter*>(step.node))
        {
            // The parser is given the same names, but the result is checked before it is
            // dereferenced, so a column it lets through without an entry in the table is still
            // answered as a syntax error.
            const auto field = std::find_if(searchFields().begin(), searchFields().end(),
                                            [&](const SearchField& f) { return f.key == comparison->column(); });
            if (field == searchFields().end())
                throw filter_parsers::FilterSyntaxError("unknown field", comparison->column());
            std::string written;
            for (const std::string& value : field->values(comparison->value()))
                written += fmt::format("{}({} {} {})", written.empty() ? "" : " or ", field->publicField,
                                       comparison->op(), value);
            out += written;
            continue;
        }
        // A node that is neither kind of filter makes this cast throw std::bad_cast, which the
        // search handler reports as an internal error and not as a mistake in the filter.
        const auto& combined = dynamic_cast<const filter_parsers::ComplexFilter&>(*step.node);
        // Pushed in reverse: the opening first, then each child with its joining word, then the closing.
        pending.push_back({nullptr, ")"});
        const auto& children = combined.children();
        // The stack gives back the last entry first. With children A and B and the joining word W
        // the entries go in as ")", B, " W ", A, "(" and come out as "(", A, " W ", B, ")". The
        // test for i > 0 keeps a joining word from appearing before the first child.
        for (std::size_t i = children.size(); i-- > 0;)
        {
            pending.push_back({children[i].get(), {}});
            if (i > 0)
                pending.push_back({nullptr, fmt::format(" {} ", combined.keyword())});
        }
        pending.push_back({nullptr, "("});
    }
    return out;
}

}  // namespace

std::string translateDetectionGroupFilter(std::string_view filter)
{
    if (filter.empty())
        return {};
    // Folding makes field and category names match in whatever case the caller writes them. Quoted
    // values are folded along with them, so the parser sees "edr" as "EDR". Only the letters a to
    // z change, independent of the locale; the bytes of other UTF-8 characters stay as they are.
    std::string upper(filter);
    for (char& c : upper)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    const std::unique_ptr<filter_parsers::Filter> tree = filter_parsers::parseGenericFilter(upper, searchFieldNames());
    return writeFilter(*tree);
}

// Undoes the idToUuid step of detectionGroupFromJson. The handlers depend on this round trip, both
// for UUIDs that callers send back and for the position in a page token.
std::optional<std::int64_t> detectionGroupIdOf(const std::string& uuid)
{
    const std::optional<boost::uuids::uuid> parsed = utils::tryParseUuid(uuid, false);
    if (!parsed)
        return std::nullopt;
    return uuidToId(*parsed);
}

// Members read with JsonObject::get are required and throw when missing: id, occurrences,
// triggerTime and actionsTaken. Those read through presentMember or optionalString leave their
// field unset or empty. One bad entity therefore fails the whole reply of a list or search, not
// just its own group.
v2::DetectionGroup detectionGroupFromJson(const utils::JsonValuePtr& entity, da::IAlarmLookupsData& alarms)
{
    const utils::JsonObject& object = entity->asObject();
    v2::DetectionGroup group;
    group.set_uuid(
        utils::toUuidString(idToUuid(utils::JsonObject::get(entity, "id")->asInt(), NumericIdKind::Detection)));
    if (const utils::JsonValue* count = presentMember(object, "occurrenceCount"))
        group.set_group_size(static_cast<std::uint32_t>(count->asInt()));
    if (const utils::JsonValue* resolved = presentMember(object, "resolvedOccurrences"))
        group.set_resolved_count(static_cast<std::uint32_t>(resolved->asInt()));
    optionalString(object, "description", group.mutable_circumstances());
    optionalString(object, "description", group.mutable_display_name());
    optionalString(object, "ruleUuid", group.mutable_edr_rule_uuid());
    optionalString(object, "note", group.mutable_note());
    optionalString(object, "moduleSha1", group.mutable_object_hash_sha1());
    optionalString(object, "moduleName", group.mutable_object_name());
    // The member may arrive as a number or as a boolean. A number counts as resolved when it is
    // not 0; a kind that is neither goes to asBool and throws.
    if (const utils::JsonValue* resolved = presentMember(object, "resolved"))
        group.set_resolved(resolved->kind() == utils::JsonValue::Int ? resolved->asInt() != 0 : resolved->asBool());
    optionalString(object, "userRealName", group.mutable_user_name());
    v2::Device* device = group.mutable_device();
    optionalString(object, "computerUuid", device->mutable_uuid());
    optionalString(object, "computerName", device->mutable_display_name());
    v2::Process* process = group.mutable_process();
    optionalString(object, "processUuid", process->mutable_uuid());
    optionalString(object, "processCommandLine", process->mutable_command_line());
    v2::TriggeringEvent* event = group.mutable_triggering_event();
    if (const utils::JsonValue* type = presentMember(object, "triggerEvent"))
        event->set_type(static_cast<v2::TriggeringEventType>(type->asInt()));
    if (const utils::JsonValue* details = presentMember(object, "triggerEventDetails"))
    {
        // The data field can hold only a JSON object. Details of another kind, such as a list or
        // plain text, leave an empty but present struct, while missing details leave the field
        // unset.
        google::protobuf::Value value = jsonToProtoValue(*details);
        if (value.has_struct_value())
            *event->mutable_data() = std::move(*value.mutable_struct_value());
        else
            event->mutable_data();
    }
    // All ids go to the database in one lookup per group instead of one per occurrence.
    const std::vector<std::int32_t> ids = occurrenceIds(utils::JsonObject::get(entity, "occurrences")->asString());
    const std::vector<boost::uuids::uuid> uuids = alarms.getAlarmUuidsByIds(ids);
    for (const boost::uuids::uuid& uuid : uuids)
        group.add_detection_occurence_uuids(utils::toUuidString(uuid));
    if (const utils::JsonValue* type = presentMember(object, "type"))
        group.set_category(detectionCategoryOfType(static_cast<std::int32_t>(type->asInt())));
    // A text that does not parse as a time leaves occur_time unset and the group is still
    // returned; only a missing member is an error.
    if (const std::optional<google::protobuf::Timestamp> time =
            parseIsoTimestamp(utils::JsonObject::get(entity, "triggerTime")->asString()))
        *group.mutable_occur_time() = *time;
    if (const utils::JsonValue* score = presentMember(object, "severityScore"))
    {
        // Score and level come from the same number, so they cannot contradict each other. Without
        // a score both stay at their defaults.
        group.set_severity_score(static_cast<std::uint32_t>(score->asInt()));
        group.set_severity_level(static_cast<korvan::quillet::well_known_types::v1::SeverityLevel>(
            severityLevelFromScore(static_cast<std::int32_t>(score->asInt()))));
    }
    addDetectionResponses(static_cast<std::int32_t>(utils::JsonObject::get(entity, "actionsTaken")->asInt()),
                          group.mutable_responses());
    return group;
}

grpc::Status DetectionGroupsServiceImpl::GetDetectionGroup(grpc::ServerContext* context,
                                                           const v2::GetDetectionGroupRequest* request,
                                                           v2::GetDetectionGroupResponse* response)
{
    try
    {
        const AuthenticationOutcome caller = authenticate(*context, PublicApiOperation::GetDetections, false);
        if (!caller.caller)
            return toGrpcStatus(caller.status);
        const std::optional<std::int64_t> id = detectionGroupIdOf(request->detection_group_uuid());
        if (!id)
            return invalidArgument("uuid");
        // Only the number decoded from the UUID is put into the filter, never the text the caller
        // sent.
        const BridgeReply reply = m_publicApi.call(
            detectionsRequest(fmt::format("?$select=*&$filter=id eq {}", static_cast<std::int32_t>(*id))),
            *caller.caller);
        if (!reply.refusal && reply.status == 200)
        {
            const std::vector<utils::JsonValuePtr> entities = entitiesOf(reply);
            // Status 200 only says that the list was read. Whether the group exists shows in the
            // number of entities, so a list without exactly one becomes NotFound.
            if (entities.size() != 1)
                return toGrpcStatus({connect_code::NotFound, kGroupNotFound});
            // The data areas are taken only once there is an entity to convert, so refused and
            // failed calls do without them.
            const auto [alarms, lookups] = m_data();
            *response->mutable_detection_group() = detectionGroupFromJson(entities.front(), *lookups);
        }
        return toGrpcStatus(statusOfReply(reply));
    }
    catch (const std::exception& e)
    {
        return toGrpcStatus(internalError(e, "GRPC Get Detection Group internal error", *response));
    }
}

grpc::Status DetectionGroupsServiceImpl::ListDetectionGroups(grpc::ServerContext* context,
                                                             const v2::ListDetectionGroupsRequest* request,
                                                             v2::ListDetectionGroupsResponse* response)
{
    try
    {
        // Covers authentication as well as the page size and token. The id in start.lastId is
        // where the previous page ended.
        const ListStart start =
            startList(*context, PublicApiOperation::GetDetections, request->page_size(), request->page_token());
        if (!start.caller)
            return toGrpcStatus(start.status);
        // Needed before the request is sent, because the device check below reads the alarm
        // records; the lookups serve the conversion afterwards.
        const auto [alarms, lookups] = m_data();
        // The set orders the clauses by their text, so the same request always gives the same
        // filter: computerUuid, id, triggerTime ge, triggerTime lt. The id clause is always there,
        // so the set is never empty and the ")" added after the loop always closes an opened one.
        std::set<std::string> clauses{fmt::format("id gt {}", static_cast<std::int32_t>(start.lastId))};
        if (!request->device_uuid().empty())
        {
            const std::optional<boost::uuids::uuid> device = utils::tryParseUuid(request->device_uuid(), false);
            if (!device)
                return invalidArgument("device_uuid");
            // Checked here because the caller names the device directly. A computer that fails the
            // check is answered as an unknown device, before the public API is called.
            if (!isReadableComputer(*start.caller, alarms->getMachineByUuid(*device)))
                return toGrpcStatus(unknownDevice());
            // The canonical text: the filter carries no text of the caller's own.
            clauses.insert(fmt::format("computerUuid eq \"{}\"", utils::toUuidString(*device)));
        }
        // The span includes its start and excludes its end, so adjoining spans share no group.
        // Zero seconds means no bound, whether the field is unset or names the epoch itself;
        // fractions of a second are not used.
        if (request->end_time().seconds() != 0)
            clauses.insert(fmt::format("triggerTime lt {}", utcText(request->end_time().seconds())));
        if (request->start_time().seconds() != 0)
            clauses.insert(fmt::format("triggerTime ge {}", utcText(request->start_time().seconds())));
        // Two clauses become "(id gt 120) AND (triggerTime ge ...)": the first opens a bracket,
        // and each later one closes the previous bracket before opening its own.
        std::string filter;
        for (const std::string& clause : clauses)
            filter += (filter.empty() ? "(" : ") AND (") + clause;
        filter += ")";
        // Ascending order by id and the "id gt" clause belong together. With 120 as the last id
        // seen, the next page starts at the first id above it, and groups added in the meantime do
        // not shift the position.
        const BridgeReply reply = m_publicApi.call(
            detectionsRequest(fmt::format("?$select=*&$orderBy=id asc&$filter={}&$top={}", filter, start.pageSize)),
            *start.caller);
        if (!reply.refusal && reply.status == 200)
        {
            for (const utils::JsonValuePtr& entity : entitiesOf(reply))
                *response->add_detection_groups() = detectionGroupFromJson(entity, *lookups);
            // A full page may have a successor, a shorter one is the last. With 100 groups and
            // pages of 50 the second page still gets a token, and the third comes back empty and
            // without one.
            if (static_cast<std::uint32_t>(response->detection_groups_size()) == start.pageSize)
            {
                // The last group has the highest id of the page thanks to the ascending order, and
                // its UUID gives that id back for the token.
                const std::string& last = response->detection_groups(response->detection_groups_size() - 1).uuid();
                if (const std::optional<std::int64_t> id = detectionGroupIdOf(last))
                    response->set_next_page_token(makePageToken(start.pageSize, *id));
            }
        }
        return toGrpcStatus(statusOfReply(reply));
    }
    catch (const std::exception& e)
    {
        return toGrpcStatus(internalError(e, "GRPC List Detection Groups internal error", *response));
    }
}

// Resolving uses the update operation and sends a PATCH for a single detection. The response
// message has no content to fill, so the status is the whole answer.
grpc::Status DetectionGroupsServiceImpl::ResolveDetectionGroup(grpc::ServerContext* context,
                                                               const v2::ResolveDetectionGroupRequest* request,
                                                               v2::ResolveDetectionGroupResponse*)
{
    try
    {
        const AuthenticationOutcome caller = authenticate(*context, PublicApiOperation::UpdateDetection, true);
        if (!caller.caller)
            return toGrpcStatus(caller.status);
        const std::optional<std::int64_t> id = detectionGroupIdOf(request->detection_group_uuid());
        if (!id)
            return invalidArgument("uuid");
        // The same number goes into the path and the ALARM argument, so both name the same
        // detection.
        const std::string alarm = fmt::format("{}", static_cast<std::int32_t>(*id));
        BridgeRequest resolve;
        resolve.operation = PublicApiOperation::UpdateDetection;
        resolve.method = "PATCH";
        resolve.target = "/API/V1/DETECTIONS/" + alarm;
        resolve.arguments = {{"ALARM", alarm}};
        resolve.body = R"({"resolved": 1})";
        // Tells the bridge to record the change in the action history as an alarm being resolved.
        resolve.audit = BridgeAudit{ah::DatabaseObjectType::Alarm, ah::ActionHistoryOperation::Resolved};
        return toGrpcStatus(statusOfReply(m_publicApi.call(resolve, *caller.caller)));
    }
    catch (const std::exception& e)
    {
        return toGrpcStatus(internalError(e, "GRPC Resolve Detection Group internal error"));
    }
}

grpc::Status DetectionGroupsServiceImpl::SearchDetectionGroups(grpc::ServerContext* context,
                                                               const v2::SearchDetectionGroupsRequest* request,
                                                               v2::SearchDetectionGroupsResponse* response)
{
    try
    {
        const AuthenticationOutcome caller = authenticate(*context, PublicApiOperation::GetDetections, false);
        if (!caller.caller)
            return toGrpcStatus(caller.status);
        std::string filter;
        // A mistake in the filter is the caller's, so both exceptions are turned into
        // InvalidArgument here. Left to the outer handler they would be reported as an internal
        // error.
        try
        {
            filter = translateDetectionGroupFilter(request->filter());
        }
        catch (const filter_parsers::FilterSyntaxError& e)
        {
            return toGrpcStatus({connect_code::InvalidArgument, e.what()});
        }
        catch (const std::invalid_argument& e)
        {
            return invalidArgument(e.what());
        }
        // At most the batch limit: a search never makes the server read and hold every detection.
        const BridgeReply reply = m_publicApi.call(
            detectionsRequest(fmt::format("?$select=*&$filter={}&$top={}", filter, maximumBatchSize())),
            *caller.caller);
        // There is no page token for a search: matches beyond the batch limit are left out, and
        // the caller has to narrow the filter to see them.
        if (!reply.refusal && reply.status == 200)
        {
            const auto [alarms, lookups] = m_data();
            for (const utils::JsonValuePtr& entity : entitiesOf(reply))
                *response->add_detection_groups() = detectionGroupFromJson(entity, *lookups);
        }
        return toGrpcStatus(statusOfReply(reply));
    }
    catch (const std::exception& e)
    {
        return toGrpcStatus(internalError(e, "GRPC Search Detection Groups internal error", *response));
    }
}

}  // namespace vq::server::connect_integration::internal
