// The objects of an incident by kind, as the incident views list them: its computers, modules, processes and
// detections, each read in full from the objects the incident points to.
#include <algorithm>
#include <vector>

#include "common/serialization/ISerializer.h"
#include "db/access/Alarm.h"
#include "db/access/AlarmInfoForIncidentWriter.h"
#include "db/access/IAlarmDetailsData.h"
#include "db/access/IComputersData.h"
#include "db/access/IHashBlockingData.h"
#include "db/access/IIncidentGraphData.h"
#include "db/access/IIncidentsData.h"
#include "db/access/IProcessesData.h"
#include "db/access/IncidentRelatedObject.h"
#include "db/access/IncidentSummaries.h"
#include "db/access/Machine.h"
#include "db/access/ModuleBlockState.h"
#include "db/access/ProcessRecords.h"
#include "web/handlers/IncidentsHandler.h"
#include "web/serialization/ComputerWriters.h"
#include "web/serialization/DetectionWriters.h"
#include "web/serialization/ModuleWriters.h"

namespace web
{

namespace incident_related_detail
{

// Scores from 40 call for a medium incident, from 70 for a high one; scores outside 0 to 100 for none.
incidents::IncidentSeverity severityOfScore(std::int32_t score)
{
    // The upper bound is tested as well so that a score of 101 drops through to Low and does not
    // count as high. 70 and 100 both belong to this range.
    if (score >= 70 && score <= 100)
        return incidents::IncidentSeverity::High;
    // 40 and 69 are the ends of this range; the two tests leave no gap between whole scores.
    if (score >= 40 && score < 70)
        return incidents::IncidentSeverity::Medium;
    // Covers everything left: 0 to 39, negative scores and scores above 100.
    return incidents::IncidentSeverity::Low;
}

// Writes the member holding one element per object of that type; false, with the array closed, as soon as
// one of them cannot be read.
template <typename WriteOne>
bool writeRelated(const LoadedIncident& incident, da::IIncidentsData& data, utils::ISerializer& json,
                  const char* member, ah::DatabaseObjectType type, std::optional<std::int32_t> limit,
                  WriteOne&& writeOne)
{
    // Filled completely before the member's name is written, so an exception from the database
    // read leaves the JSON as it was.
    std::vector<da::IncidentRelatedObject> objects;
    // The limit counts the kept objects of the wanted type, not the objects looked at: with a
    // limit of 2 and five computers among the objects, the first two computers stay. A negative
    // limit counts as 0 and keeps none; no limit keeps them all.
    if (incident.objects)
    {
        // A cloud incident's objects come with it; those of other kinds, and past the limit, are left out.
        for (const da::IncidentRelatedObject& object : *incident.objects)
            if (object.objectType == type &&
                (!limit || objects.size() < static_cast<std::size_t>(std::max<std::int32_t>(*limit, 0))))
                objects.push_back(object);
    }
    else
        objects = data.getIncidentObjects(incident.id, type, limit);
    json.writeName(member);
    json.beginArray();
    bool everyObjectRead = true;
    // Each callback opens its own array element, and does so after its object has been found. A
    // failed object therefore leaves no half-written element behind, and the array can be closed
    // normally.
    for (const da::IncidentRelatedObject& object : objects)
        if (!writeOne(object.objectId))
        {
            everyObjectRead = false;
            break;
        }
    json.endArray();
    return everyObjectRead;
}

}  // namespace incident_related_detail

// Takes the highest score among the relations marked as detections and maps it with
// severityOfScore: scores 35, 82 and 50 give 82 and so High. The result is empty when no relation
// is a detection that is still stored, which callers must tell apart from Low.
std::optional<incidents::IncidentSeverity>
IncidentsHandler::severityFromDetections(const std::vector<IncidentRelation>& relations, da::IIncidentGraphData& data)
{
    // Stays empty until a stored detection is met, so "no detection" is not mistaken for a score
    // of 0.
    std::optional<std::int32_t> highest;
    for (const IncidentRelation& relation : relations)
    {
        if (!relation.isDetection)
            continue;
        // A detection no longer stored does not count.
        const std::optional<da::AlarmInfoForIncidentWriter> info =
            data.getAlarmInfoForIncident(static_cast<std::int32_t>(relation.objectId));
        if (!info)
            continue;
        // The first score is compared with itself and becomes the start; a made-up start of 0
        // would hide a highest score below zero.
        highest = std::max(highest.value_or(info->severityScore), info->severityScore);
    }
    if (!highest)
        return std::nullopt;
    return incident_related_detail::severityOfScore(*highest);
}

// Supplies writeRelated with the step for one computer: look it up, give up with false if it is
// gone, then write the element. The false travels back to the caller through writeRelated.
bool IncidentsHandler::writeRelatedComputers(const LoadedIncident& incident, const IncidentRelatedData& data,
                                             utils::ISerializer& json, std::optional<std::int32_t> limit) const
{
    return incident_related_detail::writeRelated(
        incident, data.incidents, json, "computers", ah::DatabaseObjectType::Computer, limit,
        [&](std::int64_t objectId) {
            // Object ids are 64 bits wide, computer ids 32; the narrowed id is used both for the
            // lookup and in the JSON.
            const auto id = static_cast<std::int32_t>(objectId);
            const std::optional<da::Machine> found = data.computers.getMachine(id);
            if (!found)
                return false;
            const da::Machine& machine = *found;
            json.nextElement();
            serializeIncidentComputer(json, da::IncidentComputer{id, machine.uuid, machine.name, machine.osFamily,
                                                                 machine.groupName, machine.status,
                                                                 machine.supportsNetworkIsolation});
            return true;
        });
}

// Works like writeRelatedComputers, but modules are looked up by the full 64-bit object id, so
// nothing is narrowed here.
bool IncidentsHandler::writeRelatedModules(const LoadedIncident& incident, const IncidentRelatedData& data,
                                           utils::ISerializer& json, std::optional<std::int32_t> limit) const
{
    return incident_related_detail::writeRelated(
        incident, data.incidents, json, "modules", ah::DatabaseObjectType::Executable, limit,
        [&](std::int64_t objectId) {
            const std::optional<da::ModuleBlockState> stored = data.modules.getModuleBlockStateById(objectId);
            if (!stored)
                return false;
            const da::ModuleBlockState& module = *stored;
            // The element is begun after the lookup has succeeded; beginning it earlier would
            // leave an empty one in the array when the module is missing.
            json.nextElement();
            serializeIncidentModule(json, da::IncidentModule{objectId, module.identifier, module.name, module.signType,
                                                             module.reputation, module.blocked, module.status});
            return true;
        });
}

// A process that can no longer be read ends the list with false, as for the other kinds. The
// object id identifies the process in the database, while systemProcessId is passed on as a
// separate value.
bool IncidentsHandler::writeRelatedProcesses(const LoadedIncident& incident, const IncidentRelatedData& data,
                                             utils::ISerializer& json, std::optional<std::int32_t> limit) const
{
    return incident_related_detail::writeRelated(
        incident, data.incidents, json, "processes", ah::DatabaseObjectType::Process, limit,
        [&](std::int64_t objectId) {
            const std::optional<da::Process> process = data.processes.getProcess(objectId);
            if (!process)
                return false;
            json.nextElement();
            serializeIncidentProcess(json, da::IncidentProcess{objectId, process->moduleName, process->systemProcessId,
                                                               process->integrityLevel, process->status,
                                                               process->computerName});
            return true;
        });
}

// Joins two reads for each detection: the alarm itself and, when a rule raised it, the names from
// getMitreNames.
bool IncidentsHandler::writeRelatedDetections(const LoadedIncident& incident, const IncidentRelatedData& data,
                                              utils::ISerializer& json, std::optional<std::int32_t> limit) const
{
    return incident_related_detail::writeRelated(
        incident, data.incidents, json, "detections", ah::DatabaseObjectType::Alarm, limit, [&](std::int64_t objectId) {
            const std::optional<da::Alarm> found = data.alarms.getAlarm(static_cast<std::int32_t>(objectId));
            if (!found)
                return false;
            const da::Alarm& alarm = *found;
            // The last member starts empty and is filled below if the alarm has a rule; the
            // initialiser follows the member order of the struct, so a change there must be
            // repeated here.
            da::IncidentAlarm detection{alarm.severity, alarm.severityScore,    alarm.id,
                                        alarm.userType, alarm.alarmDescription, {}};
            // Rule id 0 stands for no rule: the names stay empty and the second database read is
            // saved.
            if (alarm.ruleId != 0)
                detection.mitreFields = data.alarms.getMitreNames(alarm.ruleId);
            json.nextElement();
            serializeIncidentAlarm(json, detection);
            return true;
        });
}

}  // namespace web
