#include "web/handlers/UserNameResolver.h"

#include <exception>
#include <optional>
#include <stdexcept>
#include <utility>

#include "common/errors/DomainError.h"
#include "common/reporting/IReporting.h"
#include "common/utils/UuidText.h"

namespace web
{

UserNameResolver::UserNameResolver(std::shared_ptr<da::IConsoleSyncData> access, IConsoleUserNameSource* console,
                                   IReporting& reporting)
    : m_access(std::move(access)), m_names(8), m_console(console), m_reporting(reporting)
{
    m_names.max_load_factor(1.0f);
}

std::string UserNameResolver::getUserName(const boost::uuids::uuid& user)
{
    if (user.is_nil())
        return "Korvan";
    if (auto it = m_names.find(user); it != m_names.end())
        return it->second;
    std::string name = lookUp(user);
    m_names.emplace(user, name);
    return name;
}

std::string UserNameResolver::lookUp(const boost::uuids::uuid& user)
{
    if (std::optional<std::string> stored = m_access->getTalisoUsername(user))
        return std::move(*stored);
    std::string name;
    if (m_console == nullptr)
        return utils::toUuidString(user);
    try
    {
        auto answer = m_console->getUserName(user);
        if (!answer.valid() || answer.wait_for(consoleAnswerBound) != std::future_status::ready)
            throw utils::DomainError(utils::ErrorCode::Unavailable, "The management console did not answer");
        name = answer.get();
    }
    catch (const std::exception& e)
    {
        m_reporting.logWithException(Error, e, "Failed to get user name for user uuid: {}", utils::toUuidString(user));
        return utils::toUuidString(user);
    }
    try
    {
        m_access->setTalisoUserDetails(user, name);
    }
    catch (const std::exception& e)
    {
        // The name is right for this request; the next one asks the console again.
        m_reporting.logWithException(Error, e, "Failed to store user name for user uuid: {}",
                                     utils::toUuidString(user));
    }
    return name;
}

}  // namespace web
