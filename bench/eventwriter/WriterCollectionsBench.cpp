// Collecting a batch: rows with a text each, appended to a queue on the worker's arena or on the heap,
// and module lookups in the two-key hash index. Each arena iteration is one worker's life: its buffers are
// fresh memory, so large batches also pay for the first touch of their pages, which the heap variant
// (reusing freed blocks) does not.
#include <benchmark/benchmark.h>

#include <deque>
#include <memory_resource>
#include <string>

#include "eventwriter/ModuleHashIndex.h"
#include "eventwriter/WriterCollections.h"

namespace
{

struct WriterBenchTag
{
};

struct WriterBenchMemory
    : vqalloc::track::LoggingMemoryResourceContainer<vqalloc::ThresholdMonotonicBufferResource, WriterBenchTag>
{
    WriterBenchMemory()
        : vqalloc::track::LoggingMemoryResourceContainer<vqalloc::ThresholdMonotonicBufferResource, WriterBenchTag>(
              &eventwriter::makeWorkerArena)
    {
    }
};

struct WriterBenchRow
{
    std::int64_t id;
    eventwriter::WriterU16String text;
};

constexpr std::u16string_view kWriterBenchPath = u"C:\\Windows\\System32\\svchost.exe";

void BM_RowsOnTheArena(benchmark::State& state)
{
    for (auto _ : state)
    {
        WriterBenchMemory memory;
        eventwriter::WriterQueue<WriterBenchRow> rows(memory.getMemoryResource());
        for (std::int64_t i = 0; i < state.range(0); ++i)
            rows.push_back(
                WriterBenchRow{i, eventwriter::WriterU16String(kWriterBenchPath, memory.getMemoryResource())});
        benchmark::DoNotOptimize(rows.size());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_RowsOnTheArena)->Arg(1000)->Arg(100000);

void BM_RowsOnTheHeap(benchmark::State& state)
{
    struct HeapRow
    {
        std::int64_t id;
        std::u16string text;
    };
    for (auto _ : state)
    {
        std::deque<HeapRow> rows;
        for (std::int64_t i = 0; i < state.range(0); ++i)
            rows.push_back(HeapRow{i, std::u16string(kWriterBenchPath)});
        benchmark::DoNotOptimize(rows.size());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_RowsOnTheHeap)->Arg(1000)->Arg(100000);

void BM_ModuleIndexLookups(benchmark::State& state)
{
    WriterBenchMemory memory;
    eventwriter::ModuleHashIndex<int> index(memory.getMemoryResource());
    const int count = static_cast<int>(state.range(0));
    auto keyOf = [](int i, bool both) {
        utils::UniqueModuleIdentifier key;
        utils::UniqueModuleIdentifier::Sha1Digest sha1{};
        utils::UniqueModuleIdentifier::Sha256Digest sha256{};
        for (int b = 0; b < 4; ++b)
        {
            sha1[static_cast<std::size_t>(b)] = static_cast<std::uint8_t>(i >> (8 * b));
            sha256[static_cast<std::size_t>(b)] = static_cast<std::uint8_t>(i >> (8 * b));
        }
        key.sha1 = sha1;
        if (both)
            key.sha256 = sha256;
        return key;
    };
    for (int i = 0; i < count; ++i)
        index.insert(keyOf(i, false), i);
    int next = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(index.findReconciled(keyOf(next, true)));
        next = (next + 1) % count;
    }
}
BENCHMARK(BM_ModuleIndexLookups)->Arg(10000);

}  // namespace
