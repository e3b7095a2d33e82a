/*
 * Times single setting reads through a configuration manager backed by real INI files: an integer
 * that is present, a string that is absent, and a duration. Each benchmark creates its own files
 * and manager before the timed loop and removes them afterwards, so only the reads are measured.
 */
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>

#include <unistd.h>

#include "common/config/ConfigurationManager.h"
#include "common/config/IniFileConfigurationUnit.h"
#include "common/reporting/IReporting.h"

namespace
{

// A manager over an INI file and a policy unit, as the server reads settings on its request paths.
struct BenchConfiguration
{
    // The process id in the name keeps benchmark processes running side by side out of each
    // other's files.
    std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("vq-config-bench-" + std::to_string(::getpid()));
    std::unique_ptr<utils::ConfigurationManager> manager;

    BenchConfiguration()
    {
        std::filesystem::create_directories(dir);
        // The stream is a temporary, so the file is flushed and closed at the end of the
        // statement, before the manager is built over it.
        std::ofstream(dir / "VqServer.ini") << "[Server]\nLoggingLevel=2\nPort=8443\nSyncConfigurationInterval=60s\n";
        std::ofstream(dir / "policy.ini") << "[Server]\nCloud=0\n";
        manager = std::make_unique<utils::ConfigurationManager>(
            DummyIReporting::instance(), dir / "VqServer.ini", utils::ConfigurationManager::Role::Server,
            std::make_unique<utils::IniFileConfigurationUnit>(DummyIReporting::instance(), dir / "policy.ini",
                                                              utils::ConfigurationUnit::Kind::Policy),
            dir / "none.policy.ini");
    }
    ~BenchConfiguration()
    {
        // Members are destroyed only after this body, so without the reset the manager would
        // outlive its files.
        manager.reset();
        std::filesystem::remove_all(dir);
    }
};

// The file says 2 and the default is 1, so a read that fell back would give a different value.
void configurationIntFromIniFile(benchmark::State& state)
{
    BenchConfiguration config;
    for (auto _ : state)
        benchmark::DoNotOptimize(config.manager->getIntAtPath("Server.LoggingLevel", 1));
}
BENCHMARK(configurationIntFromIniFile);

// Neither file has this key, so the lookup ends with the default.
void configurationMissingSetting(benchmark::State& state)
{
    BenchConfiguration config;
    for (auto _ : state)
        benchmark::DoNotOptimize(config.manager->getStringAtPath("Server.NotThere", "default"));
}
BENCHMARK(configurationMissingSetting);

// The stored value is the text 60s, so this read also has to turn a number with a unit into ticks.
void configurationDuration(benchmark::State& state)
{
    BenchConfiguration config;
    for (auto _ : state)
        benchmark::DoNotOptimize(config.manager->getDuration("Server", "SyncConfigurationInterval", utils::Ticks(1)));
}
BENCHMARK(configurationDuration);

}  // namespace
