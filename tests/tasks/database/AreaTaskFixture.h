#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>

#include "common/config/ConfigurationManager.h"
#include "support/FakeTimeSource.h"
#include "support/RecordingReporter.h"
#include "support/TempDir.h"

namespace taskstest
{

// A task over the fakes of the data areas it calls, with no database: its own settings file and a fake
// clock at 2026-12-16 10:00 UTC (a Wednesday), as TaskTest has.
class AreaTaskTest : public ::testing::Test
{
protected:
    static constexpr std::int64_t kStart = 1'797'415'200LL * utils::kTicksPerSecond;

    void SetUp() override { settings(""); }

    // Replaces the settings file; the manager rereads it on every access.
    void settings(const std::string& ini)
    {
        std::ofstream(dir.path() / "VqServer.ini") << ini;
        configuration = std::make_unique<utils::ConfigurationManager>(log, dir.path() / "VqServer.ini",
                                                                      utils::ConfigurationManager::Role::Server);
    }

    // A supplier that hands out the one fake on every call.
    template <class Area, class Fake>
    static auto supply(const std::shared_ptr<Fake>& fake)
    {
        return [fake]() -> std::shared_ptr<Area> { return fake; };
    }

    vqtest::TempDir dir{"vq-tasks-areas"};
    vqtest::RecordingReporter log;
    std::unique_ptr<utils::ConfigurationManager> configuration;
    vqtest::FakeTimeSource clock{utils::TimePoint(utils::Ticks(kStart))};
};

}  // namespace taskstest
