/*
 * Declares the storage operations of the incident graph on top of DataAccessArea, behind the
 * IIncidentGraphData interface. Stored objects are named by id and type together, while the public
 * side names nodes and edges by UUID within one incident. An extra node has to be inserted first,
 * because the id it gets is the object id under which the incident then links it. Single-value
 * reads return an optional, so a caller has to handle the case without a value.
 */
#pragma once

#include <memory>
#include <utility>

#include "db/access/DataAccessArea.h"
#include "db/access/IIncidentGraphData.h"

namespace da
{

// IIncidentGraphData on the calling thread's connection of the shared core.
class IncidentGraphDataAccess : public virtual DataAccessArea, public virtual IIncidentGraphData
{
public:
    using time_point = utils::TimePoint;

    // DataAccessArea is a virtual base, so this initializer runs only when the object built is
    // exactly this class; a class derived from it must pass the core to DataAccessArea itself.
    explicit IncidentGraphDataAccess(std::shared_ptr<DataAccessCore> core) : DataAccessArea(std::move(core)) {}

    std::optional<std::int32_t> insertNewIncidentFromRuleAction(const std::u16string& name,
                                                                const std::string& description,
                                                                const std::string& recommendedActions,
                                                                std::int32_t severity, utils::TimePoint creationTime,
                                                                const da::AuditActor* actor,
                                                                std::int32_t accessGroup) override;
    std::optional<da::IncidentSummary> getIncidentSummary(std::int32_t incidentId) override;
    std::optional<da::AlarmInfoForIncidentWriter> getAlarmInfoForIncident(std::int32_t alarmId) override;
    std::optional<std::string> getRuleExplanation(std::int32_t ruleId) override;
    std::optional<std::int32_t> getLastReportedIncidentIdForComputer(std::int32_t computerId) override;
    // The window is a utils::Ticks value, not a number of seconds as the method's name suggests.
    std::optional<std::int32_t> getLastReportedIncidentIdInLastXSeconds(std::int32_t groupId,
                                                                        utils::TimePoint reference,
                                                                        utils::Ticks window) override;
    std::optional<std::int32_t> getLastReportedIncidentIdInLastXSecondsForComputer(std::int32_t computerId,
                                                                                   utils::TimePoint reference,
                                                                                   utils::Ticks window) override;
    // Takes no node UUID, unlike insertIncidentObject, whose caller supplies the UUID the node is
    // to have.
    bool insertIncidentObjectWithNewUuid(std::int32_t incidentId, std::int64_t objectId, ah::DatabaseObjectType type,
                                         utils::TimePoint timestamp, bool isOrigin,
                                         const da::AuditActor* actor) override;
    std::vector<da::IncidentRelatedObjectInfo> getIncidentObjectsInfo(std::int32_t incidentId) override;
    std::vector<std::int32_t> getIncidentIds() override;
    // Edges come grouped by their two endpoints, so several stored edges between the same objects
    // make one family.
    std::vector<da::IncidentEdgeFamily> getIncidentPublicEdgesInfo(std::int32_t incidentId) override;
    // Each row carries its own endpoints and detection. The source must be the smaller endpoint by
    // type, then id: of type 9 with id 4 and type 2 with id 50, the latter is the source.
    void bulkInsertIncidentEdges(std::int32_t incidentId, const std::vector<da::IncidentEdgeRow>& edges) override;
    bool insertIncidentObject(std::int32_t incidentId, std::int64_t objectId, ah::DatabaseObjectType type,
                              utils::TimePoint timestamp, bool isOrigin, const boost::uuids::uuid& nodeUuid,
                              const da::AuditActor* actor) override;
    bool incidentHasObject(std::int32_t incidentId, std::int64_t objectId, ah::DatabaseObjectType type) override;
    std::int64_t insertIncidentExtraNode(const da::IncidentExtraNode& node) override;
    std::vector<da::IncidentGraphPublicNode> getIncidentGraphPublicNodes(std::int32_t incidentId) override;
    std::vector<da::IncidentGraphPublicEdge> getIncidentGraphPublicEdges(std::int32_t incidentId) override;
    std::optional<da::IncidentRelatedObjectInfo>
    getIncidentNodeIdAndTypeByUuid(std::int32_t incidentId, const boost::uuids::uuid& nodeUuid) override;
    bool checkIfIncidentEdgeExists(std::int32_t incidentId, const boost::uuids::uuid& edgeUuid) override;
    void removeIncidentGraphEdge(std::int32_t incidentId, const boost::uuids::uuid& edgeUuid) override;
};

}  // namespace da
