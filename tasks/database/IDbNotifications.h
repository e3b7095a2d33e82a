#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace tasks
{

// The console notifications that the database maintenance raises; the application's notification handler
// implements them.
class IDbNotifications
{
public:
    virtual ~IDbNotifications() = default;
    // The volume of the data directory lacks `missingBytes` for the database's expected growth.
    virtual void onTooLargeEstimatedDbSize(const std::filesystem::path& dataDirectory, std::uint64_t missingBytes) = 0;
    // A database server setting that slows the server down is on: its name, a blank and its value.
    virtual void onDbSettingOn(const std::string& nameAndValue) = 0;
    // A purge of event partitions failed.
    virtual void onPurgeFailed(std::int32_t purgeId) = 0;
};

}  // namespace tasks
