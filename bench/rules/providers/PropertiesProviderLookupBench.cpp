#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "rules/providers/BuiltInPropertiesProviders.h"
#include "rules/providers/IPropertiesProvider.h"
#include "rules/providers/PropertiesProviderSet.h"
#include "rules/providers/SentivarProvider.h"

namespace
{

// Rule compilation looks up a component and a property per condition, in whatever case the rule
// author wrote them.
void BM_ProviderLookupIgnoringCase(benchmark::State& state)
{
    std::vector<std::u16string> rejected;
    const rules::PropertiesProviderSet set =
        rules::PropertiesProviderSet::fromFactories(rules::builtInPropertiesProviderFactories(), rejected);
    unsigned index = 0;
    for (auto _ : state)
    {
        rules::IPropertiesProvider* provider = set.find(u"SENTIVAR");
        benchmark::DoNotOptimize(provider);
        benchmark::DoNotOptimize(provider->findProperty(u"buildnumber", index));
    }
}
BENCHMARK(BM_ProviderLookupIgnoringCase);

// Every new evaluator clones the engine's whole provider set.
void BM_ProviderSetClone(benchmark::State& state)
{
    std::vector<std::u16string> rejected;
    const rules::PropertiesProviderSet set =
        rules::PropertiesProviderSet::fromFactories(rules::builtInPropertiesProviderFactories(), rejected);
    for (auto _ : state)
    {
        rules::PropertiesProviderSet copy = set.clone();
        benchmark::DoNotOptimize(copy.size());
    }
}
BENCHMARK(BM_ProviderSetClone);

}  // namespace
