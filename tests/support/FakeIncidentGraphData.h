/*
 * Imitates the incident graph store with scripted results and keeps no incidents, nodes or edges.
 * Insertions and removals leave just their name in the script, so the lookups and existence checks
 * do not follow from them. A test scripts both sides of such a sequence: what the insertion
 * reports and what the later reads return. Refusing one operation leaves the others working, which
 * lets a test fail a sequence halfway.
 */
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
    std::optional<std::int32_t> insertNewIncidentFromRuleAction(const std::u16string&, const std::string&,
                                                                const std::string&, std::int32_t, utils::TimePoint,
                                                                const da::AuditActor*, std::int32_t) override
    {
        // The same id comes back on every call: with std::optional<std::int32_t>(7) scripted, two
        // insertions both report 7. Unscripted, the result is std::nullopt.
        return script.call<std::optional<std::int32_t>>("insertNewIncidentFromRuleAction");
    }
    std::optional<da::IncidentSummary> getIncidentSummary(std::int32_t) override
    {
        return script.call<std::optional<da::IncidentSummary>>("getIncidentSummary");
    }
    std::optional<da::AlarmInfoForIncidentWriter> getAlarmInfoForIncident(std::int32_t) override
    {
        return script.call<std::optional<da::AlarmInfoForIncidentWriter>>("getAlarmInfoForIncident");
    }
    std::optional<std::string> getRuleExplanation(std::int32_t) override
    {
        return script.call<std::optional<std::string>>("getRuleExplanation");
    }
    std::optional<std::int32_t> getLastReportedIncidentIdForComputer(std::int32_t) override
    {
        return script.call<std::optional<std::int32_t>>("getLastReportedIncidentIdForComputer");
    }
    std::optional<std::int32_t> getLastReportedIncidentIdInLastXSeconds(std::int32_t, utils::TimePoint,
                                                                        utils::Ticks) override
    {
        // The time point and the interval are ignored, so no time window is applied; the test
        // decides whether a recent incident exists by scripting an id or leaving std::nullopt.
        return script.call<std::optional<std::int32_t>>("getLastReportedIncidentIdInLastXSeconds");
    }
    std::optional<std::int32_t> getLastReportedIncidentIdInLastXSecondsForComputer(std::int32_t, utils::TimePoint,
                                                                                   utils::Ticks) override
    {
        // Has its own key, so an answer scripted for the variant without a computer does not apply
        // here.
        return script.call<std::optional<std::int32_t>>("getLastReportedIncidentIdInLastXSecondsForComputer");
    }
    bool insertIncidentObjectWithNewUuid(std::int32_t, std::int64_t, ah::DatabaseObjectType, utils::TimePoint, bool,
                                         const da::AuditActor*) override
    {
        // Unscripted, this returns false, so code that relies on a successful insertion needs a
        // scripted true. No uuid is generated.
        return script.call<bool>("insertIncidentObjectWithNewUuid");
    }
    std::vector<da::IncidentRelatedObjectInfo> getIncidentObjectsInfo(std::int32_t) override
    {
        return script.call<std::vector<da::IncidentRelatedObjectInfo>>("getIncidentObjectsInfo");
    }
    std::vector<std::int32_t> getIncidentIds() override
    {
        return script.call<std::vector<std::int32_t>>("getIncidentIds");
    }
    std::vector<da::IncidentEdgeFamily> getIncidentPublicEdgesInfo(std::int32_t) override
    {
        // An empty vector is the default, which reads as an incident without edges.
        return script.call<std::vector<da::IncidentEdgeFamily>>("getIncidentPublicEdgesInfo");
    }
    void bulkInsertIncidentEdges(std::int32_t, const std::vector<da::IncidentEdgeRow>&) override
    {
        // The rows are discarded; getIncidentPublicEdgesInfo and getIncidentGraphPublicEdges do
        // not return them afterwards.
        script.call<void>("bulkInsertIncidentEdges");
    }
    bool insertIncidentObject(std::int32_t, std::int64_t, ah::DatabaseObjectType, utils::TimePoint, bool,
                              const boost::uuids::uuid&, const da::AuditActor*) override
    {
        // Recorded apart from insertIncidentObjectWithNewUuid, so the call list shows whether the
        // caller supplied the uuid.
        return script.call<bool>("insertIncidentObject");
    }
    bool incidentHasObject(std::int32_t, std::int64_t, ah::DatabaseObjectType) override
    {
        // Answers alike for every object and incident, so scripting true makes even an object that
        // was never inserted look present.
        return script.call<bool>("incidentHasObject");
    }
    std::int64_t insertIncidentExtraNode(const da::IncidentExtraNode&) override
    {
        // The default id is 0, and several nodes inserted in a row share whichever id is scripted;
        // code that tells nodes apart by id needs an override that counts up.
        return script.call<std::int64_t>("insertIncidentExtraNode");
    }
    std::vector<da::IncidentGraphPublicNode> getIncidentGraphPublicNodes(std::int32_t) override
    {
        return script.call<std::vector<da::IncidentGraphPublicNode>>("getIncidentGraphPublicNodes");
    }
    std::vector<da::IncidentGraphPublicEdge> getIncidentGraphPublicEdges(std::int32_t) override
    {
        return script.call<std::vector<da::IncidentGraphPublicEdge>>("getIncidentGraphPublicEdges");
    }
    std::optional<da::IncidentRelatedObjectInfo> getIncidentNodeIdAndTypeByUuid(std::int32_t,
                                                                                const boost::uuids::uuid&) override
    {
        // The uuid is not matched against anything, so an unknown uuid is simulated by leaving the
        // answer at std::nullopt.
        return script.call<std::optional<da::IncidentRelatedObjectInfo>>("getIncidentNodeIdAndTypeByUuid");
    }
    bool checkIfIncidentEdgeExists(std::int32_t, const boost::uuids::uuid&) override
    {
        return script.call<bool>("checkIfIncidentEdgeExists");
    }
    void removeIncidentGraphEdge(std::int32_t, const boost::uuids::uuid&) override
    {
        // Does not affect checkIfIncidentEdgeExists: if that is scripted true, it remains true
        // after the removal.
        script.call<void>("removeIncidentGraphEdge");
    }

    // Refused calls are listed here too, because the name is recorded before the refusal is
    // checked.
    FakeDataScript script;
};

}  // namespace vqtest
