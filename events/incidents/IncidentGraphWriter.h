#pragma once

#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

#include "common/utils/Ticks.h"
#include "db/access/AlarmRelatedObjectsInfo.h"
#include "db/access/DbObjectAuxiliaryInfo.h"
#include "db/access/IncidentGraphRows.h"

namespace da
{
class IAlarmDashboardsData;
class IAlarmObjectsData;
class IIncidentGraphData;
class IProcessesData;
struct AuditActor;
}  // namespace da
namespace utils
{
class ITimeSource;
}  // namespace utils

namespace events
{

class IStoredEventsSource;

// The data-access areas the incident graph reads and writes, all areas of one use.
struct IncidentGraphAreas
{
    // Incident objects and edges, and the detections' incident information.
    da::IIncidentGraphData& graph;
    // The detections' related objects and the modules by hash.
    da::IAlarmObjectsData& objects;
    // The malicious targets the rules of detections name.
    da::IAlarmDashboardsData& targets;
    da::IProcessesData& processes;
};

// The objects worth showing beside each detection, by detection id.
using DetectionObjectsMap = std::unordered_map<std::int32_t, std::vector<da::DbObjectAuxiliaryInfo>>;

// The relevant objects of the detections that have a stored row. A detection that is not a rule's gets
// them from its kind; a rule's detection from the malicious target its rule names, or, when the rule
// names none, from the stored event that raised it, followed by its computer. events may be null while
// no rule detection needs its event; a detection that does then fails the call. False when a read fails.
bool getRelevantDetectionObjects(const IncidentGraphAreas& data, IStoredEventsSource* events,
                                 const std::vector<std::int32_t>& alarmIds, DetectionObjectsMap* objects);

// A detection and the objects of an incident it relates.
struct DetectionObjectPair
{
    std::int32_t alarmId = 0;
    da::IncidentRelatedObjectInfo object;
};

// A detection and the objects it brings to an incident (itself last).
struct DetectionObjects
{
    std::int32_t alarmId = 0;
    std::vector<da::IncidentRelatedObjectInfo> objects;
};

// Works out which objects detections concern, over the data access and the stored events, and links
// objects and detections to local incidents together with the graph edges they take part in. Built on the
// stack for one piece of work; it borrows what it is given and keeps no state between calls. Every
// operation answers false (or nothing) when a read or write fails; none throws.
class IncidentGraphWriter
{
public:
    // time dates the links it makes; actor records them, null records none.
    IncidentGraphWriter(const IncidentGraphAreas& data, IStoredEventsSource* events, const utils::ITimeSource& time,
                        const da::AuditActor* actor = nullptr)
        : m_data(data), m_events(events), m_time(time), m_actor(actor)
    {
    }
    virtual ~IncidentGraphWriter() = default;

    // The objects linked to the incident; unlike the operations below, a failed read throws.
    virtual std::vector<da::IncidentRelatedObjectInfo> getIncidentObjects(std::int32_t incidentId);
    // Links the objects now, then stores the edges they take part in. The objects linked before a failure
    // stay linked; their edges are then not stored.
    bool addObjectsToIncident(std::int32_t incidentId, const std::vector<da::IncidentRelatedObjectInfo>& objects,
                              bool isOrigin);
    // Stores the edges that objects linked to the incident already (by another writer) take part in.
    bool storeEdgesOfLinkedObjects(std::int32_t incidentId, const std::vector<da::IncidentRelatedObjectInfo>& objects);
    // Links each detection (at its own time, never as an origin) with its relevant objects, then the edges.
    // Stops at the first detection that cannot be read.
    bool addDetectionsToIncident(std::int32_t incidentId, const std::vector<std::int32_t>& alarmIds);
    bool addDetectionToIncident(std::int32_t incidentId, std::int32_t alarmId, utils::TimePoint time, bool isOrigin);
    // The edges that the new objects (or new detections) take part in, each with the UUID of its public
    // edge: the one stored for the same endpoints, else a fresh one.
    std::optional<std::vector<da::IncidentEdgeRow>>
    computeIncidentEdges(std::int32_t incidentId, const std::vector<da::IncidentRelatedObjectInfo>& newObjects);
    // Stores again the edges of every incident. An incident whose objects or edges cannot be read or stored
    // is passed over, and the answer is then false: not every incident has its edges.
    bool updateAllIncidentEdges();
    // The relevant objects of each detection, followed by the detection itself, in the given order.
    bool getObjectsOfDetections(const std::vector<std::int32_t>& alarmIds, std::vector<DetectionObjects>* objects);

    // The relevant objects of one detection, moved into objects; false when the reads fail or the
    // detection has no stored row.
    bool getDetectionRelevantObjects(std::int32_t alarmId, std::vector<da::DbObjectAuxiliaryInfo>* objects);
    // The same for a detection whose row the caller has read already; false when the reads fail or it
    // yields no object.
    bool getAlarmObjects(const da::AlarmRelatedObjectsInfo& alarm, std::vector<da::DbObjectAuxiliaryInfo>* objects);

private:
    bool collectDetectionObjectPairs(std::int32_t incidentId, std::vector<DetectionObjectPair>* pairs);
    bool buildIncidentEdges(std::int32_t incidentId, const std::vector<da::IncidentRelatedObjectInfo>& newObjects,
                            std::vector<da::IncidentEdgeRow>* edges);
    void assignEdgeUuids(std::int32_t incidentId, std::vector<da::IncidentEdgeRow>& edges);
    bool linkObjects(std::int32_t incidentId, const std::vector<da::IncidentRelatedObjectInfo>& objects,
                     utils::TimePoint time, bool isOrigin);
    bool storeEdgesOf(std::int32_t incidentId, const std::vector<da::IncidentRelatedObjectInfo>& newObjects);

    IncidentGraphAreas m_data;
    IStoredEventsSource* m_events;
    const utils::ITimeSource& m_time;
    const da::AuditActor* m_actor;
};

}  // namespace events
