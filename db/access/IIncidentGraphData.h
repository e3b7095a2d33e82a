#pragma once

#include <cstdint>
#include <optional>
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
// those of DataAreas.
class IIncidentGraphData
{
public:
    using time_point = utils::TimePoint;

    virtual ~IIncidentGraphData() = default;

    // Incidents raised by rule actions, and the objects and edges of local incidents' graphs. An actor
    // with no user records the server's own change; no actor records nothing.
    // A new incident of a rule in the access group; its id, none when no id comes back or the audit
    // record could not be stored (the incident is then undone).
    virtual std::optional<std::int32_t> insertNewIncidentFromRuleAction(
        const std::u16string& name, const std::string& description, const std::string& recommendedActions,
        std::int32_t severity, utils::TimePoint creationTime, const AuditActor* actor, std::int32_t accessGroup) = 0;
    // Severity and detections count of an incident; none when there is no such incident.
    virtual std::optional<IncidentSummary> getIncidentSummary(std::int32_t incidentId) = 0;
    // Time, computer, severity score and UUID of a stored detection; none when there is none.
    virtual std::optional<AlarmInfoForIncidentWriter> getAlarmInfoForIncident(std::int32_t alarmId) = 0;
    // The message of a rule, which explains what its detections mean; none when there is no such rule.
    virtual std::optional<std::string> getRuleExplanation(std::int32_t ruleId) = 0;
    // The newest open incident that a rule raised on the computer (or in the group within the window
    // before the reference time); none when there is none.
    virtual std::optional<std::int32_t> getLastReportedIncidentIdForComputer(std::int32_t computerId) = 0;
    virtual std::optional<std::int32_t>
    getLastReportedIncidentIdInLastXSeconds(std::int32_t groupId, utils::TimePoint reference, utils::Ticks window) = 0;
    virtual std::optional<std::int32_t> getLastReportedIncidentIdInLastXSecondsForComputer(std::int32_t computerId,
                                                                                           utils::TimePoint reference,
                                                                                           utils::Ticks window) = 0;
    // Links an object to an incident under a fresh node UUID; an object linked already keeps its row.
    // False when the audit record could not be stored and the link was undone.
    virtual bool insertIncidentObjectWithNewUuid(std::int32_t incidentId, std::int64_t objectId,
                                                 ah::DatabaseObjectType type, utils::TimePoint timestamp, bool isOrigin,
                                                 const AuditActor* actor) = 0;
    // The objects of the incident.
    virtual std::vector<IncidentRelatedObjectInfo> getIncidentObjectsInfo(std::int32_t incidentId) = 0;
    virtual std::vector<std::int32_t> getIncidentIds() = 0;
    // The public edges the incident's graph has, one per pair of endpoints.
    virtual std::vector<IncidentEdgeFamily> getIncidentPublicEdgesInfo(std::int32_t incidentId) = 0;
    // Stores the edges in one transaction (an edge stored already is kept): all of them or, when the
    // database fails, none.
    virtual void bulkInsertIncidentEdges(std::int32_t incidentId, const std::vector<IncidentEdgeRow>& edges) = 0;
    // The graph as the public API names it: nodes and edges by their UUIDs. An object is linked under the
    // node UUID given; an object linked already keeps its row and its node UUID. False when the audit
    // record could not be stored and the link was undone.
    virtual bool insertIncidentObject(std::int32_t incidentId, std::int64_t objectId, ah::DatabaseObjectType type,
                                      utils::TimePoint timestamp, bool isOrigin, const boost::uuids::uuid& nodeUuid,
                                      const AuditActor* actor) = 0;
    virtual bool incidentHasObject(std::int32_t incidentId, std::int64_t objectId, ah::DatabaseObjectType type) = 0;
    // Stores a node that exists only in graphs; its id, the object id that links it.
    virtual std::int64_t insertIncidentExtraNode(const IncidentExtraNode& node) = 0;
    // The incident's nodes, in the order they were linked.
    virtual std::vector<IncidentGraphPublicNode> getIncidentGraphPublicNodes(std::int32_t incidentId) = 0;
    // The incident's edges that have a UUID, each with its detections.
    virtual std::vector<IncidentGraphPublicEdge> getIncidentGraphPublicEdges(std::int32_t incidentId) = 0;
    // The object that the incident links under that node UUID; none when there is none.
    virtual std::optional<IncidentRelatedObjectInfo>
    getIncidentNodeIdAndTypeByUuid(std::int32_t incidentId, const boost::uuids::uuid& nodeUuid) = 0;
    virtual bool checkIfIncidentEdgeExists(std::int32_t incidentId, const boost::uuids::uuid& edgeUuid) = 0;
    // Removes every row of the edge, whatever its detections.
    virtual void removeIncidentGraphEdge(std::int32_t incidentId, const boost::uuids::uuid& edgeUuid) = 0;
};

}  // namespace da
