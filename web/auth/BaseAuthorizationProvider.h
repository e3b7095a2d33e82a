#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include <boost/functional/hash.hpp>
#include <boost/uuid/uuid.hpp>

#include "common/utils/Ticks.h"
#include "common/vocabulary/rights/UserAuthorizationInfo.h"
#include "db/groups/INode.h"
#include "web/auth/AuthorizationProvider.h"

class IReporting;

namespace utils
{
class ConfigurationManager;
class ITimeSource;
}  // namespace utils

namespace groups
{
class IGroupsManager;
}  // namespace groups

namespace web
{

struct AuthzUuidHash
{
    std::size_t operator()(const boost::uuids::uuid& id) const noexcept
    {
        return boost::hash_range(id.begin(), id.end());
    }
};

struct AuthzRightHash
{
    std::size_t operator()(const taliso::AccessRight& right) const noexcept
    {
        std::size_t seed = boost::hash_range(right.id.begin(), right.id.end());
        boost::hash_combine(seed, right.accessType);
        return seed;
    }
};

using UuidSet = std::unordered_set<boost::uuids::uuid, AuthzUuidHash>;

// One right of a user's matrix: the groups it is held on (bit i for the matrix's groups[i]) and its home group.
struct RightGrant
{
    std::vector<bool> groupBits;
    boost::uuids::uuid homeGroup{};
};

// A user's evaluated rights. The key of a grant is the right's UUID and access type together.
struct UserRightsMatrix
{
    // Sorted by their bytes; a group's position is its bit index.
    std::vector<boost::uuids::uuid> groups;
    std::unordered_map<taliso::AccessRight, RightGrant, AuthzRightHash> grants;

    std::optional<std::size_t> groupIndex(const boost::uuids::uuid& group) const;
};

// The cached entry of one user.
struct UserAuthorization
{
    enum State : std::int32_t
    {
        Disabled = 0,
        Enabled = 1,
        // Not subject to the console's list of enabled users.
        Fixed = 2,
    };

    jwt::Token::UserUuid user;
    UuidSet visibleGroups;
    // Absent when the rights came with a matrix.
    std::optional<UuidSet> visibleDevices;
    std::int32_t state = Disabled;
    utils::TimePoint timestamp{};
    UserRightsMatrix matrix;
};

// The visible groups and devices of a subtree: every node under it by its kind, and its ancestors as groups.
struct NodeVisibility
{
    UuidSet groups;
    UuidSet devices;
};

// What every authorisation provider shares: one cached entry per user, built from the delivered rights into a
// per-group matrix, and every check answered from the cache under one lock.
class BaseAuthorizationProvider : public AuthorizationProvider
{
public:
    // groupsManager may be null: registerUser then fails, and the rights are not dumped.
    BaseAuthorizationProvider(IReporting& reporting, const utils::ConfigurationManager& configuration,
                              groups::IGroupsManager* groupsManager, utils::ITimeSource& timeSource);
    ~BaseAuthorizationProvider() override;

    void forgetUser(const UserUuid& user) override;
    bool authorize(const UserUuid& user, const std::string& tokenText,
                   std::span<const taliso::AccessRight> rights) override;
    bool isUserEnabled(const UserUuid& user) override;
    bool isUserKnown(const UserUuid& user) override;
    boost::uuids::uuid getHomeGroup(const UserUuid& user, const taliso::AccessRight& right) override;
    void registerUser(const SignOnInfo& info) override;
    bool isGroupVisible(const UserUuid& user, const boost::uuids::uuid& group) override;
    bool hasRightsInGroup(const UserUuid& user, std::span<const taliso::AccessRight> rights,
                          const boost::uuids::uuid& group) override;
    bool hasRights(const UserUuid& user, std::span<const taliso::AccessRight> rights) override;
    bool isDeviceVisible(const UserUuid& user, const boost::uuids::uuid& device) override;
    void refresh() override;

    // The matrix of delivered rights: the console's matrix when there is one, else the legacy rights
    // translated for the console's level (0 to 3) and granted on every visible group; both expanded
    // through the general translation table. Relations naming no delivered group or right are skipped.
    UserRightsMatrix buildUserRightsMatrix(const taliso::UserAuthorizationInfo& info, int level) const;
    static NodeVisibility collectVisibility(const groups::INodePtr& node);

protected:
    using Cache = std::unordered_map<UserUuid, UserAuthorization>;

    IReporting& reporting() const noexcept { return m_reporting; }
    const utils::ConfigurationManager& configuration() const noexcept { return m_configuration; }
    groups::IGroupsManager* groupsManager() const noexcept { return m_groups; }
    utils::ITimeSource& timeSource() const noexcept { return m_time; }
    // The derived providers' refresh runs with this lock held and reads the cache directly.
    std::mutex& cacheMutex() noexcept { return m_mutex; }
    Cache& cache() noexcept { return m_cache; }

    void storeUser(UserAuthorization entry);
    // Logs the refusal and throws Error "This user does not have sufficient permissions to access ...".
    [[noreturn]] void refuseUser(const UserUuid& user);
    // Grants "Groups & Computers" Read on every group of the subtree, with the node as home group.
    void grantGroupsAndComputersRead(const UserUuid& user, const groups::INodePtr& node);
    // Logs the delivered rights at Debug, readably, when the groups manager can name the groups.
    void dumpAccessRights(const UserUuid& user, const taliso::UserAuthorizationInfo& info);

private:
    // Takes the lock, refreshes, and runs check on the user's entry; Error for an unknown user.
    template <typename Check>
    auto withUser(const UserUuid& user, Check check);
    // The skipped grants of one load, logged as one line.
    void reportSkippedGrants(const jwt::Token::UserUuid& user, std::size_t skipped, const char* where) const;

    IReporting& m_reporting;
    const utils::ConfigurationManager& m_configuration;
    groups::IGroupsManager* m_groups;
    utils::ITimeSource& m_time;
    std::mutex m_mutex;
    Cache m_cache;
};

}  // namespace web
