#pragma once

#include <cstdint>

#include "common/utils/Ticks.h"
#include "db/access/AlarmKindInfo.h"

namespace da
{

// One of the counts behind the alarm flood barriers, asked together with the others of an upload: the
// alarms of a kind since a time, on the kind's scope or on all, or the alarms of a rule on a computer
// within a period that ends now.
struct AlarmFloodCount
{
    enum class Scope
    {
        // getAlarmsCountForGivenPeriodAndKind on the key's scope.
        KindOnGroup,
        // getAlarmsCountForGivenPeriodAndKind on all scopes.
        KindOnAll,
        // getAlarmsCountForGivenPeriodAndRule.
        Rule,
    };

    Scope scope = Scope::KindOnGroup;
    // For the kind counts.
    da::AlarmKindInfo kind;
    utils::TimePoint since{};
    // For the rule count.
    std::int32_t ruleId = 0;
    std::int32_t groupId = 0;
    std::int64_t periodSeconds = 0;
};

}  // namespace da
