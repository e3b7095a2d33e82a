#include "web/incidents/IncidentGraphWriter.h"

#include <utility>

#include "db/access/AlarmDashboardRecords.h"
#include "db/access/AlarmInfoForIncidentWriter.h"
#include "db/access/IDataAccess.h"
#include "events/stored/StoredEventsAccess.h"
#include "web/handlers/IStoredEventsSource.h"
#include "web/incidents/GetRelevantDetectionObjectsInfoVisitor.h"
#include "web/serialization/IProcessBasicsReader.h"
#include "web/serialization/RelatedObjectWriters.h"

namespace web
{
namespace
{

constexpr std::int32_t kRuleDetection = 1;

class DataAccessProcessBasics final : public IProcessBasicsReader
{
public:
    explicit DataAccessProcessBasics(da::IDataAccess& data) : m_data(data) {}
    bool getProcessBasics(da::Process* process, std::int64_t processId) override
    {
        return m_data.getProcessBasics(process, processId);
    }

private:
    da::IDataAccess& m_data;
};

// The objects of a rule's detection by the target its rule names: the detected process, or the parent
// process as stored now, or (a module or nothing) only the computer.
std::vector<da::DbObjectAuxiliaryInfo> objectsByMaliciousTarget(IProcessBasicsReader& processes,
                                                                const da::AlarmRelatedObjectsInfo& row,
                                                                da::AlarmMaliciousTarget target)
{
    da::AlarmInfoForIncidentWriter info;
    info.alarmId = row.alarmId;
    info.computer = row.computer;
    info.process = row.process;
    info.processToLookUpId = row.parentProcess.id;
    info.module = row.firstModule;
    return collectIncidentAlarmObjects(processes, info, static_cast<std::int32_t>(target));
}

bool relevantObjectsOfRows(da::IDataAccess& data, IStoredEventsSource* events,
                           const std::vector<da::AlarmRelatedObjectsInfo>& rows, DetectionObjectsMap* objects)
{
    std::vector<std::int32_t> ruleDetections;
    for (const da::AlarmRelatedObjectsInfo& row : rows)
    {
        if (row.alarmType == kRuleDetection)
            ruleDetections.push_back(row.alarmId);
        else
            objects->try_emplace(row.alarmId, collectAlarmRelatedObjects(row));
    }
    if (ruleDetections.empty())
        return true;

    std::unordered_map<std::int32_t, da::AlarmMaliciousTarget> targets;
    if (!data.getAlarmsMaliciousTarget(ruleDetections, &targets))
        return false;
    DataAccessProcessBasics processes(data);
    std::vector<std::int64_t> eventIds;
    for (const da::AlarmRelatedObjectsInfo& row : rows)
    {
        if (row.alarmType != kRuleDetection)
            continue;
        if (const auto target = targets.find(row.alarmId); target != targets.end())
            objects->try_emplace(row.alarmId, objectsByMaliciousTarget(processes, row, target->second));
        else
            eventIds.push_back(row.eventId);
    }
    if (eventIds.empty())
        return true;

    if (!events)
        return false;
    GetRelevantDetectionObjectsInfoVisitor visitor;
    if (!events->read([&](da::StoredEventsAccess& stored) { return stored.readEventsByIds(eventIds, visitor); }))
        return false;
    for (const da::AlarmRelatedObjectsInfo& row : rows)
    {
        if (objects->contains(row.alarmId))
            continue;
        std::vector<da::DbObjectAuxiliaryInfo> list = visitor.takeObjects(row.eventId);
        const da::DbObjectAuxiliaryInfo computer =
            makeRelatedObject(da::NamedDbObject{row.computer.id, DatabaseObjectType::Computer, row.computer.name});
        if (!computer.empty())
            list.push_back(computer);
        objects->emplace(row.alarmId, std::move(list));
    }
    return true;
}

}  // namespace

bool getRelevantDetectionObjects(da::IDataAccess& data, IStoredEventsSource* events,
                                 const std::vector<std::int32_t>& alarmIds, DetectionObjectsMap* objects)
{
    std::vector<da::AlarmRelatedObjectsInfo> rows;
    if (!data.getAlarmObjectsInfo(alarmIds, &rows))
        return false;
    return relevantObjectsOfRows(data, events, rows, objects);
}

bool IncidentGraphWriter::getDetectionRelevantObjects(std::int32_t alarmId,
                                                      std::vector<da::DbObjectAuxiliaryInfo>* objects)
{
    DetectionObjectsMap found;
    if (!getRelevantDetectionObjects(m_data, m_events, {alarmId}, &found))
        return false;
    const auto list = found.find(alarmId);
    if (list == found.end())
        return false;
    *objects = std::move(list->second);
    return true;
}

bool IncidentGraphWriter::getAlarmObjects(const da::AlarmRelatedObjectsInfo& alarm,
                                          std::vector<da::DbObjectAuxiliaryInfo>* objects)
{
    DetectionObjectsMap found;
    if (!relevantObjectsOfRows(m_data, m_events, {alarm}, &found))
        return false;
    const auto list = found.find(alarm.alarmId);
    if (list == found.end() || list->second.empty())
        return false;
    *objects = std::move(list->second);
    return true;
}

}  // namespace web
