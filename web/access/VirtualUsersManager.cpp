#include "web/access/VirtualUsersManager.h"

#include <exception>
#include <vector>

#include "common/reporting/IReporting.h"
#include "db/access/IConsoleUsersData.h"

namespace web
{

namespace
{

constexpr std::int32_t kVirtualUsersSystemClass = 2;

}  // namespace

const boost::uuids::uuid VirtualUsersManager::kVirtualUserUuid = {
    {0xd1, 0x10, 0x64, 0x2b, 0x0f, 0x19, 0x41, 0x67, 0x8b, 0x96, 0xe5, 0xfd, 0x29, 0x1e, 0x6f, 0xb2}};

VirtualUsersManager::VirtualUsersManager(da::IConsoleUsersData& dataAccess, IReporting& reporting)
{
    std::vector<da::WebConsoleUserEx> users;
    try
    {
        users = dataAccess.getWebConsoleUsers();
    }
    catch (const std::exception&)
    {
        // A database that stays unusable must not stop the start-up either.
        reporting.error("Virtual users manager could not be initialized.");
        return;
    }
    for (std::size_t i = 0; i + 1 < users.size(); ++i)
    {
        const auto& first = users[i];
        const auto& second = users[i + 1];
        if (first.name != second.name)
            continue;
        if (first.userSystemClass != kVirtualUsersSystemClass || second.userSystemClass != kVirtualUsersSystemClass)
        {
            reporting.error("Duplicated names are supported only for system users.");
            return;
        }
        if (!m_virtualUser.name.empty() && m_virtualUser.name != first.name)
        {
            reporting.error("Only one virtual user is supported.");
            return;
        }
        if (m_members.empty())
        {
            m_virtualUser.name = first.name;
            m_virtualUser.uuid = kVirtualUserUuid;
            m_virtualUser.userSystemClass = kVirtualUsersSystemClass;
            m_members.insert(first.uuid);
        }
        m_members.insert(second.uuid);
    }
}

const da::WebConsoleUserEx* VirtualUsersManager::findVirtualUser(const boost::uuids::uuid& uuid) const
{
    return m_members.count(uuid) != 0 ? &m_virtualUser : nullptr;
}

}  // namespace web
