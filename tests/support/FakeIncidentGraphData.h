#pragma once

#include "db/access/AlarmInfoForIncidentWriter.h"
#include "db/access/IIncidentGraphData.h"
#include "db/access/IncidentGraphPublic.h"
#include "db/access/IncidentGraphRows.h"
#include "tests/support/FakeDataScript.h"

namespace vqtest
{

// Answers every operation of the area from its script: records the call, throws when the operation is
// refused, and returns the scripted answer (the type's default without one). A test that needs an
// operation to fill its outputs overrides it.
class FakeIncidentGraphData : public da::IIncidentGraphData
{
public:
    bool insertNewIncidentFromRuleAction(const std::u16string&, const std::string&, const std::string&, std::int32_t,
                                         std::int32_t*, utils::TimePoint, const da::AuditActor*, std::int32_t) override
    {
        return script.call<bool>("insertNewIncidentFromRuleAction");
    }
    bool getIncidentSummary(std::int32_t, da::IncidentSummary*) override
    {
        return script.call<bool>("getIncidentSummary");
    }
    bool getAlarmInfoForIncident(std::int32_t, da::AlarmInfoForIncidentWriter*) override
    {
        return script.call<bool>("getAlarmInfoForIncident");
    }
    bool getRuleExplanation(std::int32_t, std::string*) override { return script.call<bool>("getRuleExplanation"); }
    bool getLastReportedIncidentIdForComputer(std::int32_t, std::int32_t*) override
    {
        return script.call<bool>("getLastReportedIncidentIdForComputer");
    }
    bool getLastReportedIncidentIdInLastXSeconds(std::int32_t, utils::TimePoint, utils::Ticks, std::int32_t*) override
    {
        return script.call<bool>("getLastReportedIncidentIdInLastXSeconds");
    }
    bool getLastReportedIncidentIdInLastXSecondsForComputer(std::int32_t, utils::TimePoint, utils::Ticks,
                                                            std::int32_t*) override
    {
        return script.call<bool>("getLastReportedIncidentIdInLastXSecondsForComputer");
    }
    bool insertIncidentObjectWithNewUuid(std::int32_t, std::int64_t, ah::DatabaseObjectType, utils::TimePoint, bool,
                                         const da::AuditActor*) override
    {
        return script.call<bool>("insertIncidentObjectWithNewUuid");
    }
    bool getIncidentObjectsInfo(std::int32_t, const std::function<void(da::IncidentRelatedObjectInfo&&)>&) override
    {
        return script.call<bool>("getIncidentObjectsInfo");
    }
    bool getIncidentIds(std::vector<std::int32_t>*) override { return script.call<bool>("getIncidentIds"); }
    bool getIncidentPublicEdgesInfo(std::int32_t, std::vector<da::IncidentEdgeFamily>*) override
    {
        return script.call<bool>("getIncidentPublicEdgesInfo");
    }
    bool bulkInsertIncidentEdges(std::int32_t, const std::vector<da::IncidentEdgeRow>&) override
    {
        return script.call<bool>("bulkInsertIncidentEdges");
    }
    bool insertIncidentObject(std::int32_t, std::int64_t, ah::DatabaseObjectType, utils::TimePoint, bool,
                              const boost::uuids::uuid&, const da::AuditActor*) override
    {
        return script.call<bool>("insertIncidentObject");
    }
    bool incidentHasObject(std::int32_t, std::int64_t, ah::DatabaseObjectType) override
    {
        return script.call<bool>("incidentHasObject");
    }
    bool insertIncidentExtraNode(const da::IncidentExtraNode&, std::int64_t*) override
    {
        return script.call<bool>("insertIncidentExtraNode");
    }
    bool getIncidentGraphPublicNodes(std::int32_t, std::vector<da::IncidentGraphPublicNode>*) override
    {
        return script.call<bool>("getIncidentGraphPublicNodes");
    }
    bool getIncidentGraphPublicEdges(std::int32_t, std::vector<da::IncidentGraphPublicEdge>*) override
    {
        return script.call<bool>("getIncidentGraphPublicEdges");
    }
    bool getIncidentNodeIdAndTypeByUuid(std::int32_t, const boost::uuids::uuid&, std::int64_t*,
                                        ah::DatabaseObjectType*) override
    {
        return script.call<bool>("getIncidentNodeIdAndTypeByUuid");
    }
    bool checkIfIncidentEdgeExists(std::int32_t, const boost::uuids::uuid&) override
    {
        return script.call<bool>("checkIfIncidentEdgeExists");
    }
    bool removeIncidentGraphEdge(std::int32_t, const boost::uuids::uuid&) override
    {
        return script.call<bool>("removeIncidentGraphEdge");
    }

    FakeDataScript script;
};

}  // namespace vqtest
