// Rendering a processing run as raw-event JSON lines: 10,000 events of a mix of classes spread over 50
// processes, each process with a parent and a long command line, as a run of one busy computer gives
// them. Reports events/s and the bytes of text written per second.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/identifiers/MachineKey.h"
#include "events/model/DllLoadEvent.h"
#include "events/model/FileIoCreateEvent.h"
#include "events/model/ProcessEvent.h"
#include "events/model/ProcessInfo.h"
#include "events/model/RegistryEvent.h"
#include "events/model/TcpIpEvent.h"
#include "events/storage/RawEventJsonWriter.h"

namespace
{

constexpr int kRunEvents = 10'000;
constexpr int kRunProcesses = 50;

// The seconds are widened to 64 bits before the multiplication, so that the product in ticks
// cannot overflow an int. Every process start and event uses this one time.
const utils::TimePoint kRunTime{utils::Ticks(std::int64_t{1714557600} * utils::kTicksPerSecond)};

// Gives fifty processes with unique identifiers 100 to 149 and pids 1000 to 1049, all sharing one
// parent whose identifier, 1, lies outside that range.
std::vector<events::ProcessInfoPtr> makeProcesses()
{
    auto parent = std::make_shared<events::ProcessInfo>();
    parent->uniqueIdentifier = 1;
    parent->imagePath = events::PrefixedPath(256, u"/usr/lib/systemd/systemd");
    std::vector<events::ProcessInfoPtr> processes;
    for (int i = 0; i < kRunProcesses; ++i)
    {
        auto process = std::make_shared<events::ProcessInfo>();
        process->uniqueIdentifier = 100 + i;
        process->pid = static_cast<std::uint32_t>(1000 + i);
        // The last digit cycles, so the fifty processes share ten image paths: process 23 gets
        // python3.3.
        process->imagePath = events::PrefixedPath(256, u"/usr/bin/python3." + std::u16string(1, u'0' + i % 10));
        process->commandLine = u"/usr/bin/python3 -m service --config /etc/service/" + std::u16string(200, u'x');
        process->owner.userName = u"svc";
        process->owner.sid = u"S-1-5-21-1000";
        // The digest is optional and must be given a value before fill writes through it. The fill
        // byte is i + 1, from 1 to 50, so each process has a different digest and none is all
        // zeros.
        process->imageIdentity.sha256.emplace();
        process->imageIdentity.sha256->fill(static_cast<std::uint8_t>(i + 1));
        process->startTime = kRunTime;
        process->parent = parent;
        processes.push_back(process);
    }
    return processes;
}

// Takes the process from i % 50 and the class from i % 5. As 5 divides 50, a process always gets
// the same class: process 7 has only network events. Each class gets 2,000 events and each process
// 200, and neighbouring events belong to different processes.
std::vector<std::unique_ptr<events::BaseEvent>> makeEvents(const std::vector<events::ProcessInfoPtr>& processes)
{
    std::vector<std::unique_ptr<events::BaseEvent>> run;
    run.reserve(kRunEvents);
    for (int i = 0; i < kRunEvents; ++i)
    {
        const events::ProcessInfoPtr& process = processes[static_cast<std::size_t>(i % kRunProcesses)];
        switch (i % 5)
        {
        case 0: {
            auto e = std::make_unique<events::ProcessEvent>(process, kRunTime);
            e->type = 1;
            run.push_back(std::move(e));
            break;
        }
        case 1: {
            auto e = std::make_unique<events::FileIoCreateEvent>(process, kRunTime);
            e->type = 64;
            e->targetFile = events::FileTarget(events::PrefixedPath(256, u"/var/lib/service/cache/item.bin"));
            run.push_back(std::move(e));
            break;
        }
        case 2: {
            auto e = std::make_unique<events::TcpIpEvent>(process, kRunTime, 12, u"api.example.org");
            // The cast keeps the low byte, so the last part of the address wraps: event 257 gets
            // 1.
            e->address.address = utils::IpV4Bytes{10, 0, 0, static_cast<std::uint8_t>(i)};
            e->address.port = 443;
            run.push_back(std::move(e));
            break;
        }
        case 3: {
            auto e = std::make_unique<events::RegistryEvent>(process, kRunTime);
            e->type = 36;
            e->registryKey = events::FileTarget(events::PrefixedPath(0, u"hklm\\software\\service"));
            // Uses the event's index as its data, so the rendered number differs between registry
            // events.
            e->registryValue = events::RegistryValue{8, std::int64_t{i}};
            run.push_back(std::move(e));
            break;
        }
        // Reached when i % 5 is 4.
        default:
            run.push_back(std::make_unique<events::DllLoadEvent>(
                process, kRunTime, 3, events::FileTarget(events::PrefixedPath(256, u"/usr/lib/libssl.so.3")),
                utils::UniqueModuleIdentifier(), false));
            break;
        }
    }
    return run;
}

// Processes and events are built before the loop, so only rendering them to text is timed.
void BM_RawEventJsonRun(benchmark::State& state)
{
    const auto processes = makeProcesses();
    const auto run = makeEvents(processes);
    std::size_t bytes = 0;
    for (auto _ : state)
    {
        // A new writer for each iteration, so the text starts empty instead of growing from run to
        // run.
        events::RawEventJsonWriter writer(utils::MachineKey(u"HOST-1", boost::uuids::uuid{}));
        // accept() leads each event to the writer's handling of its class, and the writer gathers
        // the output until text() is read after the last event.
        for (const auto& event : run)
            event->accept(writer);
        const std::string text = writer.text();
        // Summed over all iterations, which is why the byte count below is not multiplied by the
        // iterations as the item count is.
        bytes += text.size();
        benchmark::DoNotOptimize(text.data());
    }
    state.SetItemsProcessed(state.iterations() * kRunEvents);
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}
BENCHMARK(BM_RawEventJsonRun)->Unit(benchmark::kMillisecond);

}  // namespace
