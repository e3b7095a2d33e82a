#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "db/access/ConnectionSupplier.h"
#include "db/access/DataAreaSupplier.h"
#include "events/model/ReportIncidentEvent.h"
#include "events/model/Visitor.h"
#include "eventwriter/IIncidentsWriter.h"

class IReporting;
namespace dbc
{
class ISqlStatementsHandler;
}  // namespace dbc
namespace kelvo_incidents
{
class ICloudIncidentReports;
}  // namespace kelvo_incidents
namespace da
{
class IAlarmDashboardsData;
class IAlarmDetailsData;
class IAlarmObjectsData;
class IComputersData;
class IIncidentContextData;
class IIncidentGraphData;
class IIncidentsData;
class IModuleInformationData;
class IProcessesData;
class IStoredRulesData;
}  // namespace da
namespace groups
{
class IGroupsManager;
class INode;
}  // namespace groups
namespace events
{
class IStoredEventsSource;
}  // namespace events
namespace utils
{
class ITimeSource;
}  // namespace utils

namespace eventwriter
{

// What a flush reads the alarms and rules through and writes the incidents, their graph and their cloud
// reports through, views of one object per flush; and the connection a threshold rule's evaluation state is
// kept on.
struct IncidentsWriterData
{
    da::DataAreasSupplier<da::IIncidentGraphData, da::IAlarmObjectsData, da::IAlarmDashboardsData, da::IProcessesData,
                          da::IIncidentsData, da::IStoredRulesData, da::IIncidentContextData,
                          da::IModuleInformationData, da::IAlarmDetailsData, da::IComputersData>
        areas;
    da::ConnectionSupplier connection;
};

// What an incidents writer works with. Every reference and pointer is borrowed and outlives the writer;
// groups may be null (new incidents then go to no group), and so may events (the alarms' objects are then
// taken from their stored rows only). With the statements, an incident that a threshold rule opens keeps
// the rule's evaluation state, so that the rule's later alarms of the same window join it. With cloud
// reports, each report's local incident is kept in the cloud incident service as well.
struct IncidentsWriterServices
{
    IReporting& reporting;
    IncidentsWriterData data;
    // Dates the objects the incidents are linked to.
    const utils::ITimeSource& time;
    events::IStoredEventsSource* events = nullptr;
    groups::IGroupsManager* groups = nullptr;
    std::shared_ptr<groups::INode> node = {};
    const dbc::ISqlStatementsHandler* statements = nullptr;
    std::shared_ptr<kelvo_incidents::ICloudIncidentReports> cloudReports = {};
};

// Turns the incident reports of rule actions into local incidents once the batch's alarms are stored: a
// report's alarms join the incident its grouping finds (while the incident stays within the alarms count
// limit) or open a new one named after the rule, and each alarm is linked with its objects and graph edges.
// Attachments of alarms to incidents the threshold rules chose are added as they are.
class SqlIncidentsWriter final : public IIncidentsWriter, public events::Visitor
{
public:
    // alarmsCountLimit 0: no limit.
    SqlIncidentsWriter(IncidentsWriterServices services, std::int32_t alarmsCountLimit);

    // Keeps incident reports and attachments for the next flush; true for every event.
    bool consume(events::BaseEvent& event) override;
    // Writes what was kept and forgets it; a failure is logged, ends this flush and leaves by exception.
    void flush() override;
    void setAlarmIdLookup(AlarmIdLookup lookup) override;

    bool visitReportIncidentEvent(events::ReportIncidentEvent* event) override;
    bool visitAttachAlarmsToIncidentEvent(events::AttachAlarmsToIncidentEvent* event) override;

private:
    void writeReports();
    void writeAttachments();
    std::int32_t accessGroupId() const;
    void storeEvaluationState(std::int32_t incidentId, const events::AggregatedMatch& match);

    IReporting& m_reporting;
    IncidentsWriterData m_data;
    const utils::ITimeSource& m_time;
    events::IStoredEventsSource* m_events;
    groups::IGroupsManager* m_groups;
    std::shared_ptr<groups::INode> m_node;
    std::int32_t m_alarmsCountLimit;
    const dbc::ISqlStatementsHandler* m_statements;
    std::shared_ptr<kelvo_incidents::ICloudIncidentReports> m_cloudReports;
    AlarmIdLookup m_lookup;
    std::vector<events::ReportIncidentEvent> m_reports;
    std::unordered_map<std::int32_t, std::vector<std::int32_t>> m_attachments;
};

// Keeps nothing and writes nothing: incidents are not kept by this server.
class DummyIncidentsWriter final : public IIncidentsWriter
{
public:
    bool consume(events::BaseEvent&) override { return true; }
    void flush() override {}
    void setAlarmIdLookup(AlarmIdLookup) override {}
};

// The do-nothing writer when `dummy` is set, otherwise a SqlIncidentsWriter with nothing kept yet.
std::shared_ptr<IIncidentsWriter> createIncidentsWriter(IncidentsWriterServices services, bool dummy,
                                                        std::int32_t alarmsCountLimit);

}  // namespace eventwriter
