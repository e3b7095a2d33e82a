// Lookups and merges of the computer-groups model at the size of a large installation.
#include <benchmark/benchmark.h>

#include <boost/uuid/random_generator.hpp>

#include "common/reporting/IReporting.h"
#include "tasks/groups/GroupsCache.h"
#include "tasks/groups/ListGroupsManager.h"

namespace
{

class SilentReporting : public IReporting
{
public:
    SilentReporting() : IReporting(Critical) {}
    void report(int, const std::string&) override {}
};

struct ConsoleTree
{
    std::vector<groups::ConsoleGroupEntry> groups;
    std::vector<groups::ConsoleMachineEntry> machines;
};

ConsoleTree makeTree(int groupCount, int machinesPerGroup)
{
    boost::uuids::random_generator random;
    ConsoleTree tree;
    for (int g = 0; g < groupCount; ++g)
    {
        tree.groups.push_back(
            {u"group-" + std::u16string(1, char16_t(u'A' + g % 26)) + u"-" + std::u16string(1, char16_t(u'0' + g % 10)),
             random(),
             {},
             g % 8,
             {}});
        for (int m = 0; m < machinesPerGroup; ++m)
        {
            std::u16string name = u"pc-";
            for (int n = g * machinesPerGroup + m; n > 0; n /= 10)
                name.push_back(char16_t(u'0' + n % 10));
            tree.machines.push_back({name, random(), tree.groups.back().uuid});
        }
    }
    return tree;
}

void lookupsOverLargeTree(benchmark::State& state)
{
    SilentReporting log;
    const ConsoleTree tree = makeTree(200, static_cast<int>(state.range(0)) / 200);
    groups::GroupsCache cache;
    groups::ListGroupsManager manager(log, tree.groups, tree.machines, &cache);
    std::size_t i = 0;
    for (auto _ : state)
    {
        const groups::ConsoleMachineEntry& machine = tree.machines[i++ % tree.machines.size()];
        benchmark::DoNotOptimize(manager.getOrCreateMachine(da::NodeInfo(machine.name, machine.uuid),
                                                            da::EClientConnectionInfo::EventsUpload));
        benchmark::DoNotOptimize(cache.findAllByName(machine.name));
    }
}
BENCHMARK(lookupsOverLargeTree)->Arg(20000);

void mergeOfAnUnchangedTree(benchmark::State& state)
{
    SilentReporting log;
    const ConsoleTree tree = makeTree(200, static_cast<int>(state.range(0)) / 200);
    groups::GroupsCache cache;
    groups::ListGroupsManager manager(log, tree.groups, tree.machines, &cache);
    for (auto _ : state)
    {
        state.PauseTiming();
        auto incomingCache = std::make_unique<groups::GroupsCache>();
        auto incoming =
            std::make_unique<groups::ListGroupsManager>(log, tree.groups, tree.machines, incomingCache.get());
        state.ResumeTiming();
        manager.merge(*incoming, false);
        state.PauseTiming();
        incoming.reset();
        incomingCache.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(mergeOfAnUnchangedTree)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond);

}  // namespace
