/*
 * Links detections and their objects to an incident and derives the edges between those objects.
 * Adding runs in a fixed order: find each detection's relevant objects, link them to the incident,
 * then compute and store edges, because edges are drawn only between objects already linked. Two
 * object lists serve different ends: the relevant one decides what gets linked, while the full
 * one, built from the detection's row and its event, decides which linked objects belong together.
 * Module references carry digests and are resolved to database ids in one batch before use.
 * Operations wrapped in failSafe turn a data-access exception into a failure answer.
 */
#include "events/incidents/IncidentGraphWriter.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <unordered_set>
#include <utility>

#include <boost/uuid/random_generator.hpp>

#include "common/errors/LogCaught.h"
#include "common/utils/ITimeSource.h"
#include "db/access/AlarmDashboardRecords.h"
#include "db/access/AlarmInfoForIncidentWriter.h"
#include "db/access/IAlarmDashboardsData.h"
#include "db/access/IAlarmObjectsData.h"
#include "db/access/IIncidentGraphData.h"
#include "db/access/IProcessesData.h"
#include "db/access/IncidentGraphRows.h"
#include "events/incidents/GetAllDetectionObjectsInfoVisitor.h"
#include "events/incidents/GetRelevantDetectionObjectsInfoVisitor.h"
#include "events/incidents/IProcessBasicsReader.h"
#include "events/incidents/ObjectsInfoResolution.h"
#include "events/incidents/RelatedObjectWriters.h"
#include "events/stored/IStoredEventsSource.h"
#include "events/stored/StoredEventsAccess.h"

namespace events
{
namespace
{

// The alarm type whose objects depend on the target its rule names; rows of other types are served
// from the row itself.
constexpr std::int32_t kRuleDetection = 1;
// These three only size reservations. A detection with more objects than this still works, at the
// price of a reallocation.
constexpr std::size_t kPairsPerDetection = 20;
constexpr std::size_t kIdentitiesPerList = 10;
constexpr std::size_t kObjectsPerDetection = 12;

using ObjectSet = std::unordered_set<da::IncidentRelatedObjectInfo, da::IncidentRelatedObjectInfoHash>;

// A detection is itself an object of the graph, so it can be linked to the incident and compared
// with newly added objects.
da::IncidentRelatedObjectInfo detectionObject(std::int32_t alarmId)
{
    return da::IncidentRelatedObjectInfo{alarmId, ah::DatabaseObjectType::Alarm, std::nullopt};
}

// The object a reference names, or nothing for an empty entry and an unknown module.
std::optional<da::IncidentRelatedObjectInfo> objectOf(const da::DbObjectAuxiliaryInfo& reference,
                                                      const utils::ModuleHashMap<da::GenericObjectInfo>& modules)
{
    const da::GenericObjectInfo info = makeGenericObjectInfo(reference, modules);
    if (info.id == -1)
        return std::nullopt;
    return da::IncidentRelatedObjectInfo{info.id, static_cast<ah::DatabaseObjectType>(info.kind), std::nullopt};
}

// Gathers the digests of every list first, so that one query resolves them all. A false answer
// means the lookup failed, not that a module is unknown; unknown modules are dropped later by
// objectOf.
bool resolveModules(da::IAlarmObjectsData& data,
                    const std::vector<const std::vector<da::DbObjectAuxiliaryInfo>*>& lists,
                    utils::ModuleHashMap<da::GenericObjectInfo>* modules)
{
    std::vector<utils::UniqueModuleIdentifier> identifiers;
    identifiers.reserve(lists.size() * kIdentitiesPerList);
    for (const auto* list : lists)
        for (const da::DbObjectAuxiliaryInfo& reference : *list)
            reference.extractHash(identifiers);
    return data.getModulesIdsAndNamesByHash(identifiers, modules);
}

// The edge between two objects that one detection relates, the smaller endpoint (type, then id) first.
da::IncidentEdgeRow edgeBetween(const da::IncidentRelatedObjectInfo& a, const da::IncidentRelatedObjectInfo& b,
                                std::int32_t alarmId)
{
    // A fixed direction gives the same two objects the same edge whichever comes first, which the
    // lookup in assignEdgeUuids relies on. Type decides before id: (2, 9) precedes (3, 1), and (2,
    // 4) precedes (2, 9).
    const bool aFirst = std::make_pair(static_cast<std::int32_t>(a.objectType), a.objectId) <
                        std::make_pair(static_cast<std::int32_t>(b.objectType), b.objectId);
    const da::IncidentRelatedObjectInfo& source = aFirst ? a : b;
    const da::IncidentRelatedObjectInfo& target = aFirst ? b : a;
    return da::IncidentEdgeRow{source.objectType, source.objectId, target.objectType,
                               target.objectId,   std::nullopt,    alarmId};
}

boost::uuids::uuid newEdgeUuid()
{
    // One generator per thread, since a Boost generator must not be shared between threads without
    // locking, and it is kept so that it need not be set up for each edge.
    thread_local boost::uuids::random_generator generator;
    return generator();
}

// A data-access error ends the operation with its failure answer instead of reaching the caller; the
// error goes to the log.
template <typename Work>
auto failSafe(Work&& work) -> decltype(work())
{
    try
    {
        return work();
    }
    catch (const std::exception&)
    {
        utils::logCaughtException("Incident graph");
        // The value-initialized result is the failure answer: false for a bool, no value for an
        // optional. Work must therefore return a type whose empty value means failure. Writes made
        // before the throw are not undone here.
        return {};
    }
}

// Adapts the data access to the narrow reader that collectIncidentAlarmObjects takes. It holds a
// reference, so the data access must outlive it.
class DataAccessProcessBasics final : public IProcessBasicsReader
{
public:
    explicit DataAccessProcessBasics(da::IProcessesData& data) : m_data(data) {}
    std::optional<da::Process> getProcessBasics(std::int64_t processId) override
    {
        return m_data.getProcessBasics(processId);
    }

private:
    da::IProcessesData& m_data;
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
    // Only the parent's id is handed over; its record is read through the reader when the target
    // calls for it.
    info.processToLookUpId = row.parentProcess.id;
    info.module = row.firstModule;
    return collectIncidentAlarmObjects(processes, info, static_cast<std::int32_t>(target));
}

// Fills the map in up to three passes, from the cheapest source to the dearest: the row itself,
// then the rule's target, then the stored event. For example, of three rows with types 2, 1 and 1,
// where only the second has a target, the first is settled at once, the second by its target, and
// the third needs its event read. On false the map may already hold entries from the earlier
// passes.
bool relevantObjectsOfRows(const IncidentGraphAreas& data, IStoredEventsSource* events,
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
    // With no rule detections left, neither the targets nor the event source is needed.
    if (ruleDetections.empty())
        return true;

    const std::unordered_map<std::int32_t, da::AlarmMaliciousTarget> targets =
        data.targets.getAlarmsMaliciousTarget(ruleDetections);
    DataAccessProcessBasics processes(data.processes);
    std::vector<std::int64_t> eventIds;
    for (const da::AlarmRelatedObjectsInfo& row : rows)
    {
        if (row.alarmType != kRuleDetection)
            continue;
        // A detection without a known target is left out of the map for now; its absence is what
        // marks it for the event pass below.
        if (const auto target = targets.find(row.alarmId); target != targets.end())
            objects->try_emplace(row.alarmId, objectsByMaliciousTarget(processes, row, target->second));
        else
            eventIds.push_back(row.eventId);
    }
    if (eventIds.empty())
        return true;

    // A missing event source is a failure only here, where some detection can be answered in no
    // other way.
    if (!events)
        return false;
    GetRelevantDetectionObjectsInfoVisitor visitor;
    if (!events->read([&](da::StoredEventsAccess& stored) { return stored.readEventsByIds(eventIds, visitor); }))
        return false;
    for (const da::AlarmRelatedObjectsInfo& row : rows)
    {
        // Rows settled by the earlier passes already have their entry.
        if (objects->contains(row.alarmId))
            continue;
        std::vector<da::DbObjectAuxiliaryInfo> list = visitor.takeObjects(row.eventId);
        const da::DbObjectAuxiliaryInfo computer =
            makeRelatedObject(da::NamedDbObject{row.computer.id, ah::DatabaseObjectType::Computer, row.computer.name});
        if (!computer.empty())
            list.push_back(computer);
        // Stored even when the list is empty, so a row handled here always has an entry in the
        // map.
        objects->emplace(row.alarmId, std::move(list));
    }
    return true;
}

}  // namespace

bool getRelevantDetectionObjects(const IncidentGraphAreas& data, IStoredEventsSource* events,
                                 const std::vector<std::int32_t>& alarmIds, DetectionObjectsMap* objects)
{
    // Ids for which the data access returns no row get no entry in the map, and the answer can
    // still be true.
    return relevantObjectsOfRows(data, events, data.objects.getAlarmObjectsInfo(alarmIds), objects);
}

bool IncidentGraphWriter::getDetectionRelevantObjects(std::int32_t alarmId,
                                                      std::vector<da::DbObjectAuxiliaryInfo>* objects)
{
    DetectionObjectsMap found;
    if (!getRelevantDetectionObjects(m_data, m_events, {alarmId}, &found))
        return false;
    const auto list = found.find(alarmId);
    // No entry means that no row came back for this id. An entry with an empty list still counts
    // as success here, unlike in getAlarmObjects.
    if (list == found.end())
        return false;
    *objects = std::move(list->second);
    return true;
}

bool IncidentGraphWriter::getAlarmObjects(const da::AlarmRelatedObjectsInfo& alarm,
                                          std::vector<da::DbObjectAuxiliaryInfo>* objects)
{
    DetectionObjectsMap found;
    // Works from the row the caller already holds, so the alarm is not read again.
    if (!relevantObjectsOfRows(m_data, m_events, {alarm}, &found))
        return false;
    const auto list = found.find(alarm.alarmId);
    if (list == found.end() || list->second.empty())
        return false;
    *objects = std::move(list->second);
    return true;
}

std::vector<da::IncidentRelatedObjectInfo> IncidentGraphWriter::getIncidentObjects(std::int32_t incidentId)
{
    return m_data.graph.getIncidentObjectsInfo(incidentId);
}

// Lists which linked objects belong to which linked detection, one pair for each. The detections
// are found among the incident's own objects, so a detection must be linked before it can
// contribute. False means that the events or the modules could not be read; the pairs are appended
// only after both steps have succeeded.
bool IncidentGraphWriter::collectDetectionObjectPairs(std::int32_t incidentId, std::vector<DetectionObjectPair>* pairs)
{
    const std::vector<da::IncidentRelatedObjectInfo> linked = getIncidentObjects(incidentId);
    const ObjectSet incidentObjects(linked.begin(), linked.end());
    std::vector<std::int32_t> alarmIds;
    for (const da::IncidentRelatedObjectInfo& object : incidentObjects)
        if (object.objectType == ah::DatabaseObjectType::Alarm)
            alarmIds.push_back(static_cast<std::int32_t>(object.objectId));
    // The set yields the ids in no fixed order; sorting makes the request the same for the same
    // incident.
    std::sort(alarmIds.begin(), alarmIds.end());

    const std::vector<da::AlarmRelatedObjectsInfo> rows = m_data.objects.getAlarmObjectsInfo(alarmIds);

    GetAllDetectionObjectsInfoVisitor visitor;
    std::vector<std::int64_t> eventIds;
    // Rows without a positive event id have no event to read and rely on their own objects and
    // computer.
    for (const da::AlarmRelatedObjectsInfo& row : rows)
        if (row.eventId > 0)
            eventIds.push_back(row.eventId);
    // Without an event source the pairs are built from the rows alone, whereas the
    // relevant-objects path treats that case as a failure. A source that is present but fails
    // still ends the work.
    if (!eventIds.empty() && m_events &&
        !m_events->read([&](da::StoredEventsAccess& stored) { return stored.readEventsByIds(eventIds, visitor); }))
        return false;

    // Per row: its own objects, then those of its event (taken once, by the first row that names it)
    // followed by its computer.
    std::vector<std::vector<da::DbObjectAuxiliaryInfo>> ownLists;
    std::vector<std::vector<da::DbObjectAuxiliaryInfo>> eventLists;
    ownLists.reserve(rows.size());
    eventLists.reserve(rows.size());
    for (const da::AlarmRelatedObjectsInfo& row : rows)
    {
        std::vector<da::DbObjectAuxiliaryInfo> fromEvent = visitor.takeObjects(row.eventId);
        const da::DbObjectAuxiliaryInfo computer =
            makeRelatedObject(da::NamedDbObject{row.computer.id, ah::DatabaseObjectType::Computer, row.computer.name});
        if (!computer.empty())
            fromEvent.push_back(computer);
        eventLists.push_back(std::move(fromEvent));
        ownLists.push_back(collectAllAlarmRelatedObjects(row));
    }
    // These pointers refer to elements of ownLists and eventLists, so neither vector may change
    // from here on.
    std::vector<const std::vector<da::DbObjectAuxiliaryInfo>*> lists;
    for (std::size_t i = 0; i < rows.size(); ++i)
    {
        lists.push_back(&ownLists[i]);
        lists.push_back(&eventLists[i]);
    }
    utils::ModuleHashMap<da::GenericObjectInfo> modules;
    if (!resolveModules(m_data.objects, lists, &modules))
        return false;

    pairs->reserve(pairs->size() + rows.size() * kPairsPerDetection);
    for (std::size_t i = 0; i < rows.size(); ++i)
    {
        // Starts afresh for each row: an object named twice by one detection gives one pair, while
        // an object shared by two detections gives a pair for each.
        ObjectSet seen;
        seen.reserve(kPairsPerDetection);
        for (const auto* list : {&ownLists[i], &eventLists[i]})
            for (const da::DbObjectAuxiliaryInfo& reference : *list)
            {
                const auto object = objectOf(reference, modules);
                // Objects the detection names but the incident does not contain are dropped, so no
                // edge leads outside the incident. The insert comes last, and its answer tells
                // whether the object is new to this row.
                if (object && incidentObjects.contains(*object) && seen.insert(*object).second)
                    pairs->push_back(DetectionObjectPair{rows[i].alarmId, *object});
            }
    }
    return true;
}

// Computes the edges that the new objects bring with them. They must already be linked, because
// the pairs cover linked objects only. Passing the incident's whole object list as new yields its
// full set of edges.
bool IncidentGraphWriter::buildIncidentEdges(std::int32_t incidentId,
                                             const std::vector<da::IncidentRelatedObjectInfo>& newObjects,
                                             std::vector<da::IncidentEdgeRow>* edges)
{
    std::vector<DetectionObjectPair> pairs;
    if (!collectDetectionObjectPairs(incidentId, &pairs))
        return false;
    const ObjectSet fresh(newObjects.begin(), newObjects.end());
    // Moves to the front the pairs whose object or detection is new. If a detection has objects A,
    // B and C and only A is new, A's pair goes first and the result is A-B and A-C but not B-C. If
    // the detection itself is new, its three pairs all move and B-C is added.
    const auto firstOld = std::stable_partition(pairs.begin(), pairs.end(), [&](const DetectionObjectPair& pair) {
        return fresh.contains(pair.object) || fresh.contains(detectionObject(pair.alarmId));
    });
    // A capacity guess of five and a half edges per fresh pair: 4 fresh pairs reserve room for 22
    // more edges.
    edges->reserve(edges->size() + 11 * static_cast<std::size_t>(firstOld - pairs.begin()) / 2);
    // Every two objects of one detection make one edge when either of them, or the detection, is new.
    for (auto q = pairs.begin(); q != firstOld; ++q)
        for (auto r = q + 1; r != pairs.end(); ++r)
            if (r->alarmId == q->alarmId)
                edges->push_back(edgeBetween(q->object, r->object, q->alarmId));
    return true;
}

// Gives an edge the uuid already stored for the same two endpoints in this incident, whichever
// detection it came from, and a newly generated one when the endpoints have no stored edge.
void IncidentGraphWriter::assignEdgeUuids(std::int32_t incidentId, std::vector<da::IncidentEdgeRow>& edges)
{
    const std::vector<da::IncidentEdgeFamily> stored = m_data.graph.getIncidentPublicEdgesInfo(incidentId);
    const std::unordered_set<da::IncidentEdgeFamily, da::IncidentEdgeFamilyHash> families(stored.begin(), stored.end());
    for (da::IncidentEdgeRow& edge : edges)
    {
        const auto family = families.find(
            da::IncidentEdgeFamily{edge.sourceType, edge.sourceId, edge.targetType, edge.targetId, std::nullopt});
        edge.edgeUuid = family != families.end() ? family->edgeUuid : std::optional(newEdgeUuid());
    }
}

std::optional<std::vector<da::IncidentEdgeRow>>
IncidentGraphWriter::computeIncidentEdges(std::int32_t incidentId,
                                          const std::vector<da::IncidentRelatedObjectInfo>& newObjects)
{
    // No value means failure, while an empty vector is a valid result: the new objects simply
    // brought no edges.
    return failSafe([&]() -> std::optional<std::vector<da::IncidentEdgeRow>> {
        std::vector<da::IncidentEdgeRow> edges;
        if (!buildIncidentEdges(incidentId, newObjects, &edges))
            return std::nullopt;
        assignEdgeUuids(incidentId, edges);
        return edges;
    });
}

bool IncidentGraphWriter::linkObjects(std::int32_t incidentId,
                                      const std::vector<da::IncidentRelatedObjectInfo>& objects, utils::TimePoint time,
                                      bool isOrigin)
{
    // Stops at the first refused insert. Objects linked before it stay linked, since nothing is
    // rolled back here.
    for (const da::IncidentRelatedObjectInfo& object : objects)
        if (!m_data.graph.insertIncidentObjectWithNewUuid(incidentId, object.objectId, object.objectType, time,
                                                          isOrigin, m_actor))
            return false;
    return true;
}

bool IncidentGraphWriter::storeEdgesOf(std::int32_t incidentId,
                                       const std::vector<da::IncidentRelatedObjectInfo>& newObjects)
{
    // Edges are computed in full before the insert, so a failed computation writes none.
    const auto edges = computeIncidentEdges(incidentId, newObjects);
    if (!edges)
        return false;
    m_data.graph.bulkInsertIncidentEdges(incidentId, *edges);
    return true;
}

bool IncidentGraphWriter::addObjectsToIncident(std::int32_t incidentId,
                                               const std::vector<da::IncidentRelatedObjectInfo>& objects, bool isOrigin)
{
    return failSafe([&] {
        // Read once, so that the objects of one call share the same time.
        const utils::TimePoint now = m_time.now();
        // Linking must come first: the edge step reads the incident's objects back and would
        // ignore those not yet linked. The && also skips the edges when a link was refused.
        return linkObjects(incidentId, objects, now, isOrigin) && storeEdgesOf(incidentId, objects);
    });
}

bool IncidentGraphWriter::storeEdgesOfLinkedObjects(std::int32_t incidentId,
                                                    const std::vector<da::IncidentRelatedObjectInfo>& objects)
{
    // For objects the caller has already linked; it draws their edges without touching the links.
    return failSafe([&] { return storeEdgesOf(incidentId, objects); });
}

// Appends one entry per requested id, in the order of the request. For ids 7 and 9, where only 7
// has relevant objects and two of them resolve, the entry for 7 holds three objects and the entry
// for 9 holds one, the detection itself.
bool IncidentGraphWriter::getObjectsOfDetections(const std::vector<std::int32_t>& alarmIds,
                                                 std::vector<DetectionObjects>* objects)
{
    return failSafe([&] {
        DetectionObjectsMap relevant;
        if (!getRelevantDetectionObjects(m_data, m_events, alarmIds, &relevant))
            return false;
        // The pointers lead into the map, which is not changed while they are in use.
        std::vector<const std::vector<da::DbObjectAuxiliaryInfo>*> lists;
        for (const auto& [alarmId, list] : relevant)
            lists.push_back(&list);
        utils::ModuleHashMap<da::GenericObjectInfo> modules;
        if (!resolveModules(m_data.objects, lists, &modules))
            return false;
        for (const std::int32_t alarmId : alarmIds)
        {
            DetectionObjects entry{alarmId, {}};
            if (const auto list = relevant.find(alarmId); list != relevant.end())
                for (const da::DbObjectAuxiliaryInfo& reference : list->second)
                    if (const auto object = objectOf(reference, modules))
                        entry.objects.push_back(*object);
            // Added last and without condition, so no entry is empty and linking an entry also
            // links its detection.
            entry.objects.push_back(detectionObject(alarmId));
            objects->push_back(std::move(entry));
        }
        return true;
    });
}

bool IncidentGraphWriter::addDetectionsToIncident(std::int32_t incidentId, const std::vector<std::int32_t>& alarmIds)
{
    return failSafe([&] {
        std::vector<DetectionObjects> detections;
        if (!getObjectsOfDetections(alarmIds, &detections))
            return false;
        std::vector<da::IncidentRelatedObjectInfo> handled;
        handled.reserve(detections.size() * kObjectsPerDetection);
        for (const DetectionObjects& detection : detections)
        {
            // Each detection's objects are linked under that detection's own time. A detection
            // whose information is missing ends the call, leaving the earlier ones linked.
            const std::optional<da::AlarmInfoForIncidentWriter> info =
                m_data.graph.getAlarmInfoForIncident(detection.alarmId);
            if (!info || !linkObjects(incidentId, detection.objects, info->time, false))
                return false;
            handled.insert(handled.end(), detection.objects.begin(), detection.objects.end());
        }
        // One pass after all links are in place, because every edge computation reads the whole
        // incident again. Objects shared by several detections may repeat in the list, which does
        // no harm as it is turned into a set.
        return storeEdgesOf(incidentId, handled);
    });
}

bool IncidentGraphWriter::addDetectionToIncident(std::int32_t incidentId, std::int32_t alarmId, utils::TimePoint time,
                                                 bool isOrigin)
{
    return failSafe([&] {
        std::vector<DetectionObjects> detections;
        // The emptiness check protects the front() call below.
        if (!getObjectsOfDetections({alarmId}, &detections) || detections.empty())
            return false;
        const std::vector<da::IncidentRelatedObjectInfo>& objects = detections.front().objects;
        return linkObjects(incidentId, objects, time, isOrigin) && storeEdgesOf(incidentId, objects);
    });
}

// Recomputes the edges of every incident by treating its linked objects as new. True means each
// one succeeded, which also holds when there are no incidents.
bool IncidentGraphWriter::updateAllIncidentEdges()
{
    return failSafe([&] {
        const std::vector<std::int32_t> incidents = m_data.graph.getIncidentIds();
        bool everyIncident = true;
        for (const std::int32_t incidentId : incidents)
        {
            // A failSafe of its own for each step keeps an error in one incident from ending the
            // loop; the outer one covers reading the incident ids.
            const std::optional<std::vector<da::IncidentRelatedObjectInfo>> objects =
                failSafe([&]() -> std::optional<std::vector<da::IncidentRelatedObjectInfo>> {
                    return getIncidentObjects(incidentId);
                });
            const auto edges = objects ? computeIncidentEdges(incidentId, *objects) : std::nullopt;
            const bool stored = edges && failSafe([&] {
                                    m_data.graph.bulkInsertIncidentEdges(incidentId, *edges);
                                    return true;
                                });
            // The edges are stored before this line combines the answers, so an earlier failure
            // does not keep later incidents from being updated.
            everyIncident = everyIncident && stored;
        }
        return everyIncident;
    });
}

}  // namespace events
