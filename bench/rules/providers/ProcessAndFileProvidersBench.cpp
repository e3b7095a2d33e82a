// What a condition on the process and file components costs per event: one bind and one property
// read, with and without the texts the process provider keeps for its process.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "events/model/FileIoReadWriteEvent.h"
#include "events/model/ProcessInfo.h"
#include "rules/providers/DateTimeProvider.h"
#include "rules/providers/FileItemProvider.h"
#include "rules/providers/ProcessInfoProvider.h"
#include "tests/rules/visitors/FakeEvaluationCtx.h"

namespace process_and_file_providers_bench
{

std::shared_ptr<events::ProcessInfo> benchProcess()
{
    auto process = std::make_shared<events::ProcessInfo>();
    const std::u16string commandLine =
        u"C:\\Windows\\System32\\WindowsPowerShell\\v1.0\\powershell.exe  -NoProfile   -ExecutionPolicy Bypass "
        u"-File C:\\Users\\Public\\Scripts\\maintenance.ps1";
    process->commandLine.assign(commandLine.begin(), commandLine.end());
    process->imagePath = events::PrefixedPath(0, u"windows\\system32\\windowspowershell\\v1.0\\powershell.exe");
    return process;
}

// Binds the provider to the event and reads one property, iteration after iteration; with ResetEachEvent
// the provider forgets what it kept after each read, as it does between events.
template <typename Provider, rules::EPropertyType Type, bool ResetEachEvent>
void readProperty(benchmark::State& state, const events::BaseEvent& event, const events::ProcessInfo* process,
                  unsigned property)
{
    rulestest::FakeEvaluationCtx context;
    context.currentEvent = &event;
    context.process = process;
    Provider provider;
    rules::PropertyTypeView<Type> view;
    for (auto _ : state)
    {
        provider.bind(context);
        provider.getProperty(property, &view);
        if constexpr (Type == rules::PT_String)
            benchmark::DoNotOptimize(view.value.data());
        else
            benchmark::DoNotOptimize(view.value);
        if constexpr (ResetEachEvent)
            provider.reset();
    }
}

// The same process event after event: the collapsed, lower-cased command line is made again after
// every reset.
void BM_ProcessInfoCommandLinePerEvent(benchmark::State& state)
{
    const auto process = benchProcess();
    const events::FileIoReadWriteEvent event(process, utils::TimePoint{});
    readProperty<rules::ProcessInfoProvider, rules::PT_String, true>(state, event, process.get(),
                                                                     rules::ProcessInfoProvider::CommandLine);
}
BENCHMARK(BM_ProcessInfoCommandLinePerEvent);

// Further conditions on the same process within one event read the kept text.
void BM_ProcessInfoCommandLineKept(benchmark::State& state)
{
    const auto process = benchProcess();
    const events::FileIoReadWriteEvent event(process, utils::TimePoint{});
    readProperty<rules::ProcessInfoProvider, rules::PT_String, false>(state, event, process.get(),
                                                                      rules::ProcessInfoProvider::CommandLine);
}
BENCHMARK(BM_ProcessInfoCommandLineKept);

void BM_FileItemFileNameOfAWrite(benchmark::State& state)
{
    const auto process = benchProcess();
    events::FileIoReadWriteEvent event(process, utils::TimePoint{});
    event.targetFile.path = events::PrefixedPath(0, u"users\\public\\documents\\quarterly report.xlsx");
    readProperty<rules::FileItemProvider, rules::PT_String, true>(state, event, process.get(),
                                                                  rules::FileItemProvider::FileNameWithoutExtension);
}
BENCHMARK(BM_FileItemFileNameOfAWrite);

// The local-time conversion runs once per event.
void BM_DateTimeHourPerEvent(benchmark::State& state)
{
    const auto process = benchProcess();
    const events::FileIoReadWriteEvent event(process, utils::TimePoint{utils::Ticks{17'000'000'000'000'000}});
    readProperty<rules::DateTimeProvider, rules::PT_Integer, true>(state, event, nullptr,
                                                                   rules::DateTimeProvider::Hour);
}
BENCHMARK(BM_DateTimeHourPerEvent);

}  // namespace process_and_file_providers_bench
