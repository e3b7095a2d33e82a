/*
 * Takes one event at a time through a working list of rules and hands what matches produce to the
 * batch's consumer. beginEvaluation makes the context that consume needs, and endEvaluation drops
 * it. consume classifies the event, rebuilds the tables kept by position if the list changed,
 * passes over rules known not to matter, and evaluates the rest as a process part, an operation
 * part and, after a match, the exclusions. The parts meet in the context's mark words, which
 * remember between events what a process has already matched, while kept condition results and
 * settled positions spare later events the same work.
 */
#include "rules/engine/RuleEvaluator.h"

#include <span>
#include <utility>
#include <variant>

#include <boost/uuid/uuid_io.hpp>
#include <fmt/format.h>

#include "common/config/ConfigurationManager.h"
#include "common/reporting/IReporting.h"
#include "common/utils/TextConversion.h"
#include "events/model/BaseEvent.h"
#include "events/model/ProcessInfo.h"
#include "events/model/RuleHitCount.h"
#include "rules/engine/MatchResults.h"
#include "rules/explain/ExplainableEvaluationCtx.h"
#include "rules/model/Rule.h"
#include "rules/providers/PerEventOperation.h"

namespace rules
{

namespace rule_evaluator_detail
{

// A rule with either of these action bits is moved to the front of the working list by
// orderRiskFirst.
constexpr std::uint32_t riskScoreActions = (1u << 26) | (1u << 27);
// Rules that drop or store events, or drop processes, fire again on the next event of a process.
constexpr std::uint32_t repeatingActions = (1u << 7) | (1u << 12) | (1u << 30);
// Matches from both sides: a batch with this value takes rules of every OS, and a rule with it
// applies to every batch.
constexpr std::int32_t anyOs = 3;

// Reduces a condition result to the number that the evaluation compares: 1 is a match, 2 is
// undecided, and the callers take other values as no match.
std::uint8_t valueOf(ConditionResult result) noexcept
{
    return static_cast<std::uint8_t>(result.value);
}

// Gives both kinds of id one key type: the number 7 becomes a nil uuid with id 7, and a uuid keeps
// its value with id -1. Marks are stored under this key, so a changed mapping would lose the marks
// of a running batch.
RuleEvaluationCtx::RuleKey keyOf(const RuleId& id)
{
    // A valueless id is a programming error and throws here.
    return std::visit(
        [](const auto& value) -> RuleEvaluationCtx::RuleKey {
            if constexpr (std::is_same_v<std::decay_t<decltype(value)>, std::int32_t>)
                return {{}, value};
            else
                return {value, -1};
        },
        id);
}

std::string idText(const RuleId& id)
{
    if (const auto* number = std::get_if<std::int32_t>(&id))
        return std::to_string(*number);
    return boost::uuids::to_string(std::get<boost::uuids::uuid>(id));
}

const char* resultWord(bool matched) noexcept
{
    return matched ? "True" : "False";
}

// Releases the providers the conditions read from the event however the evaluation ends.
class ProviderRelease
{
public:
    // Keeps a view of the list, not a copy, so the list must outlive this object. In consume it is
    // the member m_readProviders, which is filled once in the constructor.
    explicit ProviderRelease(std::span<IPropertiesProvider* const> providers) : m_providers(providers) {}
    ~ProviderRelease() { PropertiesProviderSet::resetEach(m_providers); }
    ProviderRelease(const ProviderRelease&) = delete;
    ProviderRelease& operator=(const ProviderRelease&) = delete;

private:
    std::span<IPropertiesProvider* const> m_providers;
};

}  // namespace rule_evaluator_detail

// m_working is copied from entries before m_full takes them by move. That order comes from the
// declarations in the class, not from this list, so swapping the two members there would leave
// m_working empty.
RuleEvaluator::RuleEvaluator(IReporting& reporting, utils::ConfigurationManager& configuration, RuleEntries entries,
                             ConditionTable conditions, PropertiesProviderSet providers, groups::INodePtr computer,
                             std::int32_t targetOs, events::IEventsConsumer& consumer,
                             telemetry::ITelemetryClient& telemetry, cloudutils::IModuleInfoCache& moduleInfo,
                             utils::ITimeSource& time)
    : m_reporting(&reporting),
      m_configuration(&configuration),
      m_telemetry(telemetry),
      m_moduleInfo(moduleInfo),
      m_time(time),
      m_working(entries),
      m_full(std::move(entries)),
      m_conditions(std::move(conditions)),
      m_providers(std::move(providers)),
      m_consumer(&consumer),
      m_targetOs(targetOs),
      m_role(static_cast<std::int32_t>(configuration.role()))
{
    // Only the providers some condition reads can be bound during an event; the others are reset once here.
    m_providers.resetAll();
    // Needs m_conditions and m_providers in their final place, because the result holds plain
    // pointers to providers that m_providers keeps.
    m_readProviders = PropertiesProviderSet::providersReadBy(m_conditions);
    beginEvaluation(reporting, configuration, std::move(computer), targetOs, consumer);
}

RuleEvaluator::~RuleEvaluator() = default;

// Starts a batch: the references given here replace those of the previous batch and must stay
// valid while events are consumed. The order of the rules and its tables are kept, since they do
// not depend on the batch.
void RuleEvaluator::beginEvaluation(IReporting& reporting, utils::ConfigurationManager& configuration,
                                    groups::INodePtr computer, std::int32_t targetOs, events::IEventsConsumer& consumer)
{
    m_reporting = &reporting;
    m_configuration = &configuration;
    m_targetOs = targetOs;
    m_consumer = &consumer;
    // Copied here because the argument itself is moved into the context just below.
    m_computer = computer;
    // Replaces the context of an earlier batch, if one is left, together with its marks and kept
    // results.
    m_context =
        std::make_unique<EvaluationCtx>(reporting, CachedConditionEvaluationCtx::maxProcessesSetting(configuration),
                                        m_conditions, std::move(computer), m_time);
    m_context->processCache().presize(m_conditions.size(), m_working.size());
    // The target OS may differ from the last batch, which changes how many settleable rules can be
    // settled for a process.
    countSettleable();
}

void RuleEvaluator::countSettleable()
{
    // A rule of another OS than the batch's is never evaluated, so never settled: it is left out of the
    // count and passed over by its OS whatever the count says.
    m_settleableCount = 0;
    // Both sizes bound the loop because setRuleFilters can change m_working while m_settleable
    // still has the old length. The count is then provisional until orderRiskFirst makes both
    // anew.
    for (std::size_t i = 0; i < m_settleable.size() && i < m_working.size(); ++i)
        if (m_settleable[i] && appliesToTargetOs(*m_working[i].rule))
            ++m_settleableCount;
}

bool RuleEvaluator::appliesToTargetOs(const Rule& rule) const noexcept
{
    using rule_evaluator_detail::anyOs;
    return m_targetOs == anyOs || rule.targetOs() == anyOs || rule.targetOs() == m_targetOs;
}

// Without a context, consume returns false and batchComputer gives null until the next
// beginEvaluation.
void RuleEvaluator::endEvaluation()
{
    m_context.reset();
}

void RuleEvaluator::resetProcessCaches()
{
    if (m_context)
    {
        // Marks and settled positions go together: with its marks gone a rule may match again, so
        // a position still settled would hide that match.
        m_context->ruleContext().clear();
        // A settled rule relies on its marks.
        m_context->processCache().unsettleAll();
    }
}

groups::INodePtr RuleEvaluator::batchComputer() const
{
    return m_context ? m_context->sharedState() : nullptr;
}

// Clearing m_riskFirst makes the next consume rebuild the selection and the property index, which
// are both built according to this setting.
void RuleEvaluator::evaluateEveryRule(bool every)
{
    m_everyRule = every;
    m_riskFirst = false;
}

// Filters start from m_full each time, so a new call replaces the earlier filters instead of
// narrowing their result. An empty list restores all rules. The tables kept by position are stale
// afterwards, and clearing m_riskFirst has the next event rebuild them.
void RuleEvaluator::setRuleFilters(std::vector<Filter> filters)
{
    m_riskFirst = false;
    if (filters.empty())
    {
        m_working = m_full;
        return;
    }
    m_working.clear();
    for (const RuleEntry& entry : m_full)
    {
        bool accepted = true;
        // A rule must pass the predicate of each filter that has one; a filter without a rule
        // predicate accepts it.
        for (const Filter& filter : filters)
            if (filter.rulePredicate && !filter.rulePredicate(entry.rule))
            {
                accepted = false;
                break;
            }
        if (!accepted)
            continue;
        // The entry is built anew with an empty exclusion list, so a rejected exclusion disappears
        // from the rule while the rule itself stays.
        RuleEntry kept{entry.rule, {}};
        for (const RulePtr& exclusion : entry.exclusions)
        {
            bool exclusionAccepted = true;
            for (const Filter& filter : filters)
                if (filter.exclusionPredicate && !filter.exclusionPredicate(exclusion))
                {
                    exclusionAccepted = false;
                    break;
                }
            if (exclusionAccepted)
                kept.exclusions.push_back(exclusion);
        }
        m_working.push_back(std::move(kept));
    }
}

void RuleEvaluator::logMemoryUsage()
{
    m_reporting->info("RulesEngineMemoryUsage. conditions size: {}", m_conditions.size());
    m_reporting->info("RulesEngineMemoryUsage. providers size: {}", m_providers.size());
}

// Splits the working list in place with two indexes that move towards each other, swapping
// misplaced pairs. The order inside the two groups is not kept: with R for a risk rule, A R1 B R2
// becomes R2 R1 B A. It then rebuilds everything addressed by position, so it must run after any
// change to the list and before rules are selected.
void RuleEvaluator::orderRiskFirst()
{
    using rule_evaluator_detail::riskScoreActions;
    const auto raisesRisk = [](const RuleEntry& entry) { return (entry.rule->flags().bits & riskScoreActions) != 0; };
    std::size_t front = 0;
    std::size_t back = m_working.size();
    while (true)
    {
        while (front < back && raisesRisk(m_working[front]))
            ++front;
        while (back > front && !raisesRisk(m_working[back - 1]))
            --back;
        // If the scans have not met, front stands on a rule without the bits and back - 1 on one
        // with them, so at least two elements remain. Otherwise the split is done.
        if (back - front < 2)
            break;
        std::swap(m_working[front], m_working[back - 1]);
        ++front;
        --back;
    }
    m_riskFirst = true;

    // Settled rules and the rules' mark keys are kept by position.
    m_settleable.assign(m_working.size(), false);
    m_keys.clear();
    for (std::size_t i = 0; i < m_working.size(); ++i)
    {
        const Rule& rule = *m_working[i].rule;
        m_keys.push_back(rule_evaluator_detail::keyOf(rule.key()));
        const auto& table = rule.conditions();
        // An explained rule, or one whose evaluations a diagnostic run collects, is evaluated every time.
        const bool collects = rule.explainState() && rule.explainState()->collect;
        // A summary of exactly 1 means a process part and no operation part. Ancestor steps would
        // make the result depend on other processes, and a CreateProcess list would make
        // processSlotFor choose the parent, so either one rules out settling.
        m_settleable[i] = rule.conditionSummary() == 1 && table.processCondition >= 0 && table.ancestorSteps.empty() &&
                          table.operationLists[static_cast<std::size_t>(EOperationType::CreateProcess)].empty() &&
                          !collects && rule.explainLevel() == 0;
    }
    countSettleable();
    m_selection.build(m_working, m_settleable, m_everyRule);
    // The reference run compares each rule on its own.
    if (m_everyRule)
        m_propertyIndex = ProcessPropertyIndex{};
    else
        m_propertyIndex.build(m_working, m_settleable, m_conditions);
    // Positions settled under the previous order would now point at other rules and suppress them
    // wrongly, so they are forgotten when the order changes in the middle of a batch.
    if (m_context)
    {
        m_context->processCache().unsettleAll();
        m_context->processCache().presize(m_conditions.size(), m_working.size());
    }
}

void RuleEvaluator::prepareFor(const Rule& rule, bool target)
{
    prepareFor(rule_evaluator_detail::keyOf(rule.key()), target);
}

// Must precede each evaluation and each direct change of marks, since the context reads and writes
// the marks of whichever rule and table were set last. The operation type is restored as well, so
// that a rule does not start from the type its predecessor worked with.
void RuleEvaluator::prepareFor(const RuleEvaluationCtx::RuleKey& key, bool target)
{
    m_context->restoreOperationType();
    m_context->ruleContext().setRule(key);
    m_context->ruleContext().setTarget(target);
}

// Returns whether the event was evaluated, not whether a rule matched: false means that there is
// no batch or that the context declined the event.
bool RuleEvaluator::consume(events::BaseEvent& event)
{
    using namespace rule_evaluator_detail;
    if (!m_context)
        return false;
    // Stands before the classification so that the early return for a declined event also releases
    // the providers.
    ProviderRelease release(m_readProviders);
    EvaluationCtx& context = *m_context;
    ClassifiedEvent& classified = context.classifiedEvent();
    classified.classify(&event);
    const bool evaluate = context.init(classified);
    // Runs even when the event will not be evaluated, because a start, exec or end must still
    // update the marks of its process.
    context.ruleContext().init(classified);
    if (!evaluate)
        return false;

    const EOperationType type = classified.operationType();
    const bool dropAllowed = type != EOperationType::ProcessStart && type != EOperationType::ProcessEnd;
    const bool perEvent = isPerEventOperationType(type);
    // Has to come before the selection and m_keys are used below; it costs nothing while the list
    // is unchanged.
    if (!m_riskFirst)
        orderRiskFirst();

    // The address of the event's own pointer, not a copy. Results carry such slots, so they are
    // valid only while the event, or the process whose parent pointer they address, lives.
    const ProcessSlot eventSlot = &event.process;
    // A rule of the event's process alone is settled for the process once its condition's result is kept
    // for the process and it did not match: until the process's kept results go (a start, an exec, an end,
    // the cache's bound), or its marks change, every later event gives the same: no match, no effect.
    // Events read as a process creation examine the parent instead and are always evaluated.
    ProcessConditionsCache& processCache = context.processCache();
    const std::int64_t eventProcessKey = CachedConditionEvaluationCtx::processKey(event.process.get());
    // A process start is settled like the process's later events: the start dropped what was kept for the
    // process and its marks, so what its rules leave kept is what the next event would find.
    const bool settling = context.cachesProcesses() && event.process && type != EOperationType::CreateProcess;
    // The index is told of the new event before the loop asks it about any rule.
    m_propertyIndex.beginEvent();
    std::vector<RulePtr> disabledHits;
    std::vector<RulePtr> falseNegatives;
    const RuleEvaluationCtx& marks = context.ruleContext();
    // When every settleable rule is settled for the process, as for most processes after their first
    // events, only the others are gone through.
    const bool allSettled = !m_everyRule && settling && processCache.settledCount(eventProcessKey) == m_settleableCount;
    for (const RuleSelection::Candidate candidate : m_selection.candidatesFor(type, allSettled))
    {
        // What is known by position is asked first: a rule passed over is never read.
        const std::size_t position = candidate.position();
        const bool settles = settling && m_settleable[position];
        // An earlier event left this rule with a kept result and no effect for the process, so
        // neither the rule nor its marks need reading.
        if (settles && processCache.isSettled(eventProcessKey, position))
            continue;
        if (candidate.check() != RuleSelection::Check::None &&
            !candidate.passes(marks.ruleMarkOf(m_keys[position], eventProcessKey)))
            continue;
        const RuleEntry& entry = m_working[position];
        const Rule& rule = *entry.rule;
        if (!appliesToTargetOs(rule))
            continue;
        const auto& task = rule.explainState();
        const bool collects = task && task->collect;
        // An engaged but empty string makes evaluateRule take the explaining path even at explain
        // level 0, and explainResult appends to it. Each rule starts with a fresh one, so texts of
        // different rules do not mix.
        if (collects)
            m_diagnostic.emplace();
        else
            m_diagnostic.reset();
        // A rule the property index knows false for the process keeps and settles what its comparison
        // would have, without comparing; one whose result is kept already takes it as before.
        if (settles && m_propertyIndex.indexes(position))
        {
            const auto condition = static_cast<std::uint32_t>(rule.conditions().processCondition);
            if (!processCache.find(eventProcessKey, condition) &&
                m_propertyIndex.knownFalse(position, context, eventSlot))
            {
                processCache.store(eventProcessKey, condition, 0);
                processCache.settle(eventProcessKey, position);
                continue;
            }
        }
        const RuleEvaluationCtx::RuleKey& key = m_keys[position];
        prepareFor(key, false);

        const std::uint32_t reduced =
            MatchResults::reducedActionMask(rule.flags().bits, type, rule.isExtendedIncidentRule());
        // Lets a rule fire again for a process it has already marked, provided its operation
        // condition matches this event; evaluateRuleIn checks that second half.
        const bool repeatAllowed = perEvent || reduced != 0;
        const RuleResult result =
            evaluateRule(rule, false, eventSlot, repeatAllowed, type == EOperationType::Detection);
        // No match, or no decision. Settling also needs the condition's result to be in the cache,
        // since a result that was not kept could come out differently on the next event. A rule
        // that matches is thus not settled at once: its first match sets the mark, and a later
        // event finds the mark set, gets no match and settles it.
        if (result.undecided || result.process == nullptr)
        {
            if (settles &&
                processCache.find(eventProcessKey, static_cast<std::uint32_t>(rule.conditions().processCondition)))
                processCache.settle(eventProcessKey, position);
            continue;
        }

        disabledHits.clear();
        falseNegatives.clear();
        RulePtr excludedBy;
        const events::ProcessInfo* matchedProcess = result.process->get();
        // Per-event caching stays on only if the exclusions start from the event's own process.
        // The match may be on another one, such as the parent, and the setting is put back after
        // the loop.
        context.setPerEventCaching(matchedProcess == event.process.get());
        // Goes through all exclusions without stopping at the first hit, because matching silent
        // ones are collected for the results. The first matching exclusion that is not silent
        // becomes the one that suppresses the rule.
        for (const RulePtr& exclusion : entry.exclusions)
        {
            prepareFor(*exclusion, true);
            RuleResult excluded = evaluateRule(*exclusion, true, result.process, true, false);
            // For a creation or start the matched process may be the parent, so an exclusion that
            // did not match there gets a second try on the event's own process.
            if (excluded.process == nullptr && (context.operationType() == EOperationType::CreateProcess ||
                                                context.operationType() == EOperationType::ProcessStart))
                excluded = evaluateRule(*exclusion, true, eventSlot, true, false);
            if (excluded.process != nullptr)
            {
                // Clears the exclusion's word in the target table. Otherwise an exclusion with a
                // process part alone would find its bit set the next time, count as a repeat and
                // stop excluding.
                context.ruleContext().andMark(CachedConditionEvaluationCtx::processKey(excluded.process->get()), 0);
                if (exclusion->silent())
                    disabledHits.push_back(exclusion);
                else if (!excludedBy)
                    excludedBy = exclusion;
            }
            else if (!exclusion->silent() && excluded.undecided)
            {
                // An exclusion that could not be decided does not suppress the rule, but it is
                // passed on with the results.
                falseNegatives.push_back(exclusion);
            }
        }
        context.setPerEventCaching(true);

        if (excludedBy)
        {
            // An excluded match produces this hit count, under the exclusion's id, in place of the
            // rule's own results.
            events::RuleHitCount hit(event.timestamp);
            hit.uuid = events::BaseEvent::newUuid();
            hit.ruleId = excludedBy->databaseId();
            hit.isExclusion = true;
            hit.isEnabled = true;
            m_consumer->consume(hit);
            if (m_reporting->passes(Debug))
            {
                const EOperationType current = context.operationType();
                m_reporting->debug("Rule \"{}\"({}) matching was excluded by \"{}\"({}) on {}({})",
                                   utils::toUtf8(rule.description()->name), idText(rule.key()),
                                   utils::toUtf8(excludedBy->description()->name), idText(excludedBy->key()),
                                   utils::toUtf8(operationTypeName(current)), static_cast<unsigned>(current));
            }
        }
        else
        {
            MatchResults results(*m_reporting, m_telemetry, m_moduleInfo, *m_consumer, context, m_conditions,
                                 m_computer, m_role);
            results.produce({entry, event, result.process, result.notNew, result.operationResult, type, dropAllowed,
                             perEvent, reduced, disabledHits, falseNegatives, m_diagnostic});
        }

        if (perEvent || (rule.flags().bits & repeatingActions) != 0)
        {
            // The exclusions have switched the current rule and table, so the rule is set again
            // before its word is cleared. This step follows excluded matches too. For a rule that
            // does not come here the mark stays, so even an excluded match counts as already
            // reported for the process.
            prepareFor(key, false);
            context.ruleContext().andMark(CachedConditionEvaluationCtx::processKey(matchedProcess), 0);
        }
    }
    m_diagnostic.reset();
    return true;
}

// Chooses the context for one rule or exclusion. A summary with neither of its two low bits has no
// part to run and gives no match.
RuleEvaluator::RuleResult RuleEvaluator::evaluateRule(const Rule& rule, bool exclusion, ProcessSlot slot,
                                                      bool repeatAllowed, bool detection)
{
    m_explain = nullptr;
    if ((rule.conditionSummary() & 3) == 0)
        return {nullptr, 3, false, false};
    if (rule.explainLevel() == 0 && !m_diagnostic)
        return evaluateRuleIn(*m_context, rule, slot, repeatAllowed, detection);
    // The explaining context is made for an explained rule only, so that the evaluation of every other
    // rule does not build and destroy one.
    ExplainableEvaluationCtx explain(*m_context, m_conditions);
    // Points to a local object, so it is cleared before returning; the part methods open their
    // text sections through it.
    m_explain = &explain;
    const RuleResult result = evaluateRuleIn(explain, rule, slot, repeatAllowed, detection);
    // Flushes before the text is taken, so that the last open section is part of it.
    explain.flushSection();
    explainResult(rule, exclusion, result.process != nullptr, explain.text());
    m_explain = nullptr;
    return result;
}

// Bit 0 of the summary asks for the process part, bit 1 for the operation part. With bit 0 set,
// the operation part runs only if bit 1 is set and the process part gave 1; without bit 0 it runs
// alone. The marks then decide whether the outcome counts as a match.
RuleEvaluator::RuleResult RuleEvaluator::evaluateRuleIn(IConditionEvaluationCtx& context, const Rule& rule,
                                                        ProcessSlot slot, bool repeatAllowed, bool detection)
{
    const std::uint64_t mask = rule.conditionSummary();
    PartState state;
    std::uint8_t processResult = 0;
    std::uint8_t operationResult = 0;
    bool ranProcess = false;
    bool ranOperation = false;
    if ((mask & 1) != 0)
    {
        ranProcess = true;
        processResult = evaluateProcessPart(context, rule, slot, state);
        if ((mask & 2) != 0 && processResult == 1)
        {
            ranOperation = true;
            operationResult = evaluateOperationPart(context, rule, slot, state);
        }
    }
    else
    {
        ranOperation = true;
        operationResult = evaluateOperationPart(context, rule, slot, state);
    }

    const auto& table = rule.conditions();
    // A detection can match with no process at all. There is then no process to hold marks for, so
    // the repeat and completeness tests are skipped, and the slot returned may address a null
    // pointer.
    const bool withoutProcess = detection && table.processCondition < 0 && table.ancestorSteps.empty() &&
                                operationResult == 1 && (state.process == nullptr || *state.process == nullptr);
    ProcessSlot found = state.process;
    if (withoutProcess)
    {
        if (found == nullptr)
            found = slot;
    }
    else if (found != nullptr)
    {
        // A part that ran and found its bits already marked is a repeat unless repeats are allowed
        // and the operation matched now. A rule with a process part alone has operation result 0,
        // so repeats are not allowed for it whatever the flag says.
        const bool repeated = !state.isNew && (!repeatAllowed || operationResult != 1);
        // Take a summary of 7 and a word that has reached 3. If all steps are required the match
        // waits for the missing bit 4; if not, 3 suffices, being at least 2 and agreeing in bit 0.
        // A word of 1, with the process part matched alone, is incomplete either way.
        const bool incomplete =
            (state.bits & mask) != mask && (table.allStepsRequired || state.bits < 2 || (state.bits & 1) != (mask & 1));
        if (repeated || incomplete)
            found = nullptr;
    }

    return {found, ranOperation ? operationResult : std::uint8_t{0}, !state.isNew,
            (ranProcess && processResult == 2) || (ranOperation && operationResult == 2)};
}

// Chooses the process that is judged and marked. For a creation or start, a rule with
// CreateProcess conditions concerns the parent, so the slot of the parent pointer is returned;
// without a parent the child's own slot is used.
RuleEvaluator::ProcessSlot RuleEvaluator::processSlotFor(IConditionEvaluationCtx& context, const Rule& rule,
                                                         ProcessSlot slot)
{
    const EOperationType type = context.operationType();
    if (type != EOperationType::CreateProcess && type != EOperationType::ProcessStart)
        return slot;
    if (rule.conditions().operationLists[static_cast<std::size_t>(EOperationType::CreateProcess)].empty())
        return slot;
    if (slot != nullptr && *slot != nullptr)
    {
        if ((*slot)->parent)
            return &(*slot)->parent;
        if (m_reporting->passes(Debug))
            m_reporting->debug("Created child process '{}' was evaluated without it's parent.",
                               utils::toUtf8((*slot)->imagePath.toString(false)));
    }
    return slot;
}

// Needs the process condition and then each ancestor step to give 1, and returns the first other
// result, so 2 reaches the caller as undecided. The mark is set last: a part that fails halfway
// leaves no trace. With no condition and no steps it marks the process and matches.
std::uint8_t RuleEvaluator::evaluateProcessPart(IConditionEvaluationCtx& context, const Rule& rule, ProcessSlot slot,
                                                PartState& state)
{
    using rule_evaluator_detail::valueOf;
    const ProcessSlot used = processSlotFor(context, rule, slot);
    const auto& table = rule.conditions();
    if (table.processCondition >= 0)
    {
        if (!context.selectProcess(used))
            return 0;
        if (m_explain)
            m_explain->beginSection(u"Process");
        const std::uint8_t result =
            valueOf(context.evaluateCached(context, static_cast<std::uint32_t>(table.processCondition)));
        if (result != 1)
            return result;
    }
    for (const auto& step : table.ancestorSteps)
    {
        std::uint8_t result = 0;
        // Each step starts again from the parent of the judged process, so steps do not have to
        // match in order along the chain. A step without a condition, or with no parent to select,
        // gives 0 and fails the part.
        if (step.condition >= 0 && context.selectParent(used))
        {
            if (m_explain)
                m_explain->beginSection(u"Ancestor");
            const auto index = static_cast<std::uint32_t>(step.condition);
            result = valueOf(context.evaluateCached(context, index));
            // Climbs while the answer is a plain no. An undecided ancestor ends the climb too, as
            // a match further up would hide that uncertainty.
            while (result != 1 && result != 2)
            {
                // A distance of -1 sets no limit. With a distance of 2, an ancestor reported at
                // depth 3 ends the climb before its condition is evaluated, leaving the result at
                // 0.
                const auto next = context.selectNextAncestor(step.unique);
                if (!next.found || (step.distance != -1 &&
                                    static_cast<std::int64_t>(step.distance) < static_cast<std::int64_t>(next.depth)))
                    break;
                result = valueOf(context.evaluateCached(context, index));
            }
        }
        if (result != 1)
            return result;
    }
    const auto mark = context.markProcess(1, used);
    state.process = used;
    state.bits = mark.word;
    state.isNew = mark.first;
    return 1;
}

// Tries the rule's conditions for the current operation and marks the process with the step bits
// of the first that matches. Those bits add to the ones set by earlier events, which lets a rule
// with several steps complete over time.
std::uint8_t RuleEvaluator::evaluateOperationPart(IConditionEvaluationCtx& context, const Rule& rule, ProcessSlot slot,
                                                  PartState& state)
{
    using rule_evaluator_detail::valueOf;
    const events::BaseEvent* event = context.event();
    // A process start whose process has a parent is let through even if the context reports no
    // operation.
    const bool startWithParent = context.operationType() == EOperationType::ProcessStart && event != nullptr &&
                                 event->process && event->process->parent;
    if (!context.hasOperation() && !startWithParent)
        return 0;
    context.selectOperationProcess(slot);
    // Read after the operation process is selected; this value, not the type consume classified,
    // picks the condition list. The check that follows keeps types that are not rule operations
    // from being used as an index.
    const EOperationType current = context.operationType();
    if (!isRuleOperation(current))
        return 0;
    if (m_explain)
        m_explain->beginSection(u"Operation");
    const OperationConditionTable::OperationEntry* winner = nullptr;
    bool undecided = false;
    // The first match ends the search, so later entries are neither evaluated nor marked. Results
    // 0, 2, 1 give a match by the third entry, while 0, 2, 0 give undecided.
    for (const auto& entry : rule.conditions().operationLists[static_cast<std::size_t>(current)])
    {
        const std::uint8_t result = valueOf(context.evaluate(context, static_cast<std::uint32_t>(entry.condition)));
        if (result == 1)
        {
            winner = &entry;
            break;
        }
        undecided = undecided || result == 2;
    }
    if (winner == nullptr)
        return undecided ? 2 : 0;
    const ProcessSlot used = processSlotFor(context, rule, slot);
    // Replaces the state left by the process part, so evaluateRuleIn judges newness by the
    // operation's bits and completeness by the word that now holds both.
    const auto mark = context.markProcess(winner->stepBits, used);
    state.process = used;
    state.bits = mark.word;
    state.isNew = mark.first;
    return 1;
}

// Serves two readers: the debug log, at level 2 and above for any outcome and at level 1 for
// matches, and the diagnostic text, which takes every exclusion result but rules only when they
// match. Silent rules appear in neither.
void RuleEvaluator::explainResult(const Rule& rule, bool exclusion, bool matched, const std::u16string& explanation)
{
    if (rule.silent())
        return;
    const std::int32_t level = rule.explainLevel();
    const bool log = level >= 2 || (level == 1 && matched);
    const bool collect = m_diagnostic && (exclusion || matched);
    if (!log && !collect)
        return;
    const std::string text = fmt::format("{}[{}]: {{\n{}}} = {}\n", exclusion ? "Exclusion" : "Rule",
                                         utils::toUtf8(rule.description()->name), utils::toUtf8(explanation),
                                         rule_evaluator_detail::resultWord(matched));
    if (log && m_reporting->passes(Debug))
        m_reporting->debug("{}", text);
    // Appends, since the rule's text comes first and those of its exclusions follow in the same
    // string, including both tries of an exclusion evaluated twice.
    if (collect)
        *m_diagnostic += text;
}

}  // namespace rules
