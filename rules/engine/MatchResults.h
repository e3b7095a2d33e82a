#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "db/groups/INode.h"
#include "events/model/AggregateHash.h"
#include "events/model/BaseEvent.h"
#include "events/model/TriggeredRule.h"
#include "rules/conditions/ICondition.h"
#include "rules/engine/IConditionEvaluationCtx.h"
#include "rules/engine/RuleEntry.h"
#include "rules/extended/AggregationScope.h"

class IReporting;

namespace cloudutils
{
class IModuleInfoCache;
}

namespace events
{
class BaseEvent;
class IEventsConsumer;
}  // namespace events

namespace telemetry
{
class ITelemetryClient;
}

namespace rules
{

class CachedConditionEvaluationCtx;

// Turns one match of a rule, not excluded, into events for the evaluator's consumer: the alarm, one
// event per rule action, the store order, hit counts, sequence steps and threshold hits, and the
// diagnostic report. Nothing is executed here; the consumers downstream act on these events. Lives
// for one match on the evaluator's thread.
class MatchResults
{
public:
    struct Match
    {
        const RuleEntry& entry;
        events::BaseEvent& event;
        IConditionEvaluationCtx::ProcessSlot matched;
        bool notNew = false;
        std::uint8_t operationResult = 0;
        EOperationType classifiedType = EOperationType::InvalidOperation;
        bool dropAllowed = false;
        bool perEvent = false;
        std::uint32_t reducedMask = 0;
        const std::vector<RulePtr>& disabledExclusionHits;
        const std::vector<RulePtr>& falseNegatives;
        const std::optional<std::string>& diagnostic;
    };

    MatchResults(IReporting& reporting, telemetry::ITelemetryClient& telemetry,
                 cloudutils::IModuleInfoCache& moduleInfo, events::IEventsConsumer& consumer,
                 CachedConditionEvaluationCtx& context, const ConditionTable& conditions,
                 const groups::INodePtr& computer, std::int32_t role);

    void produce(const Match& match);

    // The key that groups sequence steps and threshold hits: SHA-1 over the computer's UUID (only when
    // something is aggregated on), then the process key for Process and the parent's key for
    // ParentProcess, each when there is such a process.
    static events::AggregateHash aggregationKey(const vqr::AggregateOn& aggregateOn, const groups::INodePtr& computer,
                                                const events::BaseEvent& event);

    // The mask of the actions a match may still take: module marking on module events, process module
    // blocking and resolution always, and the incident report of detections for sequence and threshold
    // rules.
    static std::uint32_t reducedActionMask(std::uint32_t actions, EOperationType type, bool extendedRule) noexcept;

private:
    void emitRuleActions(const Match& match, std::uint32_t mask, const events::TriggeredRule& payload);
    void emitHitCount(const events::BaseEvent& event, std::int32_t id, bool isExclusion, bool isEnabled);
    void increaseRiskScore(const Match& match, const events::TriggeredRule& payload, bool parent);
    void emitAlarm(const Match& match, const events::TriggeredRule& payload);
    void emitHitMetric(const Rule& rule);
    void emitExtended(const Match& match);
    void emitDiagnostic(const Match& match, const events::TriggeredRule& payload);
    // The matched process's parent, or null after logging why a parent action cannot run.
    events::ProcessInfoPtr parentFor(const Match& match, const char* action);

    IReporting& m_reporting;
    telemetry::ITelemetryClient& m_telemetry;
    cloudutils::IModuleInfoCache& m_moduleInfo;
    events::IEventsConsumer& m_consumer;
    CachedConditionEvaluationCtx& m_context;
    const ConditionTable& m_conditions;
    const groups::INodePtr& m_computer;
    std::int32_t m_role;
    std::optional<boost::uuids::uuid> m_alarmId;
};

}  // namespace rules
