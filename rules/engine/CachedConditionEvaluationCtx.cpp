/*
 * Evaluates rule conditions against the process chain of one event and reuses earlier results
 * where it can. For an event, init() takes over the classification and empties the per-event
 * caches; a select method then picks the process to examine and sets the chain level; after that
 * evaluate() or evaluateCached() works on that process. evaluateCached() looks in the per-process
 * cache and passes what it finds to evaluateWith(), which consults the per-event caches before it
 * uses that value or computes one. Slot, level and depth are shared state, so a result belongs to
 * the process selected last.
 */
#include "rules/engine/CachedConditionEvaluationCtx.h"

#include "common/config/ConfigurationManager.h"
#include "common/reporting/IReporting.h"
#include "events/model/BaseEvent.h"
#include "events/model/OpenProcessEvent.h"
#include "events/model/ProcessInfo.h"

using events::ConstVisitor;
using events::OpenProcessEvent;
using events::ProcessInfo;

namespace rules
{
namespace
{

constexpr std::uint8_t kCachedConditionEvaluationCtxEmpty = 3;
// An emptied per-process cache is worth a log line at most every ten minutes.
constexpr utils::Ticks kCachedConditionEvaluationCtxResetLogInterval{600 * utils::kTicksPerSecond};

// Counts the process itself too: a process with a parent and a grandparent gives 3, a null pointer
// gives 0.
std::uint32_t cachedConditionEvaluationCtxChainLength(const ProcessInfo* process) noexcept
{
    std::uint32_t length = 0;
    for (; process; process = process->parent.get())
        ++length;
    return length;
}

// A slot is the address of a process pointer, so there are two ways to have no process: no slot,
// or a slot whose pointer is empty. Both give null here.
const ProcessInfo* cachedConditionEvaluationCtxProcessIn(IConditionEvaluationCtx::ProcessSlot slot) noexcept
{
    return slot ? slot->get() : nullptr;
}

// Finds the opened process of an "OpenProcess" event; other classes leave the slot unset.
class CachedConditionEvaluationCtxTargetFinder : public ConstVisitor
{
public:
    bool visitOpenProcessEvent(const OpenProcessEvent* event) override
    {
        // The address of the event's own member is handed out, so the slot is usable only as long
        // as the event lives.
        slot = &event->targetProcess;
        return true;
    }

    IConditionEvaluationCtx::ProcessSlot slot = nullptr;
};

}  // namespace

CachedConditionEvaluationCtx::CachedConditionEvaluationCtx(IReporting& reporting, std::uint64_t maxProcesses,
                                                           const ConditionTable& conditions,
                                                           std::shared_ptr<groups::INode> node,
                                                           utils::ITimeSource& time)
    : ConditionEvaluationCtx(conditions, std::move(node)),
      m_reporting(reporting),
      m_time(time),
      m_maxProcesses(maxProcesses)
{
    m_processCache.presize(conditions.size(), 0);
}

std::uint64_t CachedConditionEvaluationCtx::maxProcessesSetting(const utils::ConfigurationManager& configuration)
{
    constexpr std::int64_t kDefault = 200;
    const std::int64_t value = configuration.getInt64AtPath("Common.MaxProcessesInRuleEngineCache", kDefault);
    // Zero passes through unchanged, because it is the value that turns the per-process cache off.
    return static_cast<std::uint64_t>(value < 0 ? kDefault : value);
}

std::int64_t CachedConditionEvaluationCtx::processKey(const ProcessInfo* process) noexcept
{
    return process ? process->uniqueIdentifier : -1;
}

void CachedConditionEvaluationCtx::clearPerEventCaches()
{
    // The per-event caches are indexed by condition, so they are rebuilt when their size differs
    // from the condition table, as on the first event; otherwise they are emptied in place.
    const std::size_t count = conditions().size();
    if (m_levelCache.size() == count && m_ancestors.conditionCount() == count)
    {
        // Most events of a process whose rules are all settled evaluate nothing: nothing to forget.
        if (m_levelCacheUsed)
            std::fill(m_levelCache.begin(), m_levelCache.end(), std::uint8_t{0xFF});
        if (m_ancestors.touchedCount() != 0)
            m_ancestors.clear();
    }
    else
    {
        // 0xFF is four 2-bit fields of 3, which marks chain levels 0 to 3 as empty for the
        // condition.
        m_levelCache.assign(count, std::uint8_t{0xFF});
        m_ancestors.resize(count);
    }
    m_levelCacheUsed = false;
}

bool CachedConditionEvaluationCtx::init(const ClassifiedEvent& classified)
{
    m_event = classified.event();
    m_state = classified.processState().state();
    // This is a span and owns nothing, so the storage behind the affected processes has to stay in
    // place while this context uses it.
    m_affected = classified.processState().affectedProcesses();
    m_classifiedType = classified.operationType();
    m_operationType = m_classifiedType;

    // Only the starting slot is set here. Level and depth keep the values of the previous event
    // until a select method is called, so select a process before evaluating.
    m_slot = m_event ? &m_event->process : nullptr;
    m_remaining = 0;

    m_eventProcessKey = m_event ? processKey(m_event->process.get()) : -1;
    clearPerEventCaches();

    if (m_maxProcesses != 0)
    {
        // The bound is checked once per event and before evaluation, so the cache may grow past it
        // while an event is evaluated. With a bound of 200, 200 processes are kept and 201 empty
        // the whole cache, which also covers the affected processes.
        if (m_processCache.processCount() > m_maxProcesses)
        {
            const utils::TimePoint now = m_time.now();
            // m_resetLogged lets the first reset be reported whatever the clock says. Both fields
            // change only when a line was really written, so resets that go by while debug output
            // is off do not delay the first report after it is turned on.
            if (!m_resetLogged || now - m_lastResetLog > kCachedConditionEvaluationCtxResetLogInterval)
            {
                if (m_reporting.passes(Debug))
                {
                    m_reporting.debug("ProcessConditionsCache (sized {}) was reset", m_processCache.processCount());
                    m_resetLogged = true;
                    m_lastResetLog = now;
                }
            }
            m_processCache.clear();
        }
        else
        {
            // The event changes these processes, so results stored for them by earlier events may
            // no longer hold and must go before anything is evaluated.
            for (const auto& process : m_affected)
                forgetProcess(process.get());
        }
    }

    // The answer comes last on purpose: an event that ends a process is not evaluated, yet its
    // affected processes have already been dropped from the cache.
    return m_classifiedType != EOperationType::ProcessEnd && m_classifiedType != EOperationType::InvalidOperation;
}

void CachedConditionEvaluationCtx::restoreOperationType()
{
    m_operationType = m_classifiedType;
}

void CachedConditionEvaluationCtx::forgetProcess(const ProcessInfo* process)
{
    if (process)
        m_processCache.forget(processKey(process));
}

const ProcessInfo* CachedConditionEvaluationCtx::currentProcess() const
{
    return cachedConditionEvaluationCtxProcessIn(m_slot);
}

// The process itself is chain level 1 at depth 0. The remaining count includes it, so a process
// with one parent starts at 2.
bool CachedConditionEvaluationCtx::selectProcess(ProcessSlot slot)
{
    m_slot = slot;
    m_remaining = cachedConditionEvaluationCtxChainLength(currentProcess());
    m_depth = 0;
    m_level = 1;
    return currentProcess() != nullptr;
}

// Starts one step up, at level 2 and depth 1. The new slot is the address of the parent member
// inside the given process; without a process the slot becomes null and the result is false.
bool CachedConditionEvaluationCtx::selectParent(ProcessSlot slot)
{
    const ProcessInfo* process = cachedConditionEvaluationCtxProcessIn(slot);
    m_slot = process ? &process->parent : nullptr;
    m_remaining = cachedConditionEvaluationCtxChainLength(currentProcess());
    m_depth = 1;
    m_level = 2;
    return currentProcess() != nullptr;
}

// Moves one step up from the current process and tells whether a process is there, together with
// the new depth. With `unique`, a run of ancestors with the starting process's image counts as one
// step: if process and parent share an image and the grandparent differs, steps is 2, the
// grandparent is selected and a remaining count of 3 drops to 1.
IConditionEvaluationCtx::AncestorStep CachedConditionEvaluationCtx::selectNextAncestor(bool unique)
{
    const ProcessInfo* examined = currentProcess();
    ProcessSlot slot = examined ? &examined->parent : nullptr;
    std::uint32_t steps = examined ? 1 : 0;
    if (unique && examined)
    {
        // Skip the ancestors that run the same executable as the process the step starts from.
        for (const ProcessInfo* ancestor = slot->get();
             ancestor && ancestor->imageIdentity.matches(examined->imageIdentity); ancestor = slot->get())
        {
            slot = &ancestor->parent;
            ++steps;
        }
    }
    m_slot = slot;
    // The count is unsigned, so it is held at 0 instead of wrapping when it is smaller than the
    // number of steps.
    m_remaining = m_remaining > steps ? m_remaining - steps : 0;
    // The level stops at kUncachedLevel, where evaluateWith() leaves the per-event caches alone,
    // while the depth goes on counting.
    if (m_level < kUncachedLevel)
        ++m_level;
    ++m_depth;
    return {currentProcess() != nullptr, m_depth};
}

// Selects the process that the operation itself is about, which is not always the one passed in.
bool CachedConditionEvaluationCtx::selectOperationProcess(ProcessSlot slot)
{
    m_slot = slot;
    if (m_operationType == EOperationType::ProcessStart)
    {
        // The switch to CreateProcess lasts until restoreOperationType() or the next init(). A
        // second call in between takes the other branch and arrives at level 1 again.
        m_operationType = EOperationType::CreateProcess;
        m_level = 1;
    }
    else
    {
        // Operations other than process creation use level 0, which keeps their results apart from
        // those selectProcess() produces at level 1.
        m_level = m_operationType == EOperationType::CreateProcess ? 1 : 0;
        if (m_operationType == EOperationType::OpenProcess && m_event)
        {
            // For an opened process the target replaces the passed slot, so conditions look at the
            // process being opened. The passed slot stays if the visit finds no target.
            CachedConditionEvaluationCtxTargetFinder finder;
            m_event->accept(finder);
            if (finder.slot)
                m_slot = finder.slot;
        }
    }
    // Counted only now, because the slot may have been replaced above.
    m_remaining = cachedConditionEvaluationCtxChainLength(currentProcess());
    m_depth = 0;
    return currentProcess() != nullptr;
}

ConditionResult CachedConditionEvaluationCtx::evaluate(IConditionEvaluationCtx& outer, std::uint32_t index)
{
    return evaluateWith(outer, index, std::nullopt);
}

// Looks in the per-event caches first and falls back on `known` or on the condition itself. A
// known value is returned as cacheable, so it is copied into the per-event cache as well and the
// next lookup at this level ends there.
ConditionResult CachedConditionEvaluationCtx::evaluateWith(IConditionEvaluationCtx& outer, std::uint32_t index,
                                                           std::optional<std::uint8_t> known)
{
    auto compute = [&]() -> ConditionResult {
        if (known)
            return {static_cast<ConditionValue>(*known), true};
        return conditions().at(index)->evaluate(outer);
    };

    // The process is asked of `outer`, which may be another context than this one.
    const std::int64_t key = processKey(outer.currentProcess());
    if (m_perEventCaching && m_level != kUncachedLevel && index < m_levelCache.size())
    {
        if (m_level >= 4)
        {
            const auto level = static_cast<std::uint32_t>(m_level);
            const std::uint8_t stored = m_ancestors.get(index, level);
            // The value 3 means empty in both per-event caches, so only results from 0 to 2 can be
            // told apart from a missing one.
            if (stored != kCachedConditionEvaluationCtxEmpty)
                return {static_cast<ConditionValue>(stored), true};
            const ConditionResult result = compute();
            if (result.cacheable)
                m_ancestors.store(index, level, static_cast<std::uint8_t>(result.value));
            return result;
        }
        // Levels 0 to 3 are cached only while the examined process is the event's own. A level of
        // -1, before any selection, or a missing process goes straight to computing.
        if (m_level >= 0 && key != -1 && key == m_eventProcessKey)
        {
            // Level 2 gives shift 4. Storing the value 1 in an empty byte 0xFF clears bits 4 and 5
            // to give 0xCF, then sets 0x10 to give 0xDF; reading shifts that back and masks it to
            // 1.
            const unsigned shift = 2u * static_cast<unsigned>(m_level);
            std::uint8_t& byte = m_levelCache[index];
            const std::uint8_t stored = (byte >> shift) & 3u;
            if (stored != kCachedConditionEvaluationCtxEmpty)
                return {static_cast<ConditionValue>(stored), true};
            const ConditionResult result = compute();
            if (result.cacheable)
            {
                m_levelCacheUsed = true;
                // `byte` is a reference and is read again after compute(), so bits of other levels
                // that were written in the meantime survive.
                byte = static_cast<std::uint8_t>((byte & ~(3u << shift)) |
                                                 ((static_cast<unsigned>(result.value) & 3u) << shift));
            }
            return result;
        }
    }
    return compute();
}

// Adds the per-process cache, which lasts across events, in front of evaluateWith(). The key comes
// from this context's own current process, not from `outer`.
ConditionResult CachedConditionEvaluationCtx::evaluateCached(IConditionEvaluationCtx& outer, std::uint32_t index)
{
    const ProcessInfo* process = currentProcess();
    // Without an examined process there is no entry to keep results under: evaluate plainly.
    if (m_maxProcesses == 0 || !process)
        return evaluateWith(outer, index, std::nullopt);

    const std::int64_t key = processKey(process);
    m_processCache.touch(key);
    if (const auto stored = m_processCache.find(key, index))
        return evaluateWith(outer, index, stored);

    const ConditionResult result = evaluateWith(outer, index, std::nullopt);
    // A result that is not cacheable is left out, so the condition is evaluated again next time.
    if (result.cacheable)
        m_processCache.store(key, index, static_cast<std::uint8_t>(result.value));
    return result;
}

std::u16string CachedConditionEvaluationCtx::conditionName(std::uint32_t index) const
{
    const auto& condition = conditions().at(index);
    return condition->describe(condition->currentValueText());
}

// This context marks nothing: it ignores both arguments and returns a default result.
IConditionEvaluationCtx::MarkResult CachedConditionEvaluationCtx::markProcess(std::uint64_t, ProcessSlot)
{
    return {};
}

}  // namespace rules
