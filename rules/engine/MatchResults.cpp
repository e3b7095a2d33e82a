/*
 * Turns one rule match into the events that follow from it and feeds them to the batch's consumer.
 * Control enters at produce, which settles the action mask and the alarm id, builds one payload,
 * and then branches: ordinary active rules go through their action bits, extended ones emit a
 * sequence step or a threshold hit. Diagnostics, storing, false negatives and hit counts follow,
 * partly for silent rules too. The alarm id is a member shared by these steps, so it must be
 * settled before any of them runs. Actions that change a process also drop it from the evaluation
 * context.
 */
#include "rules/engine/MatchResults.h"

#include <array>
#include <cstring>
#include <utility>
#include <variant>

#include <boost/uuid/random_generator.hpp>
#include <boost/uuid/uuid_io.hpp>
#include <fmt/format.h>

#include "cloud/modinfo/IModuleInfoCache.h"
#include "cloud/telemetry/ITelemetryClient.h"
#include "cloud/telemetry/MetricTypes.h"
#include "common/reporting/IReporting.h"
#include "common/utils/FileUtils.h"
#include "common/utils/TextConversion.h"
#include "db/access/ModuleMetadata.h"
#include "events/model/AlarmEvent.h"
#include "events/model/BlockModuleEvent.h"
#include "events/model/BlockProcessExecutableEvent.h"
#include "events/model/BlockProcessSuspiciousModulesEvent.h"
#include "events/model/CodeInjectionEvent.h"
#include "events/model/DiagnosticEvent.h"
#include "events/model/DllLoadEvent.h"
#include "events/model/DriverEvent.h"
#include "events/model/DropEvent.h"
#include "events/model/DropProcessEvent.h"
#include "events/model/ExclusionFalseNegativeEvent.h"
#include "events/model/HideCommandLineEvent.h"
#include "events/model/IEventsConsumer.h"
#include "events/model/IsolationByRuleEvent.h"
#include "events/model/KillProcessEvent.h"
#include "events/model/LogOutEvent.h"
#include "events/model/MarkAsCompromisedEvent.h"
#include "events/model/MarkAsResolvedEvent.h"
#include "events/model/ModuleDropEvent.h"
#include "events/model/ModuleSignType.h"
#include "events/model/ProcessInfo.h"
#include "events/model/RebootEvent.h"
#include "events/model/ReferencedModuleEvent.h"
#include "events/model/ReportIncidentEvent.h"
#include "events/model/RiskScoreIncreasedEvent.h"
#include "events/model/RuleActivatedAlarmEvent.h"
#include "events/model/RuleHitCount.h"
#include "events/model/RuleMarkedSuspiciousModuleEvent.h"
#include "events/model/RuleMatchedSequenceStepEvent.h"
#include "events/model/RuleMatchedThresholdHitEvent.h"
#include "events/model/ScriptExecutedEvent.h"
#include "events/model/ShutdownEvent.h"
#include "events/model/StoreEvent.h"
#include "events/model/SubmitToSandvaultEvent.h"
#include "rules/engine/CachedConditionEvaluationCtx.h"
#include "rules/explain/AlarmDiagnosticWriter.h"
#include "rules/model/Rule.h"
#include "rules/providers/PerEventOperation.h"

namespace rules
{

namespace match_results_detail
{

// Rule actions are addressed by bit position, so bit(21) is 0x200000; n must stay below 32.
constexpr std::uint32_t bit(unsigned n) noexcept
{
    return 1u << n;
}

// A module without any hash is no module: agents send such records, and nothing can be blocked,
// marked or submitted by it.
bool hasHash(const utils::UniqueModuleIdentifier& module) noexcept
{
    return module.sha1.has_value() || module.sha256.has_value();
}

// The module an event is about, for the module actions that the event kind allows.
std::optional<utils::UniqueModuleIdentifier> moduleOf(const events::BaseEvent& event, bool dll, bool drop,
                                                      bool referenced, bool driver)
{
    // Each flag admits one event kind. An event whose kind is switched off fails the remaining
    // casts as well and leaves the result empty.
    std::optional<utils::UniqueModuleIdentifier> module;
    if (const auto* load = dynamic_cast<const events::DllLoadEvent*>(&event); dll && load)
        module = load->dllHash;
    else if (const auto* dropped = dynamic_cast<const events::ModuleDropEvent*>(&event); drop && dropped)
        module = dropped->targetHash;
    else if (const auto* ref = dynamic_cast<const events::ReferencedModuleEvent*>(&event); referenced && ref)
        module = ref->moduleIdentifier;
    else if (const auto* drv = dynamic_cast<const events::DriverEvent*>(&event); driver && drv)
        module = drv->moduleHash;
    if (module && !hasHash(*module))
        module.reset();
    return module;
}

// Null unless the event is itself an alarm sent by an agent, so callers also use it as the test
// for that.
const events::AlarmEvent* agentAlarm(const events::BaseEvent& event)
{
    return dynamic_cast<const events::AlarmEvent*>(&event);
}

std::string processPath(const events::ProcessInfo* process)
{
    return process ? utils::toUtf8(process->imagePath.toString(false)) : std::string("UNKNOWN");
}

}  // namespace match_results_detail

MatchResults::MatchResults(IReporting& reporting, telemetry::ITelemetryClient& telemetry,
                           cloudutils::IModuleInfoCache& moduleInfo, events::IEventsConsumer& consumer,
                           CachedConditionEvaluationCtx& context, const ConditionTable& conditions,
                           const groups::INodePtr& computer, std::int32_t role)
    : m_reporting(reporting),
      m_telemetry(telemetry),
      m_moduleInfo(moduleInfo),
      m_consumer(consumer),
      m_context(context),
      m_conditions(conditions),
      m_computer(computer),
      m_role(role)
{
}

// Picks the actions that stay meaningful when the full set is not to be repeated. For example,
// 0x600001 (bits 0, 21 and 22) becomes 0x600000 for a LoadDLL and 0x400000 for an operation that
// names no module.
std::uint32_t MatchResults::reducedActionMask(std::uint32_t actions, EOperationType type, bool extendedRule) noexcept
{
    using match_results_detail::bit;
    // These three bits survive for every operation type.
    std::uint32_t reduced = actions & (bit(22) | bit(23) | bit(25));
    if ((actions & bit(21)) != 0 && (type == EOperationType::ModuleDrop || type == EOperationType::LoadDLL ||
                                     type == EOperationType::LoadDriver || type == EOperationType::UnloadDriver))
        reduced |= bit(21);
    // Bit 18 needs both conditions: an extended rule matching anything other than a Detection
    // loses it, and so does an ordinary rule.
    if ((actions & bit(18)) != 0 && type == EOperationType::Detection && extendedRule)
        reduced |= bit(18);
    return reduced;
}

// Hashes the computer identity and the chosen process keys, so that matches with equal keys can be
// grouped. With process and parent scopes the input is 16 + 8 + 8 = 32 bytes.
events::AggregateHash MatchResults::aggregationKey(const vqr::AggregateOn& aggregateOn,
                                                   const groups::INodePtr& computer, const events::BaseEvent& event)
{
    std::vector<std::uint8_t> data;
    // With no scope at all nothing is added, not even the computer, so such matches share the hash
    // of an empty input whichever computer they come from.
    if (!aggregateOn.empty())
    {
        // A missing computer still contributes sixteen zero bytes, which keeps the layout of the
        // input the same.
        boost::uuids::uuid identity{};
        if (computer)
            identity = computer->name().uuid;
        data.insert(data.end(), identity.begin(), identity.end());
    }
    // The key is appended as its eight bytes in memory order.
    const auto appendKey = [&data](std::int64_t key) {
        std::array<std::uint8_t, sizeof(key)> bytes{};
        std::memcpy(bytes.data(), &key, sizeof(key));
        data.insert(data.end(), bytes.begin(), bytes.end());
    };
    // Keys follow the order of aggregateOn, so the same scopes in another order give another hash.
    // The event's own process is used, not the process the rule matched, and a scope whose process
    // is absent adds nothing.
    for (const std::int32_t scope : aggregateOn)
    {
        if (scope == static_cast<std::int32_t>(vqr::AggregationScope::Process) && event.process)
            appendKey(event.process->uniqueIdentifier);
        else if (scope == static_cast<std::int32_t>(vqr::AggregationScope::ParentProcess) && event.process &&
                 event.process->parent)
            appendKey(event.process->parent->uniqueIdentifier);
    }
    events::AggregateHash key{};
    utils::computeSha1(key, data.data(), data.size());
    return key;
}

// The order matters: the mask decides the alarm id, the id goes into the payload, and the payload
// is copied into the events sent afterwards.
void MatchResults::produce(const Match& match)
{
    using match_results_detail::bit;
    const Rule& rule = *match.entry.rule;
    // The process the rule matched, which need not be the one the event names; it is null when the
    // match names none.
    const events::ProcessInfoPtr process = match.matched ? *match.matched : nullptr;
    const bool active = !rule.silent();
    const bool extended = rule.isExtendedIncidentRule();

    std::uint32_t mask = rule.flags().bits;
    // Without a process in the event only incident reporting (18) and resolving (25) remain, even
    // if the rule asks for more. This test comes first, so reducedMask is not used for such
    // events.
    if (!match.event.process)
        mask &= bit(18) | bit(25);
    else if (match.notNew && !match.perEvent)
        mask = match.reducedMask;

    // Cleared for each match, or a silent or extended rule would inherit the id of the match
    // before it.
    m_alarmId.reset();
    if (active && !extended)
    {
        // A new alarm gets a fresh id. Otherwise a match on an agent's alarm refers to that alarm,
        // so that later actions can be tied to it.
        if ((mask & bit(0)) != 0)
            m_alarmId = boost::uuids::random_generator()();
        else if (const auto* alarm = match_results_detail::agentAlarm(match.event))
            m_alarmId = alarm->alarmUuid;
    }

    events::TriggeredRule payload;
    payload.ruleId = rule.databaseId();
    // The pair's second member fills the first field of the identity and its first member the
    // second, so the swap is deliberate and must be kept.
    if (const auto cloud = rule.cloudIdentity())
        payload.cloudRule = events::CloudRuleIdentity{cloud->second, cloud->first};
    payload.description = rule.description();
    payload.process = process;
    // The process is replaced in a clone, because the event itself is still needed with its own
    // process, for instance for the aggregation key and the compromise action.
    auto clone = match.event.clone();
    clone->process = process;
    payload.triggeringEvent = std::shared_ptr<events::BaseEvent>(std::move(clone));
    payload.alarmUuid = m_alarmId;
    payload.isOperationEvaluated = match.operationResult == 1;
    // Both parts are required: a per-event match whose operation was not evaluated to 1 does not
    // permit repeated alarms.
    payload.allowMultipleAlarmsPerProcess = match.perEvent && match.operationResult == 1;
    // Signer and reputation are looked up only when an alarm is due and the process image has a
    // hash to look up by. What is not found stays unset in the payload.
    if ((mask & bit(0)) != 0 && process && match_results_detail::hasHash(process->imageIdentity))
    {
        if (const auto metadata = m_moduleInfo.getModuleMetadata(process->imageIdentity))
        {
            if (metadata->signatureType)
                payload.processSignType = static_cast<events::ModuleSignType>(*metadata->signatureType);
            payload.processSignerName = metadata->signerName;
        }
        cloudutils::CloudData reputation;
        if (m_moduleInfo.getModuleRepunet(process->imageIdentity, reputation))
            payload.cloudData = std::move(reputation);
    }

    // A silent rule takes no action here, but the steps below still run for it.
    if (active)
    {
        if (extended)
            emitExtended(match);
        else
            emitRuleActions(match, mask, payload);
    }
    // Runs after the actions, so the process state it describes already includes what they
    // changed, such as the compromised flag.
    if (match.diagnostic)
        emitDiagnostic(match, payload);
    // Bit 12 is honoured for silent and extended rules as well.
    if ((mask & bit(12)) != 0)
    {
        events::StoreEvent store(process, match.event.timestamp, payload);
        m_consumer.consume(store);
    }
    // Each exclusion reuses the rule's payload under its own id. The cloud identity is cleared
    // first, since an exclusion without one would otherwise carry the rule's, and the rule's
    // description is dropped.
    for (const auto& exclusion : match.falseNegatives)
    {
        events::TriggeredRule excluded = payload;
        excluded.ruleId = exclusion->databaseId();
        excluded.cloudRule.reset();
        if (const auto cloud = exclusion->cloudIdentity())
            excluded.cloudRule = events::CloudRuleIdentity{cloud->second, cloud->first};
        excluded.description.reset();
        events::ExclusionFalseNegativeEvent falseNegative(process, match.event.timestamp, std::move(excluded));
        m_consumer.consume(falseNegative);
    }
    // Ordinary active rules are counted even if the mask has become 0; silent and extended ones
    // only when the event was stored.
    if ((active && !extended) || (mask & bit(12)) != 0)
        emitHitCount(match.event, rule.databaseId(), false, true);
}

// Each call stands for one hit, of a rule or of an exclusion, and gets a new event id.
void MatchResults::emitHitCount(const events::BaseEvent& event, std::int32_t id, bool isExclusion, bool isEnabled)
{
    events::RuleHitCount hit(event.timestamp);
    hit.uuid = events::BaseEvent::newUuid();
    hit.ruleId = id;
    hit.isExclusion = isExclusion;
    hit.isEnabled = isEnabled;
    hit.count = 1;
    m_consumer.consume(hit);
}

// Gives null, after logging the action and the rule, when the matched process or its parent is
// missing. Callers then skip only that action and carry on with the others.
events::ProcessInfoPtr MatchResults::parentFor(const Match& match, const char* action)
{
    const events::ProcessInfo* process = match.matched ? match.matched->get() : nullptr;
    if (process && process->parent)
        return process->parent;
    m_reporting.error("\"{}: process \"{}\" doesn't have a parent. Rule: \"{}\"", action,
                      match_results_detail::processPath(process), utils::toUtf8(match.entry.rule->description()->name));
    return nullptr;
}

// Tests the mask bit by bit in a fixed order and sends the events at once, each with the same
// payload. The alarm goes last, so the events before it may already name its id.
void MatchResults::emitRuleActions(const Match& match, std::uint32_t mask, const events::TriggeredRule& payload)
{
    using match_results_detail::bit;
    const Rule& rule = *match.entry.rule;
    const events::ProcessInfoPtr process = payload.process;
    const utils::TimePoint time = match.event.timestamp;
    const auto has = [mask](unsigned n) { return (mask & bit(n)) != 0; };
    const auto send = [this](events::BaseEvent&& event) { m_consumer.consume(event); };

    // Matched exclusions that are disabled are counted only when the alarm is really raised, and
    // are reported as not enabled.
    if (has(0))
        for (const auto& exclusion : match.disabledExclusionHits)
            emitHitCount(match.event, exclusion->databaseId(), true, false);

    if (has(25))
    {
        // The agent's alarm that triggered the rule is resolved first, whether or not the rule
        // raises one of its own.
        if (const auto* alarm = match_results_detail::agentAlarm(match.event))
        {
            events::MarkAsResolvedEvent resolved(process, time, payload);
            resolved.alarmToResolve = alarm->alarmUuid;
            send(std::move(resolved));
        }
        // The test of bit 0 matters: without it m_alarmId may be the agent's alarm, which would
        // then be resolved twice.
        if (has(0) && m_alarmId)
        {
            events::MarkAsResolvedEvent resolved(process, time, payload);
            resolved.alarmToResolve = *m_alarmId;
            send(std::move(resolved));
        }
    }
    if (has(1))
        send(events::ScriptExecutedEvent(process, time, payload));
    if (has(2))
        send(events::HideCommandLineEvent(process, time, payload));

    // One flag serves all block events of the match. With bits 3 and 20 set, the process block is
    // sent with shouldClean true although bit 4 is not set.
    const bool clean = has(4) || has(6) || has(20) || has(23);
    // Bits 3 and 4 differ only in cleaning, so both together still send a single block.
    if (has(3) || has(4))
    {
        events::BlockProcessExecutableEvent block(process, time, payload);
        block.shouldClean = clean;
        block.blockParentProcess = false;
        send(std::move(block));
    }
    if (has(5) || has(6))
        if (auto parent = parentFor(match, "[Block|BlockClean]ParentProcessExecutable"))
        {
            // The event's process is the parent here, and blockParentProcess tells the consumer
            // so; the payload still names the matched process.
            events::BlockProcessExecutableEvent block(parent, time, payload);
            block.shouldClean = clean;
            block.blockParentProcess = true;
            send(std::move(block));
        }
    // One block order per match, and only for an event that names a module the agent can block.
    if (has(19) || has(20))
        if (auto module = match_results_detail::moduleOf(match.event, true, true, false, false))
            send(events::BlockModuleEvent(process, time, payload, clean, std::move(*module)));

    if (has(8))
        send(events::IsolationByRuleEvent(process, time, payload));
    if (has(10))
    {
        events::KillProcessEvent kill(process, time, payload);
        kill.isParentProcess = false;
        send(std::move(kill));
    }
    if (has(11))
        if (auto parent = parentFor(match, "KillParentProcess"))
        {
            events::KillProcessEvent kill(parent, time, payload);
            kill.isParentProcess = true;
            send(std::move(kill));
        }
    if (has(13))
        send(events::ShutdownEvent(process, time, payload));
    if (has(17))
        send(events::LogOutEvent(process, time, payload));
    if (has(14))
        send(events::RebootEvent(process, time, payload));

    // Marking accepts all four module kinds, while blocking above takes only loaded and dropped
    // modules.
    if (has(21))
        if (auto module = match_results_detail::moduleOf(match.event, true, true, true, true))
            send(events::RuleMarkedSuspiciousModuleEvent(process, time, payload, std::move(*module)));

    // Bit 7 also needs the match's permission to drop, whereas bit 30 below acts on its bit alone.
    if (has(7) && match.dropAllowed)
        send(events::DropEvent(process, time, payload));
    if (has(30))
        send(events::DropProcessEvent(process, time, payload));

    if (has(9))
    {
        // This action concerns the process named by the event, not the matched one. For a code
        // injection it is the target that counts as compromised, not the process that injected.
        events::ProcessInfoPtr enclosed = match.event.process;
        if (const auto* injection = dynamic_cast<const events::CodeInjectionEvent*>(&match.event))
            enclosed = injection->targetProcess;
        if (enclosed)
        {
            send(events::MarkAsCompromisedEvent(enclosed, time, payload));
            // The flag is set directly on the shared process object, so later evaluations see it.
            // Results cached for the process may predate the change, hence the call to forget it.
            enclosed->compromised = true;
            m_context.forgetProcess(enclosed.get());
        }
    }

    // The number before the module tells what is submitted: 0 for the process image, 1 for the
    // parent's image and 2 for the module of the event.
    if (has(15))
        send(events::SubmitToSandvaultEvent(process, time, payload, 0,
                                            process ? process->imageIdentity : utils::UniqueModuleIdentifier{}));
    if (has(16))
        if (auto parent = parentFor(match, "SubmitParentToSandvault"))
            send(events::SubmitToSandvaultEvent(parent, time, payload, 1, parent->imageIdentity));
    // Referenced modules are left out here, unlike for marking.
    if (has(24))
        if (auto module = match_results_detail::moduleOf(match.event, true, true, false, true))
            send(events::SubmitToSandvaultEvent(process, time, payload, 2, std::move(*module)));

    // Bits 22 and 23 share one event, and a match without a process sends it with an empty list.
    if (has(22) || has(23))
        send(events::BlockProcessSuspiciousModulesEvent(
            process, time, payload, process ? process->suspiciousModules : std::vector<utils::UniqueModuleIdentifier>{},
            clean));

    if (has(18))
    {
        events::ReportIncidentEvent report(process, time, payload);
        report.ruleName = rule.description()->name;
        // This is the new alarm or, when bit 0 is not set, the agent's alarm that triggered the
        // rule; with neither, the report lists no alarm.
        if (m_alarmId)
            report.alarms.emplace_back(*m_alarmId);
        // Parameters are keyed by the action's mask value, not by its position. Without an entry,
        // or with one of another kind, the report keeps its default grouping.
        const auto parameter = rule.actionParameters().find(bit(18));
        if (parameter != rule.actionParameters().end())
        {
            const auto& value = parameter->second;
            if (std::holds_alternative<RuleParameters::GroupBy::Computers>(value))
                report.grouping = events::IncidentGrouping{{}, events::IncidentGrouping::ByComputer};
            else if (const auto* byTime = std::get_if<RuleParameters::GroupBy::Time>(&value))
                report.grouping = events::IncidentGrouping{byTime->window, events::IncidentGrouping::ByTime};
            else if (const auto* both = std::get_if<RuleParameters::GroupBy::TimeAndComputers>(&value))
                report.grouping = events::IncidentGrouping{both->window, events::IncidentGrouping::ByTimeAndComputer};
        }
        send(std::move(report));
        emitHitMetric(rule);
    }

    if (has(26))
        increaseRiskScore(match, payload, false);
    if (has(27))
        increaseRiskScore(match, payload, true);

    if (has(0))
        emitAlarm(match, payload);
}

// Sends the increase for the matched process or its parent. A missing role, parent, timestamp or
// parameter ends it before anything is sent.
void MatchResults::increaseRiskScore(const Match& match, const events::TriggeredRule& payload, bool parent)
{
    // Only role 0 raises scores; in other roles the action is passed over without a message.
    if (m_role != 0)
        return;
    events::ProcessInfoPtr target = payload.process;
    // The assignment inside the condition runs only for the parent variant, and parentFor has then
    // already logged the failure.
    if (parent && !(target = parentFor(match, "IncreaseParentRiskScore")))
        return;
    if (!match.event.internalTimestamp)
    {
        m_reporting.error("Internal timestamp is not set. The IncreaseRiskScore action could not be performed.");
        return;
    }
    // The two variants have separate parameters, so a rule with both bits can raise the process
    // and its parent by different amounts.
    const std::uint32_t flag = match_results_detail::bit(parent ? 27 : 26);
    const auto& parameters = match.entry.rule->actionParameters();
    const auto found = parameters.find(flag);
    if (found == parameters.end())
        return;
    // A parameter without its number (an agent record left it empty) raises nothing.
    const auto* increment = std::get_if<RuleParameters::scoreIncreaseAlternative>(&found->second);
    if (increment == nullptr)
        return;
    // The event is stamped with the internal timestamp, not with the event time the other actions
    // use.
    events::RiskScoreIncreasedEvent increased(target, *match.event.internalTimestamp, payload);
    increased.isParentProcess = parent;
    increased.increase = *increment;
    // Keeps the process the rule matched even when the score of its parent is raised.
    increased.matchedProcess = payload.process;
    m_consumer.consume(increased);
    // Conditions may have been cached with the old score, so the target is forgotten once the
    // consumer has taken the event.
    m_context.forgetProcess(target.get());
}

void MatchResults::emitAlarm(const Match& match, const events::TriggeredRule& payload)
{
    const auto& clone = payload.triggeringEvent;
    events::RuleActivatedAlarmEvent alarm(clone->process, clone->timestamp);
    // Assigns the payload to the alarm's TriggeredRule part as a whole, so the fields set below
    // must come after it.
    static_cast<events::TriggeredRule&>(alarm) = payload;
    alarm.id = clone->id;
    // The qualifier picks this member explicitly. When produce leads here with bit 0 set, the id
    // has been generated and the nil fallback is not used.
    alarm.events::TriggeredAlarmContext::alarmUuid = m_alarmId.value_or(boost::uuids::uuid{});
    alarm.severityScore = match.entry.rule->description()->severity;
    alarm.alarmType = events::AlarmType::RuleActivated;
    // The chain is marked before the alarm is consumed, so the consumer already sees the marks.
    if (payload.process)
        payload.process->markProcessChain();
    m_consumer.consume(alarm);
    emitHitMetric(*match.entry.rule);
}

// Counts one hit under the rule's GUID; a rule with a nil GUID is left out, since nothing would
// identify it.
void MatchResults::emitHitMetric(const Rule& rule)
{
    const boost::uuids::uuid& guid = rule.description()->ruleGuid;
    if (guid.is_nil())
        return;
    m_telemetry.addMetric("BackEnd/Rules_Hit", telemetry::MetricsCounted(boost::uuids::to_string(guid), {1}));
}

// An extended rule does not act on a single match. It only reports that one step or one hit
// occurred, with the aggregation key that says which matches belong together.
void MatchResults::emitExtended(const Match& match)
{
    const Rule& rule = *match.entry.rule;
    // Stays nil unless the match was on an agent's alarm.
    boost::uuids::uuid alarmUuid{};
    if (const auto* alarm = match_results_detail::agentAlarm(match.event))
        alarmUuid = alarm->alarmUuid;
    if (const auto* sequence = std::get_if<vqr::sequence::SequenceRuleDefinition>(&rule.extendedDefinition()))
    {
        events::SequenceStep step;
        step.ruleId = rule.databaseId();
        step.alarmUuid = alarmUuid;
        step.aggregateHash = aggregationKey(sequence->aggregateOn, m_computer, match.event);
        step.triggerTime = match.event.timestamp;
        // Step count and index come from the definition of this stored rule, which stands for one
        // step of the sequence.
        step.sequenceStepCount = static_cast<std::uint32_t>(sequence->stepCount);
        step.currentStep = static_cast<std::uint32_t>(sequence->stepIndex);
        events::RuleMatchedSequenceStepEvent event(match.event.timestamp, step);
        m_consumer.consume(event);
    }
    else if (const auto* threshold = std::get_if<vqr::threshold::ThresholdRuleDefinition>(&rule.extendedDefinition()))
    {
        events::RuleMatchedThresholdHitEvent event(match.event.timestamp);
        event.uuid = events::BaseEvent::newUuid();
        event.ruleId = rule.databaseId();
        event.alarmUuid = alarmUuid;
        event.aggregateHash = aggregationKey(threshold->aggregateOn, m_computer, match.event);
        event.triggerTime = match.event.timestamp;
        m_consumer.consume(event);
    }
}

// Builds a readable report, logs it and sends it as an event. The match must carry a diagnostic
// and the rule an explain state, because both are dereferenced without a test.
void MatchResults::emitDiagnostic(const Match& match, const events::TriggeredRule& payload)
{
    const Rule& rule = *match.entry.rule;
    // Silent and extended rules have no alarm id, so the brackets in the report are then empty.
    const std::string alarm = m_alarmId ? boost::uuids::to_string(*m_alarmId) : std::string();
    const std::string computer = m_computer ? utils::toUtf8(m_computer->name().name) : std::string();
    std::string text = "----------------------\n";
    // The report is about the event, so its time is the event's.
    text += fmt::format("Time: {}\n", match.event.timestamp.time_since_epoch().count());
    text += fmt::format("Alarm [{}] diagnostic information, computer: {} ({})\n", alarm, computer, "VqServer");
    text += fmt::format("{}:\n{}\n", "Explain results", *match.diagnostic);
    AlarmDiagnosticWriter writer(m_moduleInfo, [](const events::BaseEvent& event) {
        return fmt::format("{} event at {}\n", event.id, event.timestamp.time_since_epoch().count());
    });
    writer.describeEvent(match.event);
    const events::ProcessInfo* process = payload.process.get();
    writer.describeProcess(process, "Process");
    // The chain starts at the parent, as the process itself has just been described; without a
    // process the writer gets null.
    writer.describeParentProcesses(process ? process->parent.get() : nullptr);
    writer.describeRuleDefinition(rule, m_conditions, "Rule definition");
    text += writer.text();
    text += "----------------------\n";
    // Logging must precede the event below, which takes the text over by move.
    m_reporting.debug("{}", text);
    const auto& task = *rule.explainState();
    events::DiagnosticEvent diagnostic(payload.process, match.event.timestamp, payload, std::move(text),
                                       events::DiagnosticTask{task.taskId, task.analysisUuid, task.collect});
    m_consumer.consume(diagnostic);
}

}  // namespace rules
