/*
 * Reads the stored events of a computer, group or process for the console: a page of them, their
 * count, or an export between two dates. Each route first lets resolveEventsTarget check the
 * request and the caller's access, then describes the wanted events as a filter set and passes it
 * to the stored events source in a read call. Page and count share the column filters, so the
 * total fits the listed rows, while the export filters by date, process and group alone. The
 * export's reading happens in a task that can run after the route has returned.
 */
#include "web/handlers/frontend/FrontendComputerEventRoutes.h"

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <variant>
#include <vector>

#include <fmt/format.h>

#include "common/errors/ErrorCode.h"
#include "common/json/JsonObject.h"
#include "common/json/JsonParserError.h"
#include "common/json/JsonValue.h"
#include "common/reporting/IReporting.h"
#include "common/serialization/JsonSerializer.h"
#include "common/utils/DateTimeText.h"
#include "db/access/IProcessesData.h"
#include "db/access/ProcessRecords.h"
#include "db/groups/IGroupsManager.h"
#include "db/groups/INode.h"
#include "events/description/EventArgumentWriter.h"
#include "events/description/EventTextGenerator.h"
#include "events/export/SequenceStreamWriter.h"
#include "events/export/SequenceWriter.h"
#include "events/stored/DateEventFilter.h"
#include "events/stored/EventFilterSet.h"
#include "events/stored/GroupEventFilter.h"
#include "events/stored/IStoredEventsSource.h"
#include "events/stored/IdEventFilter.h"
#include "events/stored/OpcodeEventFilter.h"
#include "events/stored/PathEventFilter.h"
#include "events/stored/ProcessEventFilter.h"
#include "events/stored/ProcessNameEventFilter.h"
#include "events/stored/RangeEventFilter.h"
#include "events/stored/StoredEventsAccess.h"
#include "web/auth/Token.h"
#include "web/grid/DbResultCsvSerializer.h"
#include "web/handlers/EventFilterRequest.h"
#include "web/handlers/FrontendConsoleServices.h"
#include "web/handlers/HandlerAccessContext.h"
#include "web/handlers/HandlerCapabilityJsonGenerator.h"
#include "web/handlers/Paging.h"
#include "web/handlers/RequestJsonBody.h"
#include "web/handlers/frontend/FrontendRouteContext.h"
#include "web/http/ErrorReplies.h"
#include "web/http/HttpReply.h"
#include "web/http/HttpRequest.h"
#include "web/http/HttpRequestBodyView.h"

namespace web
{

namespace computer_events
{
namespace
{

// The computer (or group) and process an events request is about, once the caller may see it.
struct EventsTarget
{
    // Neither node nor json is null in a target that resolveEventsTarget returns, so the routes
    // use both without testing them.
    groups::INodePtr node;
    // Zero means that the request names no single process and the node alone sets the scope.
    std::int64_t processId = 0;
    utils::JsonValuePtr json;
};

// The console's column filters that every events read honours.
void addColumnFilters(da::EventFilterSet& filters, const utils::JsonValuePtr& json)
{
    // A filter is added only when the body holds one; a missing filter leaves the events
    // unrestricted in that column.
    if (const std::optional<LikeFilter> name = readProcessNameFilter(json))
        filters.add(std::make_shared<da::ProcessNameEventFilter>(name->pattern, name->like));
    if (const std::optional<LikeFilter> path = readPathFilter(json))
        filters.add(std::make_shared<da::PathEventFilter>(path->pattern, path->like));
    // An empty list of types is treated like a missing one and adds no filter.
    if (const std::optional<OperationTypes> types = readOperationTypes(json); types && !types->types.empty())
        filters.add(std::make_shared<da::OpcodeEventFilter>(types->types, types->equal));
    addTimestampFilter(filters, json);
}

// The member of an object that must be there; its absence is malformed (JsonParserError).
utils::JsonValuePtr requiredMember(const utils::JsonValuePtr& object, std::string_view name)
{
    const utils::JsonValuePtr member = object->asObject().find(name);
    if (!member)
        throw utils::JsonParserError(0, fmt::format("The requested field can not be found: {}", name));
    return member;
}

// A page near the end of a long list is read backwards from the end, so that the database skips fewer
// rows: the console's last count tells where the end is.
struct PageRead
{
    // Counts the rows to skip from the start of the list, or from its end when descending is set.
    std::uint64_t offset = 0;
    std::uint64_t count = 0;
    bool descending = false;
};

// Example with a total of 100 and pages of 20: offset 40 lies in the first half and is read
// forwards as it is. Offset 70 is 30 rows from the end, so the read goes backwards, skips 10 rows
// and takes 20, which are the same rows 70 to 89.
PageRead pageRead(const Paging& paging, const utils::JsonValuePtr& json)
{
    // Negative values are raised to 0 before the cast, because a converted -1 would become the
    // largest unsigned number.
    PageRead page{static_cast<std::uint64_t>(std::max<std::int64_t>(paging.offset, 0)),
                  static_cast<std::uint64_t>(std::max<std::int64_t>(paging.count, 0)), false};
    const utils::JsonValuePtr member = json->asObject().find("totalCount");
    // Without the console's total the end of the list is unknown, so the page is read forwards.
    if (!member)
        return page;
    const std::int64_t total = member->asInt();
    // Reading backwards pays only past the middle: with a total of 100, offset 50 still goes
    // forwards and 51 backwards. Turning away offsets at or beyond the total also keeps the
    // subtraction below positive.
    if (total <= 0 || paging.offset <= total / 2 || paging.offset >= total)
        return page;
    const auto toEnd = static_cast<std::uint64_t>(total - paging.offset);
    page.descending = true;
    // Enough rows remain for a full page, so those that come after it are skipped from the end.
    if (toEnd >= page.count)
        page.offset = toEnd - page.count;
    else
    {
        // The last page is shorter than asked for. With a total of 100, offset 90 and count 20,
        // only 10 rows remain, so count becomes 10 and nothing is skipped; a count of 20 would
        // also return rows of the page before.
        page.count = toEnd;
        page.offset = 0;
    }
    return page;
}

// Writes one complete object. Inside an array the caller must call nextElement first, as the
// events route does.
void writeEventText(utils::JsonSerializer& out, const events::EventText& event)
{
    out.beginObject();
    out.writeName("id");
    out.writeNumber(event.eventId);
    out.writeName("timestamp");
    out.writeDateTime(event.time);
    out.writeName("processId");
    out.writeNumber(event.processId);
    out.writeName("systemProcessId");
    out.writeNumber(event.pid);
    out.writeName("processName");
    out.writeString(event.processName);
    out.writeName("process");
    out.writeString(event.label);
    out.writeName("operation");
    out.writeNumber(event.operationCode);
    out.writeName("arguments");
    // The array is written even for an event without arguments, so the member is there for each
    // event.
    out.beginArray();
    for (const events::EventArgument& argument : event.arguments)
    {
        out.nextElement();
        events::writeEventArgument(out, argument);
    }
    out.endArray();
    out.endObject();
}

// An ISO time text of a body member; a member that is not a string is malformed (JsonParserError).
std::optional<std::tm> readIsoTime(const utils::JsonValuePtr& value)
{
    // Zeroed first, so that no field is left uninitialised.
    std::tm time{};
    // A string that is no valid time gives no value, and the callers turn that into a 400 with
    // their own log message.
    if (!utils::parseDateTime(value->asString(), time, true))
        return std::nullopt;
    return time;
}

// The computer and process of an events request, or the reply that ends it: 503 without the stored events,
// 400 for no body or captures that are no numbers, 403 for a node the caller may not see (or none at all).
// A computer of 0 with a process is the process's own computer.
std::variant<EventsTarget, HttpReply> resolveEventsTarget(const events::IStoredEventsSource* storedEvents,
                                                          const HttpRequest& request, HttpRequestBodyView body,
                                                          const FrontendRouteContext& context,
                                                          const FrontendComputerEventRoutes::Data& data,
                                                          const jwt::Token& token)
{
    // Checked before anything else, so code that runs after a target was returned can use the
    // source without testing it again.
    if (!storedEvents)
        return replyForErrorCode(utils::ErrorCode::Unavailable);
    IReporting& reporting = context.reporting();
    const HandlerAccessContext& access = context.access();
    EventsTarget target;
    target.json = parseJsonBody(body);
    // A request without a body is answered here, since the routes read paging and filters from the
    // document and need it to exist.
    if (!target.json)
    {
        reporting.info("Cannot get events. Empty request was received");
        return replyForErrorCode(utils::ErrorCode::InvalidInput);
    }
    std::int32_t computerId = 0;
    // Digits too many for the ids are the client's mistake, not the server's.
    if (!request.getUriArgument(computerId, "MACHINE") || !request.getUriArgumentInt64(target.processId, "PROCESS"))
        return replyForErrorCode(utils::ErrorCode::InvalidInput);
    // A computer id in the request takes precedence; the process's record is read only when that
    // id is 0. If there is no such record, the id stays 0 and the node check below decides.
    if (target.processId != 0 && computerId == 0)
    {
        if (const std::optional<da::Process> process =
                data.createData<da::IProcessesData>(token)->getProcessBasics(target.processId))
            computerId = process->computerId;
    }
    target.node = access.groups.findById(computerId);
    // The node is tested before the access check uses it. An unknown node and a forbidden one get
    // the same reply, so the caller cannot tell them apart.
    if (!target.node || !access.checkerFor(token.getUserUuid()).canAccessObject(target.node))
        return replyForErrorCode(utils::ErrorCode::Forbidden);
    return target;
}

}  // namespace
}  // namespace computer_events

FrontendComputerEventRoutes::FrontendComputerEventRoutes(const FrontendRouteContext& context, Data data,
                                                         Collaborators collaborators)
    : m_context(context), m_data(std::move(data)), m_collaborators(std::move(collaborators))
{
}

// Lists one page of events as {"entities": [...]}. The page is chosen by the range filter inside
// the filter set, so the source returns only the rows to be written.
HttpReply FrontendComputerEventRoutes::events(const HttpRequest& request, HttpRequestBodyView body,
                                              const jwt::Token& token)
{
    const auto timing = m_context.startTiming("events");
    std::variant<computer_events::EventsTarget, HttpReply> resolved =
        computer_events::resolveEventsTarget(m_collaborators.storedEvents, request, body, m_context, m_data, token);
    // get_if gives null when a target was resolved. Otherwise the reply ends the route and is
    // moved out of the local variant.
    if (HttpReply* reply = std::get_if<HttpReply>(&resolved))
        return std::move(*reply);
    const computer_events::EventsTarget& target = std::get<computer_events::EventsTarget>(resolved);

    // The paging of the request is converted first, because a page in the second half of the list
    // may have to be read from its end.
    const computer_events::PageRead page = computer_events::pageRead(getPaging(request, target.json), target.json);
    da::EventFilterSet filters;
    filters.add(std::make_shared<da::RangeEventFilter>(page.offset, page.count, page.descending ? 1 : 0));
    filters.add(std::make_shared<da::ProcessEventFilter>(target.processId, readIncludeSubprocesses(target.json)));
    filters.add(std::make_shared<da::GroupEventFilter>(target.node));
    computer_events::addColumnFilters(filters, target.json);

    std::vector<events::EventText> texts;
    // The lambda fills texts through a reference and passes on whether the read succeeded.
    const bool read = m_collaborators.storedEvents->read(
        [&](da::StoredEventsAccess& events) { return events.getEventsTexts(texts, nullptr, filters, {}); });
    // A failed read gives 500, and events gathered so far are dropped rather than sent as if they
    // were the whole page.
    if (!read)
        return replyForErrorCode(utils::ErrorCode::Internal);

    utils::JsonSerializer reply(false, "");
    reply.beginObject();
    // A page without events still gives an empty array with status 200.
    reply.writeName("entities");
    reply.beginArray();
    for (const events::EventText& event : texts)
    {
        reply.nextElement();
        computer_events::writeEventText(reply, event);
    }
    reply.endArray();
    reply.endObject();
    return HttpReply::jsonReply(200, reply.takeText());
}

// Counts the events of the same target with the same column filters as the events route, but
// without a range, so the number covers all pages. The body may add two upper bounds, "date" and
// "eventTo".
HttpReply FrontendComputerEventRoutes::eventsCount(const HttpRequest& request, HttpRequestBodyView body,
                                                   const jwt::Token& token)
{
    const auto timing = m_context.startTiming("eventsCount");
    std::variant<computer_events::EventsTarget, HttpReply> resolved =
        computer_events::resolveEventsTarget(m_collaborators.storedEvents, request, body, m_context, m_data, token);
    if (HttpReply* reply = std::get_if<HttpReply>(&resolved))
        return std::move(*reply);
    const computer_events::EventsTarget& target = std::get<computer_events::EventsTarget>(resolved);
    // Refers into the document held by target, which lives until the route returns.
    const utils::JsonObject& members = target.json->asObject();

    da::EventFilterSet filters;
    filters.add(std::make_shared<da::GroupEventFilter>(target.node));
    // Added only for a named process; otherwise the group filter alone sets the scope.
    if (target.processId != 0)
        filters.add(std::make_shared<da::ProcessEventFilter>(target.processId, readIncludeSubprocesses(target.json)));
    // The member is optional, but one that cannot be read as a time ends the request instead of
    // being ignored, since the count would then cover more than was asked for.
    if (const utils::JsonValuePtr date = members.find("date"))
    {
        const std::optional<std::tm> before = computer_events::readIsoTime(date);
        if (!before)
        {
            m_context.reporting().info("Cannot convert time while getting events from date");
            return replyForErrorCode(utils::ErrorCode::InvalidInput);
        }
        // The start is left open, so only the upper end of the time is limited.
        filters.add(std::make_shared<da::DateEventFilter>(std::nullopt, *before));
    }
    // Limits the count by event id: an "eventTo" of 500 gives the filter the bounds 0 and 500.
    if (const utils::JsonValuePtr eventTo = members.find("eventTo"))
        filters.add(std::make_shared<da::IdEventFilter>(0, eventTo->asInt()));
    computer_events::addColumnFilters(filters, target.json);

    std::uint64_t count = 0;
    const bool read = m_collaborators.storedEvents->read(
        [&](da::StoredEventsAccess& events) { return events.getEventsCount(count, filters, {}); });
    if (!read)
        return replyForErrorCode(utils::ErrorCode::Internal);

    utils::JsonSerializer reply(false, "");
    reply.beginObject();
    reply.writeName("totalCount");
    reply.writeNumber(count);
    reply.endObject();
    return HttpReply::jsonReply(200, reply.takeText());
}

// Works in two parts: the checks and filters run during the request, so their errors still become
// ordinary replies, while opening the file and reading the events are left to the task given to
// makeReply.
HttpReply FrontendComputerEventRoutes::dailyEvents(const HttpRequest& request, HttpRequestBodyView body,
                                                   const jwt::Token& token)
{
    const auto timing = m_context.startTiming("dailyEvents");
    std::variant<computer_events::EventsTarget, HttpReply> resolved =
        computer_events::resolveEventsTarget(m_collaborators.storedEvents, request, body, m_context, m_data, token);
    if (HttpReply* reply = std::get_if<HttpReply>(&resolved))
        return std::move(*reply);
    const computer_events::EventsTarget& target = std::get<computer_events::EventsTarget>(resolved);

    // All three members must be present: requiredMember throws for a missing one, while a text
    // that is no valid time leads to the 400 below.
    const utils::JsonValuePtr dates = computer_events::requiredMember(target.json, "date");
    const std::optional<std::tm> from = computer_events::readIsoTime(computer_events::requiredMember(dates, "from"));
    const std::optional<std::tm> to = computer_events::readIsoTime(computer_events::requiredMember(dates, "to"));
    if (!from || !to)
    {
        m_context.reporting().error("Cannot get events. Wrong dates format: they should be ISO dates");
        return replyForErrorCode(utils::ErrorCode::InvalidInput);
    }

    // Shared with the export's task, which outlives the request; the export holds every matching event.
    auto filters = std::make_shared<da::EventFilterSet>();
    filters->add(std::make_shared<da::DateEventFilter>(*from, *to));
    filters->add(std::make_shared<da::ProcessEventFilter>(target.processId, readIncludeSubprocesses(target.json)));
    filters->add(std::make_shared<da::GroupEventFilter>(target.node));

    // The serializer is made from a fixed request for CSV instead of the client's body. The cast
    // to the concrete type is needed for exportFile and makeReply, and gives null for any other
    // serializer.
    const auto serializer = std::dynamic_pointer_cast<json_generator::DbResultCsvSerializer>(
        m_context.grid().makeSerializer(utils::JsonValue::parseTextShared(R"({"csv": true})", false)));
    if (!serializer)
        return replyForErrorCode(utils::ErrorCode::Internal);
    // Copied into locals so that the task captures them and not this object. The task owns neither
    // the source nor the reporting, so both must stay valid until it has finished.
    events::IStoredEventsSource* const source = m_collaborators.storedEvents;
    IReporting& reporting = m_context.reporting();
    // The task keeps the filters and the serializer (which names its file) alive after the request ends.
    return serializer->makeReply([filters, serializer, source, &reporting]() -> std::string {
        events::SequenceStreamWriter::Settings settings;
        settings.withTimestamps = true;
        settings.headerPending = true;
        events::SequenceWriter writer(reporting, settings);
        // The serializer chooses the path, so the file written here is the one its reply refers
        // to.
        const std::filesystem::path path = serializer->exportFile();
        std::error_code ignored;
        // An existing folder is no error for create_directory. A real failure is ignored at this
        // point because opening the file then fails and ends the export.
        std::filesystem::create_directory(path.parent_path(), ignored);
        // The open has logged why; the export then ends as failed, not as a download without its file.
        if (!writer.open(path, false))
            throw std::runtime_error("The events dump file cannot be created");
        // The writer is handed to the read itself, so the events go to it directly instead of
        // being collected in a vector first as in the events route.
        const bool read = source->read([&](da::StoredEventsAccess& events) {
            return events.readEventsWithDefaults(writer, nullptr, *filters, {});
        });
        if (!read)
            reporting.info("Reading events did not complete");
        // Flushed before the task returns, so that what the writer still holds is written by the
        // time the export counts as finished.
        writer.flush();
        return {};
    });
}

}  // namespace web
