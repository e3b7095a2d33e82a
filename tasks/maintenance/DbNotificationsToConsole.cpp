#include "tasks/maintenance/DbNotificationsToConsole.h"

#include <sys/stat.h>

#include "db/notifications/NotificationHandler.h"

namespace tasks
{

DbNotificationsToConsole::DbNotificationsToConsole(da::NotificationHandler* handler) : m_handler(handler) {}

std::string DbNotificationsToConsole::diskOf(const std::filesystem::path& path)
{
    std::error_code error;
    std::filesystem::path current = std::filesystem::canonical(path, error);
    struct stat status
    {
    };
    if (error || ::stat(current.c_str(), &status) != 0)
        return path.string();
    const dev_t device = status.st_dev;
    while (current.has_parent_path() && current != current.root_path())
    {
        const std::filesystem::path parent = current.parent_path();
        struct stat parentStatus
        {
        };
        if (::stat(parent.c_str(), &parentStatus) != 0 || parentStatus.st_dev != device)
            break;
        current = parent;
    }
    return current.string();
}

void DbNotificationsToConsole::onTooLargeEstimatedDbSize(const std::filesystem::path& dataDirectory,
                                                         std::uint64_t missingBytes)
{
    m_handler->onTooLargeEstimatedDbSize(diskOf(dataDirectory), missingBytes);
}

void DbNotificationsToConsole::onDbSettingOn(const std::string& nameAndValue)
{
    m_handler->onDbSettingOn(nameAndValue);
}

void DbNotificationsToConsole::onPurgeFailed(std::int32_t purgeId)
{
    m_handler->onPurgeFailed(purgeId);
}

}  // namespace tasks
