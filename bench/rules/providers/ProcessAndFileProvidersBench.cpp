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

// The same process event after event: the collapsed, lower-cased command line is made again after
// every reset.
void BM_ProcessInfoCommandLinePerEvent(benchmark::State& state)
{
    const auto process = benchProcess();
    const events::FileIoReadWriteEvent event(process, utils::TimePoint{});
    rulestest::FakeEvaluationCtx context;
    context.currentEvent = &event;
    context.process = process.get();
    rules::ProcessInfoProvider provider;
    rules::PropertyTypeView<rules::PT_String> view;
    for (auto _ : state)
    {
        provider.bind(context);
        provider.getProperty(rules::ProcessInfoProvider::CommandLine, &view);
        benchmark::DoNotOptimize(view.value.data());
        provider.reset();
    }
}
BENCHMARK(BM_ProcessInfoCommandLinePerEvent);

// Further conditions on the same process within one event read the kept text.
void BM_ProcessInfoCommandLineKept(benchmark::State& state)
{
    const auto process = benchProcess();
    const events::FileIoReadWriteEvent event(process, utils::TimePoint{});
    rulestest::FakeEvaluationCtx context;
    context.currentEvent = &event;
    context.process = process.get();
    rules::ProcessInfoProvider provider;
    rules::PropertyTypeView<rules::PT_String> view;
    for (auto _ : state)
    {
        provider.bind(context);
        provider.getProperty(rules::ProcessInfoProvider::CommandLine, &view);
        benchmark::DoNotOptimize(view.value.data());
    }
}
BENCHMARK(BM_ProcessInfoCommandLineKept);

void BM_FileItemFileNameOfAWrite(benchmark::State& state)
{
    const auto process = benchProcess();
    events::FileIoReadWriteEvent event(process, utils::TimePoint{});
    event.targetFile.path = events::PrefixedPath(0, u"users\\public\\documents\\quarterly report.xlsx");
    rulestest::FakeEvaluationCtx context;
    context.currentEvent = &event;
    context.process = process.get();
    rules::FileItemProvider provider;
    rules::PropertyTypeView<rules::PT_String> view;
    for (auto _ : state)
    {
        provider.bind(context);
        provider.getProperty(rules::FileItemProvider::FileNameWithoutExtension, &view);
        benchmark::DoNotOptimize(view.value.data());
        provider.reset();
    }
}
BENCHMARK(BM_FileItemFileNameOfAWrite);

// The local-time conversion runs once per event.
void BM_DateTimeHourPerEvent(benchmark::State& state)
{
    const auto process = benchProcess();
    const events::FileIoReadWriteEvent event(process, utils::TimePoint{utils::Ticks{17'000'000'000'000'000}});
    rulestest::FakeEvaluationCtx context;
    context.currentEvent = &event;
    rules::DateTimeProvider provider;
    rules::PropertyTypeView<rules::PT_Integer> view;
    for (auto _ : state)
    {
        provider.bind(context);
        provider.getProperty(rules::DateTimeProvider::Hour, &view);
        benchmark::DoNotOptimize(view.value);
        provider.reset();
    }
}
BENCHMARK(BM_DateTimeHourPerEvent);

}  // namespace process_and_file_providers_bench
