#pragma once

#include <concepts>
#include <cstdint>
#include <memory>
#include <memory_resource>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "events/stored/ModuleMetadataFlags.h"

class IReporting;
namespace dbc
{
class ISqlStatementsHandler;
}  // namespace dbc

namespace utils
{
class ConfigurationManager;
class ITimeSource;
}  // namespace utils

namespace dbc
{
class Connection;
}

namespace groups
{
class INode;
}

namespace events
{
class ConstVisitor;
class IEventsConsumer;
struct EventText;
struct AdditionalHashes;
}  // namespace events

namespace sql_common
{
class TempTableHandler;
}

namespace da
{

class EventFilterSet;
class IEventReadingStages;
class IAlarmDetailsData;
class IConfigurationData;
class IProcessesData;
class ITelemetryData;
struct Alarm;
struct DetectionTelemetryInfo;
struct EventSummary;

// The event-reading operations of the data access: each creates a stored-event reader on the calling
// thread's connection for one read or count and destroys it afterwards. They live here rather than in
// the data-access façade because the reader rebuilds event objects, which the database layer below the
// event model cannot include. The stages (additional data, processes, module metadata, delivery, with
// the module information cache they refresh) come from the caller. The operations that leave a temporary
// table filled for the caller live here too, since the table's handle belongs to this layer.
class StoredEventsAccess
{
public:
    // configuration may be null: defaults. `time` times the reads for the performance log.
    StoredEventsAccess(IReporting& reporting, dbc::Connection& connection, const dbc::ISqlStatementsHandler& statements,
                       const utils::ConfigurationManager* configuration, IEventReadingStages& stages,
                       const utils::ITimeSource& time);

    // upstream: the memory the reader's arena takes from; null for the process's default resource.
    bool readEvents(events::IEventsConsumer& consumer, std::uint64_t* count, const EventFilterSet& filters,
                    std::string_view queryHint, ModuleMetadataFlags flags,
                    std::pmr::memory_resource* upstream = nullptr);
    // Module metadata and metadata events (flags 3), the default memory resource.
    bool readEventsWithDefaults(events::IEventsConsumer& consumer, std::uint64_t* count, const EventFilterSet& filters,
                                std::string_view queryHint);
    bool getEventsCount(std::uint64_t& count, const EventFilterSet& filters, std::string_view queryHint);

    // The matching events rendered as the console shows them, appended in the order read; count as for
    // readEvents.
    bool getEventsTexts(std::vector<events::EventText>& output, std::uint64_t* count, const EventFilterSet& filters,
                        std::string_view queryHint);
    // The stored event with the id as the console shows it beside a detection; an event that is no longer
    // stored gives an empty one (id 0) and true. False when the read fails.
    bool readEventSummary(std::int64_t eventId, EventSummary& event);
    // The alarm as data.getAlarm reads it, its event rendered as text (see readEventSummary). False when
    // either step fails; what the first step read stays in the record.
    bool getAlarmWithEvents(IAlarmDetailsData& data, Alarm* alarm, std::int32_t alarmId);
    // The ids of the events of the process and its descendants on the computer, in the connection's
    // table "tmp_process_tree" (column eventId), kept while the handle lives. Null when the database
    // refuses; the error is reported.
    std::unique_ptr<sql_common::TempTableHandler> getEventsFromProcessTreeAsTempTable(std::int32_t groupId,
                                                                                      std::int64_t processId);
    // The connection's table "machinesFilter" (groupId INT PRIMARY KEY) holding the ids of the nodes
    // themselves (not their subgroups), each once, kept while the handle lives. Database errors reach the
    // caller.
    std::unique_ptr<sql_common::TempTableHandler>
    createMachinesFilterTempTable(const std::vector<std::shared_ptr<groups::INode>>& groups);
    // For the detections telemetry: the events whose ids the caller put into tableName.columnName, each
    // as its description texts (a JSON array of strings) and operation code, and the additional module
    // hashes of the kinds that have them. Both maps are filled only when the read succeeds.
    bool collectDetectionsTelmetryEventsInfo(const std::string& tableName, const std::string& columnName,
                                             std::unordered_map<std::int64_t, std::pair<std::string, int>>* eventsInfo,
                                             std::unordered_map<std::int64_t, events::AdditionalHashes>* hashes);
    // The detections telemetry: the database's sample (telemetry.getDetectionsTelemetrySample) completed with
    // each detection's event (its texts, operation label from the columns' filters and further module hashes)
    // and the process chain (from processes), appended to sample. A detection whose event or process is no
    // longer stored keeps empty texts or an empty chain. False when the sample or its events cannot be read.
    bool getDetectionsTelemetry(ITelemetryData& telemetry, IConfigurationData& filters, IProcessesData& processes,
                                std::vector<DetectionTelemetryInfo>* sample);
    // Reading events by id.
    // The connection's temporary table tableName of the one BIGINT column columnName, holding the ids;
    // emptied when the handle ends. Names must be plain identifiers; database errors reach the caller.
    std::unique_ptr<sql_common::TempTableHandler> createEventIdsTempTable(const std::vector<std::int64_t>& ids,
                                                                          std::string_view tableName,
                                                                          std::string_view columnName);
    // The stored events of the ids, each handed to the visitor once (ids of 0 or below name no event and
    // repeats are read once), with module metadata (flags 3).
    bool readEventsByIds(std::vector<std::int64_t> ids, events::ConstVisitor& visitor);

private:
    IReporting& m_reporting;
    dbc::Connection& m_connection;
    const dbc::ISqlStatementsHandler& m_statements;
    const utils::ConfigurationManager* m_configuration;
    IEventReadingStages& m_stages;
    const utils::ITimeSource& m_time;
};

}  // namespace da
