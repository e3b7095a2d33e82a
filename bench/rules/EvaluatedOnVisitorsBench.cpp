// Binding a provider runs one visitor per provider per event: the visits must stay cheap.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "events/model/DllLoadEvent.h"
#include "events/model/OutboundTrafficEvent.h"
#include "events/model/ProcessInfo.h"
#include "rules/matchers/SequenceStepRun.h"
#include "rules/visitors/GetEvaluatedOnModuleHashVisitor.h"
#include "rules/visitors/GetEvaluatedOnProcessVisitor.h"
#include "tests/rules/visitors/FakeEvaluationCtx.h"

using events::DllLoadEvent;
using events::FileTarget;
using events::OutboundTrafficEvent;
using events::ProcessInfo;

namespace
{

// Makes an identity whose two digests are zero except for the first byte, so different marks give
// different modules.
utils::UniqueModuleIdentifier benchModule(std::uint8_t mark)
{
    utils::UniqueModuleIdentifier::Sha1Digest sha1{};
    utils::UniqueModuleIdentifier::Sha256Digest sha256{};
    sha1[0] = mark;
    sha256[0] = mark;
    return utils::UniqueModuleIdentifier(std::optional(sha1), std::optional(sha256));
}

void BM_ModuleVisitorOnDllLoad(benchmark::State& state)
{
    auto process = std::make_shared<ProcessInfo>();
    process->imageIdentity = benchModule(1);
    rulestest::FakeEvaluationCtx context;
    // The context gets a plain pointer; the local shared pointer keeps the process alive through
    // the loop.
    context.process = process.get();
    // The loaded module has mark 2 and the process image mark 1, so the two identities cannot be
    // confused.
    const DllLoadEvent event(process, utils::TimePoint{}, 0, FileTarget(), benchModule(2), false);
    for (auto _ : state)
    {
        // Created in each iteration, as one visitor serves one event; its construction belongs to
        // the measured cost.
        rules::GetEvaluatedOnModuleHashVisitor visitor(context, true);
        event.accept(visitor);
        benchmark::DoNotOptimize(visitor.moduleId);
    }
}
BENCHMARK(BM_ModuleVisitorOnDllLoad);

void BM_ProcessVisitorOnTraffic(benchmark::State& state)
{
    auto process = std::make_shared<ProcessInfo>();
    rulestest::FakeEvaluationCtx context;
    context.process = process.get();
    OutboundTrafficEvent event(process, utils::TimePoint{});
    event.sentBytes = 100;
    for (auto _ : state)
    {
        // A new visitor each time, so no pass finds the process left by the one before.
        rules::GetEvaluatedOnProcessVisitor visitor(context);
        event.accept(visitor);
        benchmark::DoNotOptimize(visitor.process);
    }
}
BENCHMARK(BM_ProcessVisitorOnTraffic);

void BM_SequenceRunSearch(benchmark::State& state)
{
    std::vector<rules::MatchedSequenceStep> steps;
    // Steps cycle through 0 to 3, ten time units apart: i = 5 is step 1 at time 50. With 1,024
    // entries that makes 256 full rounds, each spanning 30 units, within the 100 passed below.
    for (std::int64_t i = 0; i < state.range(0); ++i)
        steps.push_back({static_cast<std::int32_t>(i % 4), i * 10});
    for (auto _ : state)
    {
        auto cursor = steps.begin();
        std::size_t runs = 0;
        // Nothing else in the loop changes, so it ends only because findSequenceRun moves the
        // cursor forward.
        while (rules::findSequenceRun(cursor, steps.end(), 4, 100).first != steps.end())
            ++runs;
        benchmark::DoNotOptimize(runs);
    }
}
BENCHMARK(BM_SequenceRunSearch)->Arg(1024);

}  // namespace
