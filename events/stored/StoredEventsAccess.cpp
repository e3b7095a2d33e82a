/*
 * Offers the database reads of stored events in several forms: to a consumer, as a count, as
 * texts, as a summary, and as telemetry details. The reads all end in a SqlReader made for the one
 * call, so nothing carries over between them except the shared connection. Reads of many events
 * first put the ids in a temporary table and then filter by joining it; the table's guard has to
 * stay alive until the read is over. In most methods false means that a read or its preparation
 * failed, not that no event matched.
 */
#include "events/stored/StoredEventsAccess.h"

#include <iterator>
#include <set>
#include <unordered_map>
#include <utility>
#include <vector>

#include "common/reporting/IReporting.h"
#include "common/serialization/JsonSerializer.h"
#include "db/Connection.h"
#include "db/PreparedStatement.h"
#include "db/SQLException.h"
#include "db/Statement.h"
#include "db/access/Alarm.h"
#include "db/access/DetectionTelemetryInfo.h"
#include "db/access/EventSummary.h"
#include "db/access/IAlarmDetailsData.h"
#include "db/access/IConfigurationData.h"
#include "db/access/IProcessesData.h"
#include "db/access/ITelemetryData.h"
#include "db/access/ProcessTree.h"
#include "db/groups/INode.h"
#include "db/statements/ISqlStatementsHandler.h"
#include "db/statements/SqlIdentifier.h"
#include "events/description/AdditionalHashes.h"
#include "events/description/DetectionsTelemetryEventsGenerator.h"
#include "events/description/EventTextGenerator.h"
#include "events/sql/TempTableHandler.h"
#include "events/stored/EventFilterSet.h"
#include "events/stored/IdEventFilter.h"
#include <algorithm>
#include <memory>
#include <string>

#include <fmt/format.h>

#include "events/description/EventsGeneratorWrapper.h"
#include "events/stored/IdTempTable.h"
#include "events/stored/IdsTableJoinEventFilter.h"
#include "events/stored/SqlReader.h"

namespace da
{

namespace
{

constexpr const char* kProcessTreeTable = "tmp_process_tree";
constexpr const char* kProcessTreeColumns = "eventId BIGINT";
constexpr const char* kMachinesFilterTable = "machinesFilter";
constexpr const char* kMachinesFilterColumns = "groupId INT PRIMARY KEY";

// Takes the text by rvalue and moves its strings out, so the caller must not use them afterwards.
EventSummary toEventSummary(events::EventText&& text)
{
    EventSummary summary;
    summary.id = text.eventId;
    summary.timestamp = text.time;
    summary.processId = text.processId;
    summary.systemProcessId = text.pid;
    summary.processName = std::move(text.processName);
    summary.process = std::move(text.label);
    summary.operation = text.operationCode;
    summary.arguments = std::move(text.arguments);
    return summary;
}

// What the console shows of one description item: the text, or the label of a reference.
std::string_view argumentText(const events::EventArgument& argument)
{
    if (const auto* text = std::get_if<std::string>(&argument))
        return *text;
    if (const auto* process = std::get_if<events::ProcessArgument>(&argument))
        return process->label;
    // The last alternative is fetched with std::get, which throws std::bad_variant_access if the
    // variant holds a type not handled here.
    return std::get<events::ModuleArgument>(argument).label;
}

// Writes a flat array of strings, one for each argument and in the same order; no arguments give
// an empty array. Process and module references are reduced to their labels.
std::string argumentsJson(const events::EventArguments& arguments)
{
    utils::JsonSerializer json(true);
    json.beginArray();
    for (const events::EventArgument& argument : arguments)
    {
        json.nextElement();
        json.writeString(argumentText(argument));
    }
    json.endArray();
    return json.takeText();
}

}  // namespace

// Stores references and a pointer without taking ownership, so everything passed in must outlive
// this object.
StoredEventsAccess::StoredEventsAccess(IReporting& reporting, dbc::Connection& connection,
                                       const dbc::ISqlStatementsHandler& statements,
                                       const utils::ConfigurationManager* configuration, IEventReadingStages& stages,
                                       const utils::ITimeSource& time)
    : m_reporting(reporting),
      m_connection(connection),
      m_statements(statements),
      m_configuration(configuration),
      m_stages(stages),
      m_time(time)
{
}

// The reader is local, so its memory and its position in the rows end with the call; the consumer
// must keep copies of what it needs later.
bool StoredEventsAccess::readEvents(events::IEventsConsumer& consumer, std::uint64_t* count,
                                    const EventFilterSet& filters, std::string_view queryHint,
                                    ModuleMetadataFlags flags, std::pmr::memory_resource* upstream)
{
    SqlReader reader(m_reporting, &m_connection, m_statements, m_configuration, m_stages, m_time, upstream);
    return reader.getEvents(&consumer, count, filters, queryHint, flags);
}

bool StoredEventsAccess::readEventsWithDefaults(events::IEventsConsumer& consumer, std::uint64_t* count,
                                                const EventFilterSet& filters, std::string_view queryHint)
{
    return readEvents(consumer, count, filters, queryHint, ModuleMetadataFlags_All);
}

// Uses the same filters and hint as a full read but delivers no events.
bool StoredEventsAccess::getEventsCount(std::uint64_t& count, const EventFilterSet& filters, std::string_view queryHint)
{
    SqlReader reader(m_reporting, &m_connection, m_statements, m_configuration, m_stages, m_time);
    return reader.getEventsCount(count, filters, queryHint);
}

// The generator is handed the output vector itself, so the texts arrive there while the read runs.
bool StoredEventsAccess::getEventsTexts(std::vector<events::EventText>& output, std::uint64_t* count,
                                        const EventFilterSet& filters, std::string_view queryHint)
{
    events::EventTextGenerator generator(output);
    return readEventsWithDefaults(generator, count, filters, queryHint);
}

// The id filter takes a range, and using the same id for both ends selects one event. An event
// that no longer exists gives an empty summary and true; false is kept for a failed read.
bool StoredEventsAccess::readEventSummary(std::int64_t eventId, EventSummary& event)
{
    const EventFilterSet filters{std::make_shared<IdEventFilter>(eventId, eventId)};
    std::vector<events::EventText> texts;
    if (!getEventsTexts(texts, nullptr, filters, {}))
        return false;
    event = texts.empty() ? EventSummary{} : toEventSummary(std::move(texts.front()));
    return true;
}

// Returns false for an unknown alarm, leaving *alarm untouched, and also when the event read
// fails, by which time *alarm already holds the alarm. alarm must not be null.
bool StoredEventsAccess::getAlarmWithEvents(IAlarmDetailsData& data, Alarm* alarm, std::int32_t alarmId)
{
    std::optional<Alarm> found = data.getAlarm(alarmId);
    if (!found)
        return false;
    *alarm = std::move(*found);
    // The id is passed by value, so it survives while alarm->event is overwritten. If the event is
    // gone, the whole summary, including its id, is reset.
    return readEventSummary(alarm->event.id, alarm->event);
}

// Lets the database fill the table with the event ids of a process tree, so they never travel
// through this program. The caller holds the returned guard while it uses the table, and must
// check it for null.
std::unique_ptr<sql_common::TempTableHandler>
StoredEventsAccess::getEventsFromProcessTreeAsTempTable(std::int32_t groupId, std::int64_t processId)
{
    try
    {
        auto table = sql_common::createTempTable(m_reporting, kProcessTreeColumns, m_statements, kProcessTreeTable,
                                                 m_connection, true);
        const dbc::SqlIdentifier name(table->tableName());
        // A holder that let go of the table without emptying it must not leave its ids in this one.
        m_connection.createStatement()->execute(
            m_statements.formatStatement(dbc::sqlStatement<"TRUNCATE_TABLE">(), name));
        auto prepared = m_connection.prepareStatement(
            m_statements.formatStatement(dbc::sqlStatement<"GET_EVENTS_FROM_PROCESS_TREE">(), name));
        // Parameter indexes start at 0 and follow the statement's order: group first, then
        // process.
        prepared->setInt32(0, groupId);
        prepared->setInt64(1, processId);
        prepared->executeUpdate();
        return table;
    }
    catch (const dbc::SQLException& e)
    {
        // Covers creating, emptying and filling the table alike. Unwinding has already destroyed
        // the guard here, so the caller gets either a filled table or null. Exceptions of other
        // types pass through.
        m_reporting.error("{}", e.describe(true));
        return nullptr;
    }
}

std::unique_ptr<sql_common::TempTableHandler>
StoredEventsAccess::createMachinesFilterTempTable(const std::vector<std::shared_ptr<groups::INode>>& groups)
{
    // A node named twice is written once: the id is the table's key.
    std::set<std::int64_t> unique;
    // Null nodes are ignored. The set also leaves the ids in ascending order.
    for (const auto& node : groups)
        if (node)
            unique.insert(node->getId());
    return fillIdTempTable(m_reporting, m_connection, m_statements, kMachinesFilterTable, kMachinesFilterColumns,
                           std::vector<std::int64_t>(unique.begin(), unique.end()));
}

// Reads the events whose ids stand in the given column of a table that the caller has filled and
// still holds. Either output may be null when it is not wanted, and neither is touched if the read
// fails.
bool StoredEventsAccess::collectDetectionsTelmetryEventsInfo(
    const std::string& tableName, const std::string& columnName,
    std::unordered_map<std::int64_t, std::pair<std::string, int>>* eventsInfo,
    std::unordered_map<std::int64_t, events::AdditionalHashes>* hashes)
{
    const EventFilterSet filters{std::make_shared<IdsTableJoinEventFilter>(tableName, columnName)};
    std::vector<events::EventText> texts;
    events::DetectionsTelemetryEventsGenerator generator(texts);
    if (!readEventsWithDefaults(generator, nullptr, filters, {}))
        return false;
    // The hashes replace the whole map, while eventsInfo below is merged into: its entries for
    // other ids remain and those for the same id are overwritten.
    if (hashes)
        *hashes = std::move(generator.additionalHashes());
    if (eventsInfo)
        for (const events::EventText& text : texts)
            eventsInfo->insert_or_assign(text.eventId,
                                         std::make_pair(argumentsJson(text.arguments), int{text.operationCode}));
    return true;
}

// Works on a local copy of the detections and appends it to sample only at the end, so a false
// return leaves sample unchanged. It loads the detections, reads their events through an id table,
// then adds the arguments, operation label, hashes and process tree to each one.
bool StoredEventsAccess::getDetectionsTelemetry(ITelemetryData& telemetry, IConfigurationData& filters,
                                                IProcessesData& processes, std::vector<DetectionTelemetryInfo>* sample)
{
    // The telemetry reads the operation labels of this category.
    constexpr ColumnsFiltersCategory kOperationLabels = 4;
    std::vector<DetectionTelemetryInfo> found = telemetry.getDetectionsTelemetrySample();

    std::vector<std::int64_t> ids;
    ids.reserve(found.size());
    for (const DetectionTelemetryInfo& info : found)
        ids.push_back(info.eventId);
    // Detections of several rules on one event read it once.
    std::sort(ids.begin(), ids.end());
    // std::unique removes only neighbouring duplicates, which is why the ids are sorted first: 7,
    // 3, 7 becomes 3, 7.
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    // The guard stays in scope to the end of the method, so the table is still filled when the
    // events are read through it.
    const std::unique_ptr<sql_common::TempTableHandler> table =
        createEventIdsTempTable(ids, "detections_telemetry_event_ids", "id");
    if (!table)
        return false;
    std::unordered_map<std::int64_t, std::pair<std::string, int>> eventsInfo;
    std::unordered_map<std::int64_t, events::AdditionalHashes> hashes;
    if (!collectDetectionsTelmetryEventsInfo(table->tableName(), "id", &eventsInfo, &hashes))
        return false;

    const std::unordered_map<int, std::string> labels = filters.getColumnsFilters(kOperationLabels);
    for (DetectionTelemetryInfo& info : found)
    {
        // A detection whose event was not read stays in the result, but without event details,
        // hashes or process tree.
        const auto event = eventsInfo.find(info.eventId);
        if (event == eventsInfo.end())
            continue;
        info.eventArguments = event->second.first;
        // An operation code without a label leaves eventOperation as the sample query returned it.
        if (const auto label = labels.find(event->second.second); label != labels.end())
            info.eventOperation = label->second;
        if (const auto more = hashes.find(info.eventId); more != hashes.end())
            info.additionalHashes = DetectionTelemetryHashes{more->second.firstModule, more->second.secondModule};
        // A process purged since its detection leaves the chain empty; the other detections still count.
        if (std::optional<da::ProcessTelemetryTree> tree = processes.getProcessTreeForTelemetry(info.processId))
        {
            info.ancestors = std::move(tree->ancestors);
            info.children = std::move(tree->children);
        }
    }
    // Appends after whatever sample already holds. The elements are moved, so found must not be
    // used after this.
    sample->insert(sample->end(), std::make_move_iterator(found.begin()), std::make_move_iterator(found.end()));
    return true;
}

// Makes a table with a single BIGINT column. The caller must use the same column name in the
// filter that joins it.
std::unique_ptr<sql_common::TempTableHandler>
StoredEventsAccess::createEventIdsTempTable(const std::vector<std::int64_t>& ids, std::string_view tableName,
                                            std::string_view columnName)
{
    return fillIdTempTable(m_reporting, m_connection, m_statements, tableName,
                           fmt::format("{} BIGINT", dbc::SqlIdentifier(columnName).name()), ids);
}

// Takes the ids by value because it edits the list: 5, 0, 5, -1, 2 becomes 2, 5. If nothing
// remains, it returns true without using the database. The visitor therefore gets events by
// distinct id, whatever duplicates the caller passed.
bool StoredEventsAccess::readEventsByIds(std::vector<std::int64_t> ids, events::ConstVisitor& visitor)
{
    std::erase_if(ids, [](std::int64_t id) { return id <= 0; });
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    if (ids.empty())
        return true;
    // Must outlive the read below, since the filter refers to the table by name only and does not
    // keep it filled.
    const std::unique_ptr<sql_common::TempTableHandler> table = createEventIdsTempTable(ids, "temp_events_ids", "id");
    if (!table)
        return false;
    EventFilterSet filters;
    filters.add(std::make_shared<IdsTableJoinEventFilter>(table->tableName(), "id"));
    // Adapts the visitor to the consumer interface that the reader expects.
    events::EventsGeneratorWrapper consumer(visitor);
    std::uint64_t count = 0;
    return readEventsWithDefaults(consumer, &count, filters, {});
}

}  // namespace da
