/*
 * Builds a TriggeredRule from either of two record shapes: an alarm trigger that the context
 * translates, or a rule id and cloud rule given directly.
 */
#include "events/parser/RuleActionRecordInfo.h"

#include <utility>

#include "events/parser/IRecordContext.h"
#include "events/schema/FixedBytes.h"
#include "proto/pbEvents/pbEvents.pb.h"

namespace events
{

TriggeredRule RuleActionRecordInfo::fromAlarmTrigger(const IRecordContext& context,
                                                     const pbEvents::AlarmTriggeredEventRecord& record)
{
    TriggeredRule rule;
    // Only the TriggeredRuleInfo part is assigned; the alarm UUID arrives separately, written
    // through the second argument.
    static_cast<TriggeredRuleInfo&>(rule) = context.toRuleActionInfo(record, rule.alarmUuid);
    return rule;
}

TriggeredRule RuleActionRecordInfo::fromRuleId(std::optional<std::int32_t> ruleId, const pbEvents::CloudRule* cloudRule)
{
    TriggeredRule rule;
    rule.ruleId = ruleId.value_or(-1);
    if (cloudRule != nullptr)
        rule.cloudRule = CloudRuleIdentity{bundle::uuidOrNil(cloudRule->ruledefinitionuuid()),
                                           bundle::uuidOrNil(cloudRule->ruleuuid())};
    return rule;
}

}  // namespace events
