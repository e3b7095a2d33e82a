#pragma once

#include <unordered_set>

#include <boost/functional/hash.hpp>
#include <boost/uuid/uuid.hpp>

#include "db/access/ModuleInformationRecords.h"

class IReporting;

namespace da
{
class IConsoleUsersData;
}  // namespace da

namespace web
{

// Folds the system users (class 2) that share one name into one virtual user with a fixed UUID, so that
// the web console lists them as one user. Built once at start-up; immutable afterwards and read by the
// request threads without locks. It does not follow later changes of the users.
class VirtualUsersManager
{
public:
    using UuidSet = std::unordered_set<boost::uuids::uuid, boost::hash<boost::uuids::uuid>>;

    // The UUID of the virtual user: d110642b-0f19-4167-8b96-e5fd291e6fb2.
    static const boost::uuids::uuid kVirtualUserUuid;

    // Reads the users (in name order) and folds adjacent system users with equal names. Failures are
    // logged and leave the manager empty or partly built; it is always usable.
    VirtualUsersManager(da::IConsoleUsersData& dataAccess, IReporting& reporting);

    // The virtual user when the UUID is one of its members; null otherwise (also for the virtual user's
    // own UUID).
    const da::WebConsoleUserEx* findVirtualUser(const boost::uuids::uuid& uuid) const;

    const da::WebConsoleUserEx& virtualUser() const noexcept { return m_virtualUser; }
    // Empty while there is no virtual user.
    const UuidSet& members() const noexcept { return m_members; }

private:
    da::WebConsoleUserEx m_virtualUser;
    UuidSet m_members;
};

}  // namespace web
