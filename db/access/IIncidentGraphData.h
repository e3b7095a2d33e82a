#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <boost/uuid/uuid.hpp>

#include "common/utils/Ticks.h"
#include "common/vocabulary/audit/ActionHistoryVocabulary.h"
#include "db/access/AuditActor.h"

namespace da
{
struct AlarmInfoForIncidentWriter;
struct IncidentEdgeFamily;
struct IncidentEdgeRow;
struct IncidentExtraNode;
struct IncidentGraphPublicEdge;
struct IncidentGraphPublicNode;
struct IncidentRelatedObjectInfo;
struct IncidentSummary;
}  // namespace da

namespace da
{

// The incidents raised by rule actions, and the objects and edges of local incidents' graphs. The calling rules are
// those of IDataAccess.
class IIncidentGraphData
{
public:
    using time_point = utils::TimePoint;

    virtual ~IIncidentGraphData() = default;

    // Incidents raised by rule actions, and the objects and edges of local incidents' graphs. An actor
    // with no user records the server's own change; no actor records nothing.
    // A new incident of a rule in the access group; its id in incidentId. False when no id comes back.
    virtual bool insertNewIncidentFromRuleAction(const std::u16string& name, const std::string& description,
                                                 const std::string& recommendedActions, std::int32_t severity,
                                                 std::int32_t* incidentId, utils::TimePoint creationTime,
                                                 const AuditActor* actor, std::int32_t accessGroup) = 0;
    // Severity and detections count of an incident; false when there is no such incident.
    virtual bool getIncidentSummary(std::int32_t incidentId, IncidentSummary* incident) = 0;
    // Time, computer, severity score and UUID of a stored detection; false when there is none.
    virtual bool getAlarmInfoForIncident(std::int32_t alarmId, AlarmInfoForIncidentWriter* info) = 0;
    // The message of a rule, which explains what its detections mean; false when there is no such rule.
    virtual bool getRuleExplanation(std::int32_t ruleId, std::string* explanation) = 0;
    // The newest open incident that a rule raised on the computer (or in the group within the window
    // before the reference time); false, incidentId untouched, when there is none.
    virtual bool getLastReportedIncidentIdForComputer(std::int32_t computerId, std::int32_t* incidentId) = 0;
    virtual bool getLastReportedIncidentIdInLastXSeconds(std::int32_t groupId, utils::TimePoint reference,
                                                         utils::Ticks window, std::int32_t* incidentId) = 0;
    virtual bool getLastReportedIncidentIdInLastXSecondsForComputer(std::int32_t computerId, utils::TimePoint reference,
                                                                    utils::Ticks window, std::int32_t* incidentId) = 0;
    // Links an object to an incident under a fresh node UUID; an object linked already keeps its row.
    virtual bool insertIncidentObjectWithNewUuid(std::int32_t incidentId, std::int64_t objectId,
                                                 ah::DatabaseObjectType type, utils::TimePoint timestamp, bool isOrigin,
                                                 const AuditActor* actor) = 0;
    // Calls back once per object of the incident.
    virtual bool getIncidentObjectsInfo(std::int32_t incidentId,
                                        const std::function<void(IncidentRelatedObjectInfo&&)>& callback) = 0;
    virtual bool getIncidentIds(std::vector<std::int32_t>* ids) = 0;
    // The public edges the incident's graph has, one per pair of endpoints.
    virtual bool getIncidentPublicEdgesInfo(std::int32_t incidentId, std::vector<IncidentEdgeFamily>* families) = 0;
    // Stores the edges in one transaction (an edge stored already is kept); false when it did not commit.
    virtual bool bulkInsertIncidentEdges(std::int32_t incidentId, const std::vector<IncidentEdgeRow>& edges) = 0;
    // The graph as the public API names it: nodes and edges by their UUIDs. An object is linked under the
    // node UUID given; an object linked already keeps its row and its node UUID.
    virtual bool insertIncidentObject(std::int32_t incidentId, std::int64_t objectId, ah::DatabaseObjectType type,
                                      utils::TimePoint timestamp, bool isOrigin, const boost::uuids::uuid& nodeUuid,
                                      const AuditActor* actor) = 0;
    // False also when the read fails.
    virtual bool incidentHasObject(std::int32_t incidentId, std::int64_t objectId, ah::DatabaseObjectType type) = 0;
    // Stores a node that exists only in graphs; nodeId receives its id, the object id that links it.
    virtual bool insertIncidentExtraNode(const IncidentExtraNode& node, std::int64_t* nodeId) = 0;
    // The incident's nodes, in the order they were linked; replaces the list.
    virtual bool getIncidentGraphPublicNodes(std::int32_t incidentId, std::vector<IncidentGraphPublicNode>* nodes) = 0;
    // The incident's edges that have a UUID, each with its detections; replaces the list.
    virtual bool getIncidentGraphPublicEdges(std::int32_t incidentId, std::vector<IncidentGraphPublicEdge>* edges) = 0;
    // The object that the incident links under that node UUID; false, outputs untouched, when there is none.
    virtual bool getIncidentNodeIdAndTypeByUuid(std::int32_t incidentId, const boost::uuids::uuid& nodeUuid,
                                                std::int64_t* objectId, ah::DatabaseObjectType* type) = 0;
    virtual bool checkIfIncidentEdgeExists(std::int32_t incidentId, const boost::uuids::uuid& edgeUuid) = 0;
    // Removes every row of the edge, whatever its detections.
    virtual bool removeIncidentGraphEdge(std::int32_t incidentId, const boost::uuids::uuid& edgeUuid) = 0;
};

}  // namespace da
