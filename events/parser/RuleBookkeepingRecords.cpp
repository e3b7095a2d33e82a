/*
 * Turns agent records about the effect of rules into model events and passes them to the context's
 * consumer. Each handler takes its own sub-record from the event, adds the context's current
 * timestamp, and returns the result of consume. Script, hidden command line and exclusion records
 * also need a current process and yield no event without one; drop, store and hit count records do
 * not. Handlers keep no state between calls, so everything they share comes from the context.
 */
#include "events/parser/RuleBookkeepingRecords.h"

#include <cstdint>
#include <optional>
#include <utility>

#include "events/model/DropEvent.h"
#include "events/model/ExclusionFalseNegativeEvent.h"
#include "events/model/HideCommandLineEvent.h"
#include "events/model/ProcessInfo.h"
#include "events/model/RuleHitCount.h"
#include "events/model/ScriptExecutedEvent.h"
#include "events/model/StoreEvent.h"
#include "events/parser/IRecordContext.h"
#include "events/parser/RecordHandlerTable.h"
#include "events/parser/RuleActionRecordInfo.h"
#include "proto/pbEvents/pbEvents.pb.h"

namespace events
{

namespace
{

// The records of this family name their rule by id and cloud rule, under the same field names.
template <typename Record>
TriggeredRule ruleOf(const Record& record)
{
    // Presence is passed on instead of the getter's default value, so fromRuleId can tell an
    // absent id from a sent one and use −1. The cloud rule pointer borrows from the record and is
    // null when the field is absent.
    return RuleActionRecordInfo::fromRuleId(record.has_ruleid() ? std::optional<std::int32_t>(record.ruleid())
                                                                : std::nullopt,
                                            record.has_cloudrule() ? &record.cloudrule() : nullptr);
}

bool handleScriptExecuted(IRecordContext& context, const pbEvents::Event& event)
{
    // A missing process is reported as a record error here, while the other handlers that need one
    // just return false.
    ProcessInfoPtr process = context.currentProcess();
    if (!process)
        return context.reportRecordError("invalid ScriptExecutedRecord: process info");
    ScriptExecutedEvent script(std::move(process), context.currentTimestamp(), ruleOf(event.scriptexecutedrecord()));
    return context.consume(script);
}

bool handleHideCommandLine(IRecordContext& context, const pbEvents::Event& event)
{
    ProcessInfoPtr process = context.currentProcess();
    if (!process)
        return false;
    HideCommandLineEvent hide(std::move(process), context.currentTimestamp(), ruleOf(event.hidecommandlinerecord()));
    return context.consume(hide);
}

bool handleDropEvent(IRecordContext& context, const pbEvents::Event& event)
{
    DropEvent drop(context.currentTimestamp(), ruleOf(event.dropeventrecord()));
    return context.consume(drop);
}

bool handleStoreEvent(IRecordContext& context, const pbEvents::Event& event)
{
    const pbEvents::StoreEventRecord& record = event.storeeventrecord();
    // The rule is held in a local so that the evaluation flag can be added before it moves into
    // the event.
    TriggeredRule rule = ruleOf(record);
    // Absent and false differ: absent means the agent did not say whether the operation was evaluated.
    if (record.has_isoperationevaluated())
        rule.isOperationEvaluated = record.isoperationevaluated();
    StoreEvent store(context.currentTimestamp(), std::move(rule));
    return context.consume(store);
}

bool handleRuleHitCount(IRecordContext& context, const pbEvents::Event& event)
{
    const pbEvents::RuleHitCountRecord& record = event.rulehitcountrecord();
    RuleHitCount hits(context.currentTimestamp());
    // No field is required. Each is copied only when present, so an absent one keeps the default
    // RuleHitCount gives it.
    if (record.has_ruleid())
        hits.ruleId = record.ruleid();
    if (record.has_isexclusion())
        hits.isExclusion = record.isexclusion();
    if (record.has_isenabled())
        hits.isEnabled = record.isenabled();
    if (record.has_count())
        hits.count = record.count();
    return context.consume(hits);
}

bool handleExclusionFalseNegative(IRecordContext& context, const pbEvents::Event& event)
{
    // This record names its rule through an alarm trigger, not by id and cloud rule, so ruleOf
    // does not fit and the context has to translate it.
    TriggeredRule rule = RuleActionRecordInfo::fromAlarmTrigger(
        context, event.exclusionfalsenegativerecord().alarmtriggeredeventrecord());
    ProcessInfoPtr process = context.currentProcess();
    if (!process)
        return false;
    ExclusionFalseNegativeEvent falseNegative(std::move(process), context.currentTimestamp(), std::move(rule));
    return context.consume(falseNegative);
}

}  // namespace

void registerRuleBookkeepingRecords(RecordHandlerTable& table)
{
    table.add(pbEvents::Event::kScriptExecutedRecord, handleScriptExecuted);
    table.add(pbEvents::Event::kDropEventRecord, handleDropEvent);
    table.add(pbEvents::Event::kRuleHitCountRecord, handleRuleHitCount);
    table.add(pbEvents::Event::kStoreEventRecord, handleStoreEvent);
    table.add(pbEvents::Event::kHideCommandLineRecord, handleHideCommandLine);
    table.add(pbEvents::Event::kExclusionFalseNegativeRecord, handleExclusionFalseNegative);
}

}  // namespace events
