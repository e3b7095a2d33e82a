// Cloning kept events into the counted event memory against plain new/delete of the same classes.
// Each run clones and destroys 1,000,000 events of a mix of classes, in batches of 1,000 as a
// collector keeping events of one bundle would.

#include "events/model/DllLoadEvent.h"
#include "events/model/DnsResolveEvent.h"
#include "events/model/FileIoReadWriteEvent.h"
#include "events/model/KillProcessEvent.h"
#include "events/model/ProcessEvent.h"
#include "events/model/ProcessInfo.h"
#include "events/model/RegistryEvent.h"
#include "events/model/RuleHitCount.h"
#include "events/model/TcpIpEvent.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

using events::BaseEvent;
using events::DllLoadEvent;
using events::DnsReply;
using events::DnsResolveEvent;
using events::EventPtr;
using events::FileIoReadWriteEvent;
using events::FileTarget;
using events::KillProcessEvent;
using events::PrefixedPath;
using events::ProcessEvent;
using events::ProcessInfo;
using events::RegistryEvent;
using events::RegistryValue;
using events::RuleHitCount;
using events::TcpIpEvent;
using events::TriggeredRule;

namespace
{

// A multiple of kBatch, so each iteration fills exactly 1,000 full batches and the batch count
// needs no rounding.
constexpr int kEvents = 1'000'000;
constexpr int kBatch = 1'000;

using PlainCopy = BaseEvent* (*)(const BaseEvent&);

// The cast is unchecked: C must be the exact class of the event passed in. A base class of it
// would copy only part of the object, and an unrelated class would be undefined behaviour. The
// caller owns the returned pointer.
template <typename C>
BaseEvent* plainCopy(const BaseEvent& event)
{
    return new C(static_cast<const C&>(event));
}

// Pairs an event with the copy function of its own class. The class is lost once the event is held
// as BaseEvent, so the two fields must be set together, as prototype() does.
struct Prototype
{
    std::unique_ptr<BaseEvent> event;
    PlainCopy copy;
};

// Deduces C while the pointer still has its concrete type, and picks plainCopy<C> before the
// pointer is converted to BaseEvent. Pass the concrete unique_ptr here, not one already converted.
template <typename C>
Prototype prototype(std::unique_ptr<C> event)
{
    return {std::move(event), &plainCopy<C>};
}

// Builds eight prototypes, one for each class in the mix. They all refer to the same ProcessInfo
// except RuleHitCount, which is given only the time.
std::vector<Prototype> mixedEvents()
{
    const utils::TimePoint time{utils::Ticks{133'000'000'000'000'000}};
    auto process = std::make_shared<ProcessInfo>();
    process->commandLine = u"C:\\Windows\\System32\\cmd.exe /c whoami";

    std::vector<Prototype> events;
    auto processEvent = std::make_unique<ProcessEvent>(process, time);
    processEvent->type = 1;
    events.push_back(prototype(std::move(processEvent)));

    auto file = std::make_unique<FileIoReadWriteEvent>(process, time);
    file->type = 68;
    file->targetFile = FileTarget(PrefixedPath::fromFullPath(u"%APPDATA%\\Vendor\\Product\\settings.json", 0));
    events.push_back(prototype(std::move(file)));

    auto registry = std::make_unique<RegistryEvent>(process, time);
    registry->type = 36;
    registry->registryKey = FileTarget(PrefixedPath(11, u"software\\microsoft\\windows\\currentversion\\run"));
    registry->registryValue = RegistryValue{8, std::int64_t{5}};
    events.push_back(prototype(std::move(registry)));

    events.push_back(prototype(std::make_unique<TcpIpEvent>(process, time, 12, u"updates.example.com")));

    auto dll = std::make_unique<DllLoadEvent>(
        process, time, 3, FileTarget(PrefixedPath(1, u"kernel32.dll")),
        utils::UniqueModuleIdentifier(utils::UniqueModuleIdentifier::Sha1Digest{{1, 2, 3}}, std::nullopt), false);
    events.push_back(prototype(std::move(dll)));

    auto dns = std::make_unique<DnsResolveEvent>(process, time);
    dns->query = u"updates.example.com";
    dns->replies = {DnsReply::ofType(1), DnsReply::ofType(5)};
    events.push_back(prototype(std::move(dns)));

    TriggeredRule rule;
    rule.ruleId = 17;
    rule.description = rules::makeRuleDescription(u"Suspicious shell", 70);
    events.push_back(prototype(std::make_unique<KillProcessEvent>(process, time, rule)));

    events.push_back(prototype(std::make_unique<RuleHitCount>(time)));
    return events;
}

void BM_CloneIntoCountedMemory(benchmark::State& state)
{
    const auto events = mixedEvents();
    std::vector<EventPtr> kept;
    // The vector is emptied whenever it reaches kBatch and clear() keeps its capacity, so this one
    // allocation serves the whole run and no regrowth is timed.
    kept.reserve(kBatch);
    for (auto _ : state)
    {
        for (int i = 0; i < kEvents; ++i)
        {
            // Walks the prototypes in turn: with eight of them, i = 10 takes index 2, the registry
            // event, and each class is cloned 125,000 times per iteration.
            kept.push_back(events[i % events.size()].event->clone());
            if (kept.size() == kBatch)
            {
                // Destroys the whole batch inside the timed loop, so the result covers freeing as
                // well as cloning.
                kept.clear();
            }
        }
        // Finds nothing left with the present constants. If kEvents stopped being a multiple of
        // kBatch, it would keep the remainder from running into the next iteration.
        kept.clear();
    }
    state.SetItemsProcessed(state.iterations() * kEvents);
}
BENCHMARK(BM_CloneIntoCountedMemory)->Unit(benchmark::kMillisecond);

void BM_PlainNewDelete(benchmark::State& state)
{
    const auto events = mixedEvents();
    std::vector<std::unique_ptr<BaseEvent>> kept;
    kept.reserve(kBatch);
    for (auto _ : state)
    {
        for (int i = 0; i < kEvents; ++i)
        {
            const auto& proto = events[i % events.size()];
            // The vector takes ownership of the raw pointer. Since capacity is reserved, no
            // reallocation can throw between the new and the unique_ptr that holds it.
            kept.emplace_back(proto.copy(*proto.event));
            if (kept.size() == kBatch)
            {
                kept.clear();
            }
        }
        kept.clear();
    }
    state.SetItemsProcessed(state.iterations() * kEvents);
}
BENCHMARK(BM_PlainNewDelete)->Unit(benchmark::kMillisecond);

}  // namespace
