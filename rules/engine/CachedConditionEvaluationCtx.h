#pragma once

#include "common/memory/LoggingMemoryResource.h"
#include "common/utils/ITimeSource.h"
#include "common/utils/Ticks.h"
#include "rules/engine/AncestorEvaluations.h"
#include "rules/engine/ClassifiedEvent.h"
#include "rules/engine/ConditionEvaluationCtx.h"
#include "rules/engine/IConditionEvaluationCtx.h"
#include "rules/engine/ProcessConditionsCache.h"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace utils
{
class ConfigurationManager;
}
class IReporting;

namespace rules
{

// The evaluation context of one rule evaluator: walks the process chains of one event at a time and
// caches condition results per event and chain level, per event and ancestor level, and per process
// across the events of the batch. Used by one thread at a time, takes no lock.
class CachedConditionEvaluationCtx : public ConditionEvaluationCtx, public IConditionEvaluationCtx
{
public:
    // The chain level that means "too deep to cache".
    static constexpr std::int16_t kUncachedLevel = 256;

    // `maxProcesses` bounds the per-process cache (0 turns it off); `node` is the computer of the
    // batch, possibly empty; time spaces out the cache's reset reports.
    CachedConditionEvaluationCtx(IReporting& reporting, std::uint64_t maxProcesses, const ConditionTable& conditions,
                                 std::shared_ptr<groups::INode> node, utils::ITimeSource& time);

    // The per-process cache bound of the setting "Common.MaxProcessesInRuleEngineCache" (200 when
    // absent or negative; 0 turns the cache off).
    static std::uint64_t maxProcessesSetting(const utils::ConfigurationManager& configuration);

    // Takes the classification of the next event. False when there is nothing to evaluate (the
    // event ends a process or is no operation at all).
    virtual bool init(const ClassifiedEvent& classified);

    // The current operation type becomes the classified one again (a process start read as
    // "CreateProcess" becomes a process start).
    virtual void restoreOperationType();

    // Drops the cached results of the process.
    void forgetProcess(const events::ProcessInfo* process);

    // Whether the per-event caches are used; exclusions examined for another process than the
    // event's own turn them off.
    void setPerEventCaching(bool on) noexcept { m_perEventCaching = on; }

    std::int16_t chainLevel() const noexcept { return m_level; }
    const ProcessConditionsCache& processCache() const noexcept { return m_processCache; }
    ProcessConditionsCache& processCache() noexcept { return m_processCache; }
    // Whether results are kept per process at all.
    bool cachesProcesses() const noexcept { return m_maxProcesses != 0; }
    EventAffectProcessState::State processState() const noexcept { return m_state; }
    std::span<const std::shared_ptr<events::ProcessInfo>> affectedProcesses() const noexcept { return m_affected; }

    // The key the per-process cache uses for a process: its unique identifier; -1 for none.
    static std::int64_t processKey(const events::ProcessInfo* process) noexcept;

    ConditionResult evaluate(IConditionEvaluationCtx& outer, std::uint32_t index) override;
    ConditionResult evaluateCached(IConditionEvaluationCtx& outer, std::uint32_t index) override;
    bool canShortCircuit() const override { return true; }
    bool selectProcess(ProcessSlot slot) override;
    bool selectParent(ProcessSlot slot) override;
    AncestorStep selectNextAncestor(bool unique) override;
    bool selectOperationProcess(ProcessSlot slot) override;
    const events::BaseEvent* event() const override { return m_event; }
    EOperationType operationType() const override { return m_operationType; }
    bool hasOperation() const override { return isRuleOperation(m_operationType); }
    const std::shared_ptr<groups::INode>& sharedState() const override { return node(); }
    const events::ProcessInfo* currentProcess() const override;
    std::uint32_t remainingProcesses() const override { return m_remaining; }
    std::uint32_t depth() const override { return m_depth; }
    bool hasProcessLevel() const override { return m_level > 0; }
    std::u16string conditionName(std::uint32_t index) const override;
    MarkResult markProcess(std::uint64_t bits, ProcessSlot slot) override;

private:
    ConditionResult evaluateWith(IConditionEvaluationCtx& outer, std::uint32_t index,
                                 std::optional<std::uint8_t> known);
    void clearPerEventCaches();

    IReporting& m_reporting;
    utils::ITimeSource& m_time;

    const events::BaseEvent* m_event = nullptr;
    EventAffectProcessState::State m_state = EventAffectProcessState::State::NoChange;
    std::span<const std::shared_ptr<events::ProcessInfo>> m_affected;
    EOperationType m_classifiedType = EOperationType::InvalidOperation;
    EOperationType m_operationType = EOperationType::InvalidOperation;

    ProcessSlot m_slot = nullptr;
    std::uint32_t m_remaining = 0;
    std::uint32_t m_depth = 0;
    std::int16_t m_level = -1;
    std::int64_t m_eventProcessKey = -1;

    // Four 2-bit results per condition, one per chain level 0 to 3 (bits 2L, 2L+1); 3 is empty.
    std::vector<std::uint8_t, vqalloc::track::LoggingAllocator<std::uint8_t, CachedConditionEvaluationCtx>>
        m_levelCache;
    // Whether the event stored a result in m_levelCache.
    bool m_levelCacheUsed = false;
    AncestorEvaluations m_ancestors;
    bool m_perEventCaching = true;

    std::uint64_t m_maxProcesses;
    bool m_resetLogged = false;
    utils::TimePoint m_lastResetLog{};
    ProcessConditionsCache m_processCache;
};

}  // namespace rules
