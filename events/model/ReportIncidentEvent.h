#pragma once

#include "events/model/AggregateHash.h"
#include "events/model/RuleActionEvent.h"

#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace events
{

// How alarms of a rule are grouped into one incident.
struct IncidentGrouping
{
    enum Kind : std::int32_t
    {
        ByComputer = 0,
        ByTime = 1,
        ByTimeAndComputer = 2,
    };
    utils::Ticks duration{};  // the time window of kinds 1 and 2
    std::int32_t kind = ByComputer;
};

// An alarm to put into the incident: its UUID, or the id of a stored alarm.
using AlarmReference = std::variant<boost::uuids::uuid, std::int32_t>;

// The aggregated match of a sequence or threshold rule that completed.
struct AggregatedMatch
{
    std::int32_t ruleId = -1;
    AggregateHash aggregateHash{};
    utils::TimePoint firstMatchTime{};
    utils::TimePoint lastMatchTime{};
    std::int32_t computerId = 0;
    utils::Ticks interval{};  // the threshold's window, which alarms arriving later are measured against
};

// Open an incident, or add alarms to one.
class ReportIncidentEvent : public RuleActionEvent
{
public:
    using RuleActionEvent::RuleActionEvent;
    ReportIncidentEvent(const ReportIncidentEvent&) = default;

    VQ_EVENT_OPERATIONS;

    std::optional<IncidentGrouping> grouping;  // empty: no grouping
    std::u16string ruleName;
    std::vector<AlarmReference> alarms;
    std::optional<AggregatedMatch> aggregation;  // set for a completed sequence or threshold match
};

}  // namespace events
