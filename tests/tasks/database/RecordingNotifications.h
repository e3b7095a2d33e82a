#pragma once

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "tasks/database/IDbNotifications.h"

namespace taskstest
{

// Keeps every notification raised.
struct RecordingNotifications : tasks::IDbNotifications
{
    void onTooLargeEstimatedDbSize(const std::filesystem::path& directory, std::uint64_t missing) override
    {
        tooLarge.emplace_back(directory, missing);
    }
    void onDbSettingOn(const std::string& text) override { settings.push_back(text); }
    void onPurgeFailed(std::int32_t purgeId) override { purges.push_back(purgeId); }

    std::vector<std::pair<std::filesystem::path, std::uint64_t>> tooLarge;
    std::vector<std::string> settings;
    std::vector<std::int32_t> purges;
};

}  // namespace taskstest
