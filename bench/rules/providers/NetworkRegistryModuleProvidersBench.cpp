#include <benchmark/benchmark.h>

#include <memory>
#include <optional>
#include <string>

#include "common/utils/ITimeSource.h"
#include "events/model/DllLoadEvent.h"
#include "events/model/FileTarget.h"
#include "events/model/PrefixedPath.h"
#include "events/model/RegistryEvent.h"
#include "events/model/TcpIpEvent.h"
#include "rules/providers/ModulePropertyTable.h"
#include "rules/providers/ModuleProvider.h"
#include "rules/providers/NetworkProvider.h"
#include "rules/providers/RegistryItemProvider.h"
#include "tests/rules/providers/FakeModuleCache.h"
#include "tests/rules/visitors/FakeEvaluationCtx.h"
#include "tests/support/RealTime.h"

namespace network_registry_module_bench
{

// One event's work for the network component: capture, read the host name and the address, reset.
void BM_NetworkProviderPerEvent(benchmark::State& state)
{
    events::TcpIpEvent event(nullptr, utils::TimePoint{}, 12, u"Telemetry.Example.COM");
    event.address = utils::IpAddress{utils::IpV4Bytes{10, 1, 2, 3}, 443};
    rulestest::FakeEvaluationCtx context;
    context.currentEvent = &event;
    rules::NetworkProvider provider;
    rules::PropertyTypeView<rules::PT_String> host;
    rules::PropertyTypeView<rules::PT_IpAddressV4> address;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(provider.bind(context));
        benchmark::DoNotOptimize(provider.getProperty(rules::NetworkProvider::Hostname, &host));
        benchmark::DoNotOptimize(provider.getProperty(rules::NetworkProvider::IpAddressV4, &address));
        provider.reset();
    }
}
BENCHMARK(BM_NetworkProviderPerEvent);

// One registry value-set event: bind, key and the lower-cased text value.
void BM_RegistryItemProviderPerEvent(benchmark::State& state)
{
    events::RegistryEvent event(nullptr, utils::TimePoint{});
    event.registryKey = events::FileTarget(events::PrefixedPath(11, u"Software\\Microsoft\\Windows\\Run"));
    event.registryValue = events::RegistryValue{40, std::u16string(u"C:\\Program Files\\Vendor\\Agent.EXE")};
    rulestest::FakeEvaluationCtx context;
    context.currentEvent = &event;
    rules::RegistryItemProvider provider;
    rules::PropertyTypeView<rules::PT_Path> key;
    rules::PropertyTypeView<rules::PT_String> text;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(provider.bind(context));
        benchmark::DoNotOptimize(provider.getProperty(rules::RegistryItemProvider::Key, &key));
        benchmark::DoNotOptimize(provider.getProperty(rules::RegistryItemProvider::StringValue, &text));
        provider.reset();
    }
}
BENCHMARK(BM_RegistryItemProviderPerEvent);

// Library loads of one module (range 0: the same module every event, so the record and its
// lower-cased texts are reused) or of two modules taking turns (range 1: every event changes the
// module, so the cache is asked again, and the known module's text is lower-cased again).
void BM_ModuleProviderPerEvent(benchmark::State& state)
{
    utils::UniqueModuleIdentifier first;
    first.sha1.emplace().fill(1);
    utils::UniqueModuleIdentifier second;
    second.sha1.emplace().fill(2);
    da::ModuleMetadata record(first);
    record.signatureType = 90;
    record.moduleFlags = 0x104;
    da::PEMetadata pe;
    pe.fileVersionInfo.companyName = u"Microsoft Corporation";
    record.moduleTypeMetadata = pe;
    componenttest::FakeModuleCache cache;
    cache.add(record);
    rules::ModuleProvider<rules::SentivarModuleTags, 31> provider(&cache, &vqtest::realTime());
    events::DllLoadEvent a(nullptr, utils::TimePoint{}, 3, events::FileTarget{}, first, false);
    events::DllLoadEvent b(nullptr, utils::TimePoint{}, 3, events::FileTarget{}, state.range(0) ? second : first,
                           false);
    rulestest::FakeEvaluationCtx contextA;
    contextA.currentEvent = &a;
    rulestest::FakeEvaluationCtx contextB;
    contextB.currentEvent = &b;
    rules::PropertyTypeView<rules::PT_String> company;
    rules::PropertyTypeView<rules::PT_Bool> dll;
    bool turn = false;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(provider.bind(turn ? contextB : contextA));
        benchmark::DoNotOptimize(provider.getProperty(rules::ModuleCompanyName, &company));
        benchmark::DoNotOptimize(provider.getProperty(rules::ModuleIsDll, &dll));
        provider.reset();
        turn = !turn;
    }
}
BENCHMARK(BM_ModuleProviderPerEvent)->Arg(0)->Arg(1);

}  // namespace network_registry_module_bench
