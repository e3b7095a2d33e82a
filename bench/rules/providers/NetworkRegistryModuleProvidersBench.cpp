#include <benchmark/benchmark.h>

#include <memory>
#include <optional>
#include <string>

#include "cloud/modinfo/IModuleInfoCache.h"
#include "common/utils/ITimeSource.h"
#include "events/model/DllLoadEvent.h"
#include "events/model/FileTarget.h"
#include "events/model/PrefixedPath.h"
#include "events/model/RegistryEvent.h"
#include "events/model/TcpIpEvent.h"
#include "rules/conditions/ConditionResult.h"
#include "rules/engine/IConditionEvaluationCtx.h"
#include "rules/providers/ModulePropertyTable.h"
#include "rules/providers/ModuleProvider.h"
#include "rules/providers/NetworkProvider.h"
#include "rules/providers/RegistryItemProvider.h"

namespace network_registry_module_bench
{

// The operation-level view of one event, as an evaluator gives it to the providers.
class OneEventContext final : public rules::IConditionEvaluationCtx
{
public:
    explicit OneEventContext(const events::BaseEvent& event) : m_event(event) {}

    rules::ConditionResult evaluate(IConditionEvaluationCtx&, std::uint32_t) override { return {}; }
    rules::ConditionResult evaluateCached(IConditionEvaluationCtx&, std::uint32_t) override { return {}; }
    bool canShortCircuit() const override { return true; }
    bool selectProcess(ProcessSlot) override { return false; }
    bool selectParent(ProcessSlot) override { return false; }
    AncestorStep selectNextAncestor(bool) override { return {}; }
    bool selectOperationProcess(ProcessSlot) override { return false; }
    const events::BaseEvent* event() const override { return &m_event; }
    rules::EOperationType operationType() const override { return rules::EOperationType::WriteFile; }
    bool hasOperation() const override { return true; }
    const std::shared_ptr<INode>& sharedState() const override { return m_node; }
    const events::ProcessInfo* currentProcess() const override { return nullptr; }
    std::uint32_t remainingProcesses() const override { return 0; }
    std::uint32_t depth() const override { return 0; }
    bool hasProcessLevel() const override { return false; }
    std::u16string conditionName(std::uint32_t) const override { return {}; }
    MarkResult markProcess(std::uint64_t, ProcessSlot) override { return {}; }

private:
    const events::BaseEvent& m_event;
    std::shared_ptr<INode> m_node;
};

// A cache that knows one PE module, answering from memory as the real cache does on a hit.
class OneModuleCache final : public cloudutils::IModuleInfoCache
{
public:
    explicit OneModuleCache(da::ModuleMetadata record) : m_record(std::move(record)) {}

    bool getModuleMetadata(const utils::UniqueModuleIdentifier& identifier, da::ModuleMetadata& out) override
    {
        if (!m_record.identifier.matches(identifier))
            return false;
        out = m_record;
        return true;
    }
    bool getModuleRepunet(const utils::UniqueModuleIdentifier&, cloudutils::CloudData&) override { return false; }
    std::optional<da::ModuleTagSet> getModuleTags(const utils::UniqueModuleIdentifier&) override
    {
        return std::nullopt;
    }
    std::optional<std::int32_t> getModuleFileOrigin(const utils::UniqueModuleIdentifier&, std::int32_t) override
    {
        return std::nullopt;
    }
    da::ModuleMetadataPtr getModuleMetadata(const utils::UniqueModuleIdentifier&) override { return nullptr; }
    da::ModuleMetadataPtr updateModuleMetadataUnderLock(const utils::UniqueModuleIdentifier&,
                                                        const MetadataEdit&) override
    {
        return nullptr;
    }
    cloudutils::CloudDataPtr getModuleRepunet(const utils::UniqueModuleIdentifier&, SteadyTime*,
                                              utils::TimePoint*) override
    {
        return nullptr;
    }
    cloudutils::CloudDataPtr updateModuleRepunet(const utils::UniqueModuleIdentifier&, const cloudutils::CloudData&,
                                                 utils::TimePoint, SteadyTime, bool) override
    {
        return nullptr;
    }
    void preloadModules(const std::unordered_set<utils::UniqueModuleIdentifier>&) override {}
    bool isRepunetInfoOutdated(const utils::UniqueModuleIdentifier&, SteadyTime) override { return true; }
    void setModulesSafeFlags(const std::vector<cloudutils::ModuleSafeFlag>&) override {}
    bool reservedQueryA(const utils::UniqueModuleIdentifier&) override { return false; }
    void clearModulesSafeFlags() override {}
    bool getModuleSafeFlagTargets(const utils::UniqueModuleIdentifier&, std::vector<std::int32_t>&) override
    {
        return true;
    }
    std::optional<std::uint8_t> getModuleSafeFlag(const utils::UniqueModuleIdentifier&) override
    {
        return std::nullopt;
    }
    void invalidateModuleSafeFlagTargets(const utils::UniqueModuleIdentifier&) override {}
    void reservedHookB(const utils::UniqueModuleIdentifier&) override {}
    bool reservedQueryC(const utils::UniqueModuleIdentifier&) override { return false; }
    std::optional<std::int64_t> getModuleStorageValue(const utils::UniqueModuleIdentifier&) override
    {
        return std::nullopt;
    }
    cloudutils::ModuleInfoCacheStatistics getStatistics() override { return {}; }

private:
    da::ModuleMetadata m_record;
};

// One event's work for the network component: capture, read the host name and the address, reset.
void BM_NetworkProviderPerEvent(benchmark::State& state)
{
    events::TcpIpEvent event(nullptr, utils::TimePoint{}, 12, u"Telemetry.Example.COM");
    event.address = utils::IpAddress{utils::IpV4Bytes{10, 1, 2, 3}, 443};
    OneEventContext context(event);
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
    OneEventContext context(event);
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
    OneModuleCache cache(record);
    rules::ModuleProvider<rules::SentivarModuleTags, 31> provider(&cache, &utils::defaultTimeSource());
    events::DllLoadEvent a(nullptr, utils::TimePoint{}, 3, events::FileTarget{}, first, false);
    events::DllLoadEvent b(nullptr, utils::TimePoint{}, 3, events::FileTarget{}, state.range(0) ? second : first,
                           false);
    OneEventContext contextA(a);
    OneEventContext contextB(b);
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
