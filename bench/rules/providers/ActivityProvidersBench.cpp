/*
 * Measures what one event costs a single properties provider. Each benchmark builds an event and a
 * provider, then passes both to a shared template that binds, reads one property and resets inside
 * the timed loop. The provider reaches the event through a minimal context whose other answers are
 * constants or empty. The property type given to the template has to fit the property index passed
 * with it, because the provider is cast to the typed interface without a run-time check.
 */
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "db/groups/INode.h"
#include "events/model/AmsiTriggerEvent.h"
#include "events/model/BitsJobAddFileEvent.h"
#include "events/model/MalwareAlarmEvent.h"
#include "events/model/USBMountEvent.h"
#include "events/model/UserLogonActivityEvent.h"
#include "events/model/WmiExecutionEvent.h"
#include "rules/conditions/ConditionResult.h"
#include "rules/engine/IConditionEvaluationCtx.h"
#include "rules/providers/AmsiProvider.h"
#include "rules/providers/BitsJobAddFileProvider.h"
#include "rules/providers/EndpointProvider.h"
#include "rules/providers/USBMountProvider.h"
#include "rules/providers/UserDataProvider.h"
#include "rules/providers/WmiExecutionProvider.h"

namespace activityprovidersbench
{

// The evaluator's view of one event examined at the operation level.
class OneEventContext final : public rules::IConditionEvaluationCtx
{
public:
    // Keeps a reference and no copy, so the event has to outlive the context. The benchmarks hold
    // the event in a local that lives through the whole loop.
    explicit OneEventContext(const events::BaseEvent& event) : m_event(event) {}

    // Conditions play no part in these benchmarks, so both evaluation calls give a default result.
    rules::ConditionResult evaluate(IConditionEvaluationCtx&, std::uint32_t) override { return {}; }
    rules::ConditionResult evaluateCached(IConditionEvaluationCtx&, std::uint32_t) override { return {}; }
    bool canShortCircuit() const override { return true; }
    // Every selection fails, in line with the null current process, the zero depth and the absent
    // process level reported below.
    bool selectProcess(ProcessSlot) override { return false; }
    bool selectParent(ProcessSlot) override { return false; }
    AncestorStep selectNextAncestor(bool) override { return {}; }
    bool selectOperationProcess(ProcessSlot) override { return false; }
    const events::BaseEvent* event() const override { return &m_event; }
    // Has to agree with hasOperation, which returns false.
    rules::EOperationType operationType() const override { return rules::EOperationType::NoOperation; }
    bool hasOperation() const override { return false; }
    // The return type is a reference, so a null result needs an object that outlives the call;
    // returning a temporary would leave the caller with a dangling reference.
    const std::shared_ptr<groups::INode>& sharedState() const override { return m_node; }
    const events::ProcessInfo* currentProcess() const override { return nullptr; }
    std::uint32_t remainingProcesses() const override { return 0; }
    std::uint32_t depth() const override { return 0; }
    bool hasProcessLevel() const override { return false; }
    std::u16string conditionName(std::uint32_t) const override { return {}; }
    MarkResult markProcess(std::uint64_t, ProcessSlot) override { return {}; }

private:
    const events::BaseEvent& m_event;
    // Never assigned, so sharedState hands out a null pointer throughout.
    std::shared_ptr<groups::INode> m_node;
};

// One event's work for a component: bind, read one property, reset, as the evaluator does.
template <rules::EPropertyType N>
void bindReadReset(benchmark::State& state, rules::IPropertiesProvider& provider, const events::BaseEvent& event,
                   unsigned property)
{
    OneEventContext context(event);
    // static_cast checks nothing at run time: N must name a typed interface that the provider's
    // class really implements, otherwise the calls below are undefined behaviour.
    auto& typed = static_cast<rules::IPropertiesProviderBase<N>&>(provider);
    // Lives outside the loop, so its construction is not timed and each read writes into the same
    // view.
    rules::PropertyTypeView<N> view;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(provider.bind(context));
        benchmark::DoNotOptimize(typed.getProperty(property, &view));
        // The value is consumed as well as the call's result, so the compiler cannot drop the work
        // of filling the view.
        benchmark::DoNotOptimize(view.value);
        // Comes after the last use of the view. Without it, a value kept from the first read could
        // answer later passes, and the loop would no longer time a fresh event.
        provider.reset();
    }
}

void BM_DeviceInterfaceNames(benchmark::State& state)
{
    events::PnPDeviceInfo device;
    device.deviceName = u"Kingston DataTraveler 3.0";
    device.className = u"USB";
    device.hardwareInfo = events::PnPHardwareInfo{0x0951, 0x1666};
    // Gives four entries whose names end in A to D (i = 2 gives C) and whose second text is the
    // same, so the set that is read has four distinct names.
    for (int i = 0; i < 4; ++i)
        device.interfaces.push_back({u"Mass Storage " + std::u16string(1, u'A' + i), u"\\\\?\\USB#VID_0951&PID_1666"});
    // The device is moved into the event and must not be used after this line.
    const events::USBMountEvent event(nullptr, utils::TimePoint{}, 0, std::move(device));
    rules::USBMountProvider provider;
    bindReadReset<rules::PT_StringsSet>(state, provider, event, rules::USBMountProvider::InterfacesNames);
}
BENCHMARK(BM_DeviceInterfaceNames);

void BM_TransferJobLocalPath(benchmark::State& state)
{
    // The local target is derived from a full path, while the remote one takes its text as it
    // stands with a prefix argument of 0. Only the local name is read in the loop.
    const events::BitsJobAddFileEvent event(
        nullptr, utils::TimePoint{}, events::UserInfo{u"JSmith", u"", u"S-1-5-21-1004", 1}, u"Update Job", 1,
        events::FileTarget(events::PrefixedPath::fromFullPath(u"C:\\Users\\Public\\Payload.exe", 0)),
        events::FileTarget(events::PrefixedPath(0, u"https://example.org/payload.exe")));
    rules::BitsJobAddFileProvider provider;
    bindReadReset<rules::PT_Path>(state, provider, event, rules::BitsJobAddFileProvider::LocalName);
}
BENCHMARK(BM_TransferJobLocalPath);

void BM_EndpointThreatName(benchmark::State& state)
{
    events::MalwareAlarmEvent event(nullptr, utils::TimePoint{});
    // Set to complete the event; the loop asks for the threat name only.
    event.severityScore = 85;
    event.malwareName = u"Win32/Agent.ABC Trojan";
    rules::EndpointProvider provider;
    bindReadReset<rules::PT_String>(state, provider, event, rules::EndpointProvider::ThreatName);
}
BENCHMARK(BM_EndpointThreatName);

// A script of the given number of UTF-16 units, lower-cased on first read after each bind.
void BM_ScriptText(benchmark::State& state)
{
    // Upper-case letters throughout mean that lower-casing has to change every unit, so no part of
    // the text is already in its final form.
    const std::u16string content(static_cast<std::size_t>(state.range(0)), u'A');
    const events::AmsiTriggerEvent event(nullptr, utils::TimePoint{}, u"PowerShell", u"script.ps1", content, {});
    rules::AmsiProvider provider;
    bindReadReset<rules::PT_String>(state, provider, event, rules::AmsiProvider::Script);
    // A UTF-16 unit takes two bytes, so a 256-unit script counts as 512 bytes per iteration. The
    // iteration count is widened to 64 bits before multiplying.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0) * 2);
}
// The short script shows mostly the fixed cost of bind and reset, the long one mostly the cost per
// unit.
BENCHMARK(BM_ScriptText)->Arg(256)->Arg(16 * 1024);

void BM_WmiCommandLine(benchmark::State& state)
{
    // This event's fields are filled after construction, so it is not const; the template takes it
    // by const reference and leaves it unchanged.
    events::WmiExecutionEvent event(nullptr, utils::TimePoint{});
    event.className = u"Win32_Process";
    event.methodName = u"Create";
    // Mixed case on purpose for a text property: folding it would have real letters to change.
    event.commandLine = u"PowerShell.exe -NoProfile -Enc SQBFAFgAIAAoAE4AZQB3AC0ATwBiAGoAZQBjAHQAKQA=";
    event.clientMachineFQDN = u"WS-07.Corp.Example";
    rules::WmiExecutionProvider provider;
    bindReadReset<rules::PT_String>(state, provider, event, rules::WmiExecutionProvider::CommandLine);
}
BENCHMARK(BM_WmiCommandLine);

void BM_TargetUserSid(benchmark::State& state)
{
    events::UserLogonActivityEvent event(nullptr, utils::TimePoint{}, 1);
    event.userName = u"JDoe";
    event.userSID = u"S-1-5-21-3623811015-3361044348-30300820-1013";
    event.userSIDNameUse = 1;
    // The provider is told at construction which user it stands for, so the role is fixed before
    // the first bind and costs nothing in the loop.
    rules::UserDataProvider provider(rules::UserDataProvider::kTargetUser);
    bindReadReset<rules::PT_String>(state, provider, event, rules::UserDataProvider::Sid);
}
BENCHMARK(BM_TargetUserSid);

}  // namespace activityprovidersbench
