#include "events/parser/RuleMatchRecords.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <boost/uuid/uuid.hpp>

#include "common/identifiers/UniqueModuleIdentifier.h"
#include "common/utils/Ticks.h"
#include "events/model/AggregateHash.h"
#include "events/model/IsolationByRuleEvent.h"
#include "events/model/LogOutEvent.h"
#include "events/model/MarkAsResolvedEvent.h"
#include "events/model/ProcessInfo.h"
#include "events/model/RebootEvent.h"
#include "events/model/RuleMarkedSuspiciousModuleEvent.h"
#include "events/model/RuleMatchedSequenceStepEvent.h"
#include "events/model/RuleMatchedThresholdHitEvent.h"
#include "events/model/ShutdownEvent.h"
#include "events/model/TriggeredRule.h"
#include "events/parser/ExactWidthHash.h"
#include "events/parser/IRecordContext.h"
#include "events/parser/RecordHandlerTable.h"
#include "events/schema/FixedBytes.h"
#include "proto/pbEvents/pbEvents.pb.h"

namespace events
{

// File-local names sit in a namespace of their own: unity builds put several handler files into one
// translation unit, where their anonymous namespaces merge.
namespace
{
namespace rule_match
{

TriggeredRule ruleOf(IRecordContext& context, const pbEvents::AlarmTriggeredEventRecord& record)
{
    TriggeredRuleContext circumstances;
    TriggeredRuleInfo info = context.toRuleActionInfo(record, circumstances.alarmUuid);
    return TriggeredRule(std::move(info), std::move(circumstances));
}

// The legacy `sha1` is deprecated for writers; older agents still send it instead of `umid`.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
// The module a RuleMarkedSuspiciousModuleRecord names: its umid when present, else the legacy SHA-1.
// Hashes of the wrong width count as absent, so the identity may come out empty.
utils::UniqueModuleIdentifier markedModule(IRecordContext& context,
                                           const pbEvents::RuleMarkedSuspiciousModuleRecord& record)
{
    if (record.has_umid())
        return context.toUniqueModuleIdentifier(record.umid());
    return utils::UniqueModuleIdentifier(exactWidthHash<20>(record.sha1()), std::nullopt);
}

bool handleRuleMarkedSuspiciousModule(IRecordContext& context, const pbEvents::RuleMarkedSuspiciousModuleRecord& record)
{
    constexpr std::string_view kInvalid = "invalid RuleMarkedSuspiciousModuleRecord";
    if (!record.has_alarmtriggeredeventrecord() || !record.alarmtriggeredeventrecord().has_ruleid() ||
        (!record.has_sha1() && !record.has_umid()))
        return context.reportRecordError(kInvalid);
    // A mark without a module it can name would only mark nothing in the process.
    utils::UniqueModuleIdentifier module = markedModule(context, record);
    if (module.empty())
        return context.reportRecordError(kInvalid);

    ProcessInfoPtr process = context.currentProcess();
    if (!process)
        return context.reportRecordError("Invalid RuleMarkedSuspiciousModuleRecord: no process information for PID {}",
                                         context.currentPid());

    RuleMarkedSuspiciousModuleEvent event(std::move(process), context.currentTimestamp(),
                                          ruleOf(context, record.alarmtriggeredeventrecord()), std::move(module));
    context.consume(event);
    return true;
}

#pragma GCC diagnostic pop

// The payload both matcher records share. An alarm UUID of another length than 16 bytes is nil, and
// an aggregate hash of another length than 20 bytes (or none) is all zero.
SequenceStep matchedStep(IRecordContext& context, std::int32_t ruleId, const std::string& alarmUuid,
                         const std::string& aggregateHash, const pbEvents::SetTimestampRecord& triggerTime)
{
    SequenceStep step;
    step.ruleId = ruleId;
    step.alarmUuid = bundle::uuidOrNil(alarmUuid);
    step.aggregateHash = exactWidthHash<20>(aggregateHash).value_or(AggregateHash{});
    step.triggerTime = context.toTimePointOrZero(triggerTime);
    return step;
}

bool handleRuleMatchedSequenceStep(IRecordContext& context, const pbEvents::RuleMatchedSequenceStepRecord& record)
{
    // Nothing is required here: agents send steps with whatever they know, and defaults stand in.
    SequenceStep step =
        matchedStep(context, record.ruleid(), record.alarmuuid(), record.aggregatehash(), record.triggertime());
    step.sequenceStepCount = record.sequencestepcount();
    step.currentStep = record.currentstep();
    RuleMatchedSequenceStepEvent event(context.currentTimestamp(), step);
    context.consume(event);
    return true;
}

bool handleRuleMatchedThreshold(IRecordContext& context, const pbEvents::RuleMatchedThresholdRecord& record)
{
    if (!record.has_ruleid() || !record.has_alarmuuid() || !record.has_aggregatehash() || !record.has_triggertime())
        return context.reportRecordError("Invalid RuleMatchedThresholdRecord");
    const SequenceStep step =
        matchedStep(context, record.ruleid(), record.alarmuuid(), record.aggregatehash(), record.triggertime());
    RuleMatchedThresholdHitEvent event(context.currentTimestamp());
    event.ruleId = step.ruleId;
    event.alarmUuid = step.alarmUuid;
    event.aggregateHash = step.aggregateHash;
    event.triggerTime = step.triggerTime;
    context.consume(event);
    return true;
}

// The rule actions that carry nothing but their rule. They act on the computer, not on a process;
// an absent rule record reads as the message's default (rule id -1, no UUIDs).
template <typename ActionEvent, typename ActionRecord>
bool handleRuleAction(IRecordContext& context, const ActionRecord& record, utils::TimePoint timestamp)
{
    ActionEvent event(timestamp, ruleOf(context, record.alarmtriggeredeventrecord()));
    context.consume(event);
    return true;
}

bool handleMarkAsResolved(IRecordContext& context, const pbEvents::MarkAsResolvedRecord& record)
{
    if (!record.has_alarmtriggeredeventrecord())
        return context.reportRecordError("Missing alarmtriggeredeventrecord!");
    if (!record.has_alarmtoresolveuuid() || record.alarmtoresolveuuid().size() != 16)
        return context.reportRecordError("Missing alarmtoresolveuuid!");
    MarkAsResolvedEvent event(utils::TimePoint{}, ruleOf(context, record.alarmtriggeredeventrecord()));
    event.alarmToResolve = bundle::uuidOrNil(record.alarmtoresolveuuid());
    context.consume(event);
    return true;
}

}  // namespace rule_match
}  // namespace

void registerRuleMatchRecords(RecordHandlerTable& table)
{
    table.add(
        pbEvents::Event::kRuleMarkedSuspiciousModuleRecord, [](IRecordContext& context, const pbEvents::Event& record) {
            return rule_match::handleRuleMarkedSuspiciousModule(context, record.rulemarkedsuspiciousmodulerecord());
        });
    table.add(pbEvents::Event::kRuleMatchedSequenceStepRecord,
              [](IRecordContext& context, const pbEvents::Event& record) {
                  return rule_match::handleRuleMatchedSequenceStep(context, record.rulematchedsequencesteprecord());
              });
    table.add(pbEvents::Event::kRuleMatchedThresholdRecord, [](IRecordContext& context, const pbEvents::Event& record) {
        return rule_match::handleRuleMatchedThreshold(context, record.rulematchedthresholdrecord());
    });
    table.add(pbEvents::Event::kIsolationByRuleRecord, [](IRecordContext& context, const pbEvents::Event& record) {
        return rule_match::handleRuleAction<IsolationByRuleEvent>(context, record.isolationbyrulerecord(),
                                                                  utils::TimePoint{});
    });
    table.add(pbEvents::Event::kShutdownRecord, [](IRecordContext& context, const pbEvents::Event& record) {
        return rule_match::handleRuleAction<ShutdownEvent>(context, record.shutdownrecord(), utils::TimePoint{});
    });
    table.add(pbEvents::Event::kRebootRecord, [](IRecordContext& context, const pbEvents::Event& record) {
        return rule_match::handleRuleAction<RebootEvent>(context, record.rebootrecord(), utils::TimePoint{});
    });
    // The one rule action that keeps the time of its record: when the user was logged out is shown.
    table.add(pbEvents::Event::kLogOutRecord, [](IRecordContext& context, const pbEvents::Event& record) {
        return rule_match::handleRuleAction<LogOutEvent>(context, record.logoutrecord(), context.currentTimestamp());
    });
    table.add(pbEvents::Event::kMarkAsResolvedRecord, [](IRecordContext& context, const pbEvents::Event& record) {
        return rule_match::handleMarkAsResolved(context, record.markasresolvedrecord());
    });
}

}  // namespace events
