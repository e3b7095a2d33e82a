#pragma once

#include <filesystem>
#include <string>

#include "tasks/database/IDbNotifications.h"

namespace da
{
class NotificationHandler;
}  // namespace da

namespace tasks
{

// The database maintenance's notifications as console notifications of the application's handler.
class DbNotificationsToConsole final : public IDbNotifications
{
public:
    explicit DbNotificationsToConsole(da::NotificationHandler* handler);

    void onTooLargeEstimatedDbSize(const std::filesystem::path& dataDirectory, std::uint64_t missingBytes) override;
    void onDbSettingOn(const std::string& nameAndValue) override;
    void onPurgeFailed(std::int32_t purgeId) override;

    // The mount point of the file system that holds the path: what names "the disk" to an administrator
    // here. The path itself when it cannot be examined.
    static std::string diskOf(const std::filesystem::path& path);

private:
    da::NotificationHandler* m_handler;
};

}  // namespace tasks
