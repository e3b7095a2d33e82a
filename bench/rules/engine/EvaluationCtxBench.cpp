// The per-event work of an evaluation context: forgetting the previous event's results (one byte
// per condition plus the ancestor levels that were used) and answering conditions from the
// per-process cache, over condition tables of typical and large engines.

#include "events/model/FileRenameEvent.h"
#include "events/model/ProcessInfo.h"
#include "rules/conditions/ICondition.h"
#include "rules/conditions/RuleSqlStatements.h"
#include "rules/engine/EvaluationCtx.h"

#include "common/reporting/IReporting.h"

#include <benchmark/benchmark.h>

#include "common/utils/SystemTimeSource.h"
#include <memory>

using events::FileRenameEvent;
using events::ProcessInfo;

namespace
{

// Answers True without touching a provider or the context, so nearly all of the measured time
// belongs to the context's own bookkeeping.
class EvaluationCtxBenchCondition : public rules::ICondition
{
public:
    std::unique_ptr<ICondition> clone(rules::IPropertiesProvider*) const override
    {
        return std::make_unique<EvaluationCtxBenchCondition>();
    }
    rules::IPropertiesProvider* propertiesProvider() const override { return nullptr; }
    rules::ConditionResult evaluate(rules::IConditionEvaluationCtx&) override
    {
        return {rules::ConditionValue::True, true};
    }
    std::optional<std::u16string> currentValueText() const override { return std::nullopt; }
    std::u16string describe(const std::optional<std::u16string>&) const override { return u""; }
    // False even for the same object, so no two table entries count as equal by this test.
    bool equals(const ICondition&) const override { return false; }
    std::size_t hash() const override { return 0; }
    bool isPropertyComparison() const override { return false; }
    rules::RuleSqlStatements convertToSqlStatements(const rules::ConditionTable&, rules::EOperationType,
                                                    const rules::ISqlTranslationContext*) const override
    {
        return {};
    }
    void print(const rules::ConditionTable&, std::size_t, std::u16string&) const override {}
};

// Discards messages, which keeps output cost out of the timings.
class EvaluationCtxBenchSink : public IReporting
{
public:
    EvaluationCtxBenchSink() : IReporting(Critical) {}
    void report(int, const std::string&) override {}
};

// Creates a separate object per entry; the valid condition indices are 0 to count - 1.
rules::ConditionTable evaluationCtxBenchTable(std::int64_t count)
{
    rules::ConditionTable table;
    for (std::int64_t i = 0; i < count; ++i)
        table.push_back(std::make_unique<EvaluationCtxBenchCondition>());
    return table;
}

// Each event evaluates every 16th condition on its process and on a deep ancestor, then the next
// event clears what was stored.
void BM_EvaluationCtxEventCycle(benchmark::State& state)
{
    const rules::ConditionTable table = evaluationCtxBenchTable(state.range(0));
    EvaluationCtxBenchSink sink;
    utils::SystemTimeSource time;
    // One context serves all iterations, so each event meets the results stored by the one before.
    // The sink, table and time source are declared earlier and are destroyed after it.
    rules::EvaluationCtx ctx(sink, 200, table, nullptr, time);
    std::shared_ptr<ProcessInfo> chain;
    // Builds from the oldest process down: key 6 gets no parent, and key 1, made last, has 2 as
    // its parent. The chain pointer ends on key 1, which becomes the event's process.
    for (std::int64_t key = 6; key >= 1; --key)
    {
        auto process = std::make_shared<ProcessInfo>();
        process->uniqueIdentifier = key;
        process->parent = chain;
        chain = process;
    }
    FileRenameEvent event(chain, utils::TimePoint{});
    for (auto _ : state)
    {
        // Classification has to come first, because init takes the classified event as its input.
        ctx.classifiedEvent().classify(&event);
        ctx.init(ctx.classifiedEvent());
        ctx.selectProcess(&event.process);
        // Visits indices 0, 16, 32 and so on: 63 conditions for a table of 1000 and 1250 for one
        // of 20000.
        for (std::uint32_t i = 0; i < table.size(); i += 16)
            benchmark::DoNotOptimize(ctx.evaluateCached(ctx, i));
        // Six processes leave room for the parent step and three more. At one level per step,
        // these lead from key 1 through 2, 3 and 4 to 5.
        ctx.selectParent(&event.process);
        for (int step = 0; step < 3; ++step)
            ctx.selectNextAncestor(false);
        // Uses the same indices as the first pass, but enters through evaluate instead of
        // evaluateCached.
        for (std::uint32_t i = 0; i < table.size(); i += 16)
            benchmark::DoNotOptimize(ctx.evaluate(ctx, i));
    }
    // One item is one event, whatever the table size, so the reported rate is events per second
    // and not conditions per second.
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_EvaluationCtxEventCycle)->Arg(1'000)->Arg(20'000);

}  // namespace
