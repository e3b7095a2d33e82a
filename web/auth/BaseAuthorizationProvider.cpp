/*
 * Keeps a cache of users with their visible groups, visible devices and rights matrix, and answers
 * permission questions from it under one mutex. Most questions go through withUser, which
 * refreshes, looks the user up and throws when there is no entry. A matrix holds a sorted group
 * list and, for a right and type, one bit per group at the same position, so the list must not be
 * reordered once grants exist. registerUser builds an entry from the configuration and the groups
 * tree, stores it, and then adds read access to the tree's groups.
 */
#include "web/auth/BaseAuthorizationProvider.h"

#include <algorithm>
#include <map>
#include <stdexcept>
#include <vector>

#include <fmt/format.h>

#include "common/reporting/IReporting.h"
#include "common/utils/ITimeSource.h"
#include "common/utils/ProductIdentity.h"
#include "common/utils/TextConversion.h"
#include "common/utils/UuidText.h"
#include "db/groups/IGroupsManager.h"
#include "web/auth/AccessRights.h"
#include "web/auth/MockUsers.h"

namespace web::base_authorization_detail
{

// Fixed entries (registered API clients) count as loaded an hour ahead.
constexpr utils::Ticks kFixedEntryLead{utils::kTicksPerHour};

// Grants the right on the group of that index, and the types it implies: Write gives Use and Read, Use gives
// Read. An existing grant keeps its home group.
void grantOnGroup(UserRightsMatrix& matrix, const boost::uuids::uuid& right, std::size_t index, std::int32_t type,
                  const boost::uuids::uuid& homeGroup)
{
    // Each pass grants one type and steps down to the next: Write runs three passes (Write, Use,
    // Read), Use runs two, and Read or another type one. The implied types become entries of their
    // own, which lets the lookups match the type exactly.
    while (true)
    {
        auto [grant, created] = matrix.grants.try_emplace(taliso::AccessRight{right, type});
        if (created)
        {
            // A new grant gets one cleared bit per group, so matrix.groups must be complete before
            // the first grant.
            grant->second.groupBits.assign(matrix.groups.size(), false);
            grant->second.homeGroup = homeGroup;
        }
        if (index < grant->second.groupBits.size())
            grant->second.groupBits[index] = true;
        if (type == taliso::AccessType::Write)
            type = taliso::AccessType::Use;
        else if (type == taliso::AccessType::Use)
            type = taliso::AccessType::Read;
        else
            return;
    }
}

// The console's own rights (families 7004 and 7022) carry home groups; others are skipped.
bool isConsoleRight(const boost::uuids::uuid& id)
{
    // The first eight bytes must be zero and the next two hold the family, high byte first: 70 04
    // or 70 22. rights::productUser passes, while rights::allGroup with 70 01 does not.
    for (int i = 0; i < 8; ++i)
        if (id.data[i] != 0)
            return false;
    return id.data[8] == 0x70 && (id.data[9] == 0x04 || id.data[9] == 0x22);
}

std::string userText(const jwt::Token::UserUuid& user)
{
    return utils::toUuidString(user);
}

}  // namespace web::base_authorization_detail

namespace web
{

std::optional<std::size_t> UserRightsMatrix::groupIndex(const boost::uuids::uuid& group) const
{
    // The binary search relies on groups being in ascending order. It may stop at a larger group,
    // so equality still has to be tested.
    const auto found = std::lower_bound(groups.begin(), groups.end(), group);
    if (found == groups.end() || *found != group)
        return std::nullopt;
    return static_cast<std::size_t>(found - groups.begin());
}

BaseAuthorizationProvider::BaseAuthorizationProvider(IReporting& reporting,
                                                     const utils::ConfigurationManager& configuration,
                                                     groups::IGroupsManager* groupsManager,
                                                     utils::ITimeSource& timeSource)
    : m_reporting(reporting), m_configuration(configuration), m_groups(groupsManager), m_time(timeSource)
{
}

BaseAuthorizationProvider::~BaseAuthorizationProvider() = default;

template <typename Check>
auto BaseAuthorizationProvider::withUser(const UserUuid& user, Check check)
{
    // The lock covers refresh, the lookup and the check, so the entry stays in place while check
    // reads it. The plain auto return type hands the result back by value, so no reference into
    // the cache outlives the lock.
    std::lock_guard lock(m_mutex);
    refresh();
    const auto found = m_cache.find(user);
    if (found == m_cache.end())
        throw Error(fmt::format("User {} is unknown or session expired", base_authorization_detail::userText(user)));
    return check(found->second);
}

void BaseAuthorizationProvider::forgetUser(const UserUuid& user)
{
    std::lock_guard lock(m_mutex);
    m_cache.erase(user);
}

bool BaseAuthorizationProvider::authorize(const UserUuid& user, const std::string&,
                                          std::span<const taliso::AccessRight> rights)
{
    // A user missing from the cache makes this throw, so false means a known user who is disabled
    // or lacks a right. An enabled user passes when rights is empty.
    if (!isUserEnabled(user))
    {
        m_reporting.info("User unauthorized: the user is disabled [{}]", base_authorization_detail::userText(user));
        return false;
    }
    if (hasRights(user, rights))
        return true;
    m_reporting.info("User unauthorized: checking user rights [{}]", base_authorization_detail::userText(user));
    return false;
}

bool BaseAuthorizationProvider::isUserEnabled(const UserUuid& user)
{
    return withUser(user, [](const UserAuthorization& entry) { return entry.state != UserAuthorization::Disabled; });
}

bool BaseAuthorizationProvider::isUserKnown(const UserUuid& user)
{
    std::lock_guard lock(m_mutex);
    return m_cache.contains(user);
}

boost::uuids::uuid BaseAuthorizationProvider::getHomeGroup(const UserUuid& user, const taliso::AccessRight& right)
{
    return withUser(user, [&](const UserAuthorization& entry) {
        const auto grant = entry.matrix.grants.find(right);
        // A right granted without a home group of its own (a role's rights) works from the top group.
        if (grant == entry.matrix.grants.end() || grant->second.homeGroup.is_nil())
            return rights::allGroup;
        return grant->second.homeGroup;
    });
}

bool BaseAuthorizationProvider::isGroupVisible(const UserUuid& user, const boost::uuids::uuid& group)
{
    return withUser(user, [&](const UserAuthorization& entry) { return entry.visibleGroups.contains(group); });
}

bool BaseAuthorizationProvider::isDeviceVisible(const UserUuid& user, const boost::uuids::uuid& device)
{
    return withUser(user, [&](const UserAuthorization& entry) {
        return entry.visibleDevices.has_value() && entry.visibleDevices->contains(device);
    });
}

bool BaseAuthorizationProvider::hasRights(const UserUuid& user, std::span<const taliso::AccessRight> required)
{
    return withUser(user, [&](const UserAuthorization& entry) {
        // Matching is exact, with no ranking of types: a user granted Write passes a Read check
        // because the matrix also holds a Read entry. The group bits are not looked at, so a grant
        // on one group is enough.
        return std::all_of(required.begin(), required.end(),
                           [&](const taliso::AccessRight& right) { return entry.matrix.grants.contains(right); });
    });
}

bool BaseAuthorizationProvider::hasRightsInGroup(const UserUuid& user, std::span<const taliso::AccessRight> required,
                                                 const boost::uuids::uuid& group)
{
    return withUser(user, [&](const UserAuthorization& entry) {
        // A group missing from the matrix gives no index, and each required right then fails; an
        // empty list is still true.
        const auto index = entry.matrix.groupIndex(group);
        return std::all_of(required.begin(), required.end(), [&](const taliso::AccessRight& right) {
            const auto grant = entry.matrix.grants.find(right);
            return grant != entry.matrix.grants.end() && index && *index < grant->second.groupBits.size() &&
                   grant->second.groupBits[*index];
        });
    });
}

// Entries stay as they are at this level. withUser calls this with m_mutex held and before its
// lookup, so entries that an override adds or removes count for the question being asked.
void BaseAuthorizationProvider::refresh() {}

void BaseAuthorizationProvider::registerUser(const SignOnInfo& info)
{
    if (!m_groups)
        throw Error("Users cannot be registered without the groups tree");
    const groups::INodePtr root = m_groups->getRoot();
    NodeVisibility visibility = collectVisibility(root);

    taliso::UserAuthorizationInfo delivered;
    delivered.userUuid = info.user;
    // The sets are copied here because the same ones are moved into the entry further down; moving
    // them first could leave the matrix without groups.
    delivered.groups.insert(visibility.groups.begin(), visibility.groups.end());
    delivered.computers.insert(visibility.devices.begin(), visibility.devices.end());
    delivered.accessRights = readClientAccessRights(m_configuration, info.user);

    UserAuthorization entry;
    entry.user = info.user;
    entry.visibleGroups = std::move(visibility.groups);
    entry.visibleDevices = std::move(visibility.devices);
    // No matrix was put into delivered, so the legacy branch runs: the configured rights hold on
    // all groups collected from the root.
    entry.matrix = buildUserRightsMatrix(delivered, 0);
    if (m_reporting.passes(Debug))
        dumpAccessRights(info.user, delivered);
    entry.state = UserAuthorization::Fixed;
    entry.timestamp = m_time.now() + base_authorization_detail::kFixedEntryLead;
    // The entry has to be in the cache before the next call, which looks the user up there and
    // returns silently when it finds nothing.
    storeUser(std::move(entry));
    grantGroupsAndComputersRead(info.user, root);
}

UserRightsMatrix BaseAuthorizationProvider::buildUserRightsMatrix(const taliso::UserAuthorizationInfo& info,
                                                                  int level) const
{
    UserRightsMatrix matrix;
    if (info.matrix)
    {
        const auto& delivered = *info.matrix;
        matrix.groups = delivered.groups;
        // Relations refer to positions in the delivered order, not the sorted one, so they are
        // translated by UUID. With groups delivered as C, A, B, a relation with groupIndex 0 means
        // C, whose bit is 2 after sorting.
        std::sort(matrix.groups.begin(), matrix.groups.end());
        // A relation that points past the delivered lists names a group (or right) that does not exist: it
        // must not land on whichever group happens to sit at some index.
        std::size_t skipped = 0;
        for (const auto& relation : delivered.relations)
        {
            const auto rightIndex = static_cast<std::size_t>(relation.accessRightIndex);
            const auto groupIndex = static_cast<std::size_t>(relation.groupIndex);
            if (relation.accessRightIndex < 0 || rightIndex >= delivered.accessRights.size() ||
                relation.groupIndex < 0 || groupIndex >= delivered.groups.size())
            {
                ++skipped;
                continue;
            }
            const auto index = matrix.groupIndex(delivered.groups[groupIndex]);
            base_authorization_detail::grantOnGroup(matrix, delivered.accessRights[rightIndex], *index,
                                                    relation.accessType, boost::uuids::uuid{});
        }
        reportSkippedGrants(info.userUuid, skipped, "the delivered rights matrix");
        // Home groups are paired by position with info.accessRights, not with the matrix's own
        // rights, and surplus entries on either side are ignored. This follows the relations
        // because a home group is set only on a grant that exists, and on that exact type: one
        // given for Write leaves the implied Read grant without it.
        for (std::size_t i = 0; i < delivered.homeGroups.size() && i < info.accessRights.size(); ++i)
        {
            const auto& right = info.accessRights[i];
            if (!base_authorization_detail::isConsoleRight(right.id))
                continue;
            const auto grant = matrix.grants.find(right);
            if (grant != matrix.grants.end())
                grant->second.homeGroup = delivered.homeGroups[i];
        }
    }
    else
    {
        matrix.groups.assign(info.groups.begin(), info.groups.end());
        std::sort(matrix.groups.begin(), matrix.groups.end());
        const auto translated = translateLegacyRights(level, info.accessRights);
        if (!translated.empty())
        {
            // The console's legacy rights hold on every visible group alike: the first right is granted on all
            // of them and the others copy its grant.
            const taliso::AccessRight& model = translated.front();
            // With three groups and the translated rights A Read and B Write, this loop gives A
            // Read the bits 111, and the loop below copies them to B Write, B Use and B Read.
            for (std::size_t index = 0; index < matrix.groups.size(); ++index)
                base_authorization_detail::grantOnGroup(matrix, model.id, index, model.accessType,
                                                        boost::uuids::uuid{});
            for (std::size_t i = 1; i < translated.size(); ++i)
            {
                // Without groups the loop above created nothing, so the model grant is made here
                // with no bits; the copies then exist but hold on no group.
                auto [modelGrant, created] = matrix.grants.try_emplace(model);
                if (created)
                    modelGrant->second.groupBits.assign(matrix.groups.size(), false);
                const RightGrant copy = modelGrant->second;
                const taliso::AccessRight& right = translated[i];
                matrix.grants.try_emplace(right, copy);
                if (right.accessType == taliso::AccessType::Write)
                    matrix.grants.try_emplace({right.id, taliso::AccessType::Use}, copy);
                if (right.accessType == taliso::AccessType::Write || right.accessType == taliso::AccessType::Use)
                    matrix.grants.try_emplace({right.id, taliso::AccessType::Read}, copy);
            }
        }
    }

    // Older rights held on a group stand for the finer rights the routes check, on the same groups.
    std::vector<taliso::AccessRight> keys;
    // The keys are copied first because the loop below adds to grants while it runs. A finer right
    // takes over the type, group bits and home group of its source, which is why home groups must
    // be set before this point.
    keys.reserve(matrix.grants.size());
    for (const auto& grant : matrix.grants)
        keys.push_back(grant.first);
    for (const auto& key : keys)
    {
        const RightGrant source = matrix.grants.at(key);
        for (const auto& id : translateRight(key))
            matrix.grants[taliso::AccessRight{id, key.accessType}] = source;
    }
    return matrix;
}

NodeVisibility BaseAuthorizationProvider::collectVisibility(const groups::INodePtr& node)
{
    NodeVisibility visibility;
    if (!node)
        return visibility;
    for (const auto& member : groups::collectSubtree(node, true))
        (member->isGroup() ? visibility.groups : visibility.devices).insert(member->getKey().uuid);
    // Ancestors are added so that the path from the top down to node can be shown. Their other
    // children are not: in a tree of All, Site and Floor with node at Floor, Site and All become
    // visible, but no sibling of Floor.
    for (auto ancestor = node->getParent(); ancestor; ancestor = ancestor->getParent())
        visibility.groups.insert(ancestor->getKey().uuid);
    return visibility;
}

void BaseAuthorizationProvider::storeUser(UserAuthorization entry)
{
    std::lock_guard lock(m_mutex);
    // The key is copied out before entry is moved from. An existing entry is replaced whole,
    // including read access that grantGroupsAndComputersRead had added to it.
    const auto user = entry.user;
    m_cache.insert_or_assign(user, std::move(entry));
}

void BaseAuthorizationProvider::refuseUser(const UserUuid& user)
{
    m_reporting.info("User unauthorized: no sufficient permissions to access [{}]",
                     base_authorization_detail::userText(user));
    static const std::string message =
        fmt::format("This user does not have sufficient permissions to access {}.", utils::productDisplayName());
    throw Error(message);
}

void BaseAuthorizationProvider::grantGroupsAndComputersRead(const UserUuid& user, const groups::INodePtr& node)
{
    // The count lives outside the inner block so that the lock is released before the report is
    // logged.
    std::size_t skipped = 0;
    {
        std::lock_guard lock(m_mutex);
        const auto found = m_cache.find(user);
        if (found == m_cache.end())
            return;
        UserRightsMatrix& matrix = found->second.matrix;
        const boost::uuids::uuid home = node ? node->getKey().uuid : boost::uuids::uuid{};
        for (const auto& group : groups::collectSubtree(node, false))
        {
            // A group the matrix does not list is one the user cannot be shown: granting on some other
            // group's bit instead would hand out a right nobody gave.
            const auto index = matrix.groupIndex(group->getKey().uuid);
            if (!index)
            {
                ++skipped;
                continue;
            }
            base_authorization_detail::grantOnGroup(matrix, rights::groupsAndComputers, *index,
                                                    taliso::AccessType::Read, home);
        }
    }
    reportSkippedGrants(user, skipped, "the groups tree");
}

void BaseAuthorizationProvider::reportSkippedGrants(const UserUuid& user, std::size_t skipped, const char* where) const
{
    if (skipped > 0)
        m_reporting.info("Skipped {} grant(s) from {} on groups unknown to the rights of user {}", skipped, where,
                         base_authorization_detail::userText(user));
}

void BaseAuthorizationProvider::dumpAccessRights(const UserUuid& user, const taliso::UserAuthorizationInfo& info)
{
    if (!m_groups)
        return;
    const auto groupName = [this](const boost::uuids::uuid& group) {
        const groups::INodePtr node = m_groups->findByUuid(group);
        return node ? utils::toUtf8(node->getKey().name) : utils::toUuidString(group);
    };
    std::string text = "Visible groups:";
    for (const auto& group : info.groups)
        text += fmt::format("\n\t{}\t{}", utils::toUuidString(group), groupName(group));
    text += "\nAccessRights_legacy:";
    for (std::size_t i = 0; i < info.accessRights.size(); ++i)
    {
        const auto& right = info.accessRights[i];
        if (!base_authorization_detail::isConsoleRight(right.id))
            continue;
        text += "\n\t" + rightText(right);
        if (info.matrix && i < info.matrix->homeGroups.size())
            text += "\t" + groupName(info.matrix->homeGroups[i]);
    }
    if (info.matrix)
    {
        text += "\nAccess rights per group:";
        // A relation names one right and one group; the map gathers them into one line per right,
        // ordered by UUID. Read on G1 and Write on G2 for the same right become "G1(Read)
        // G2(Write) ".
        std::map<boost::uuids::uuid, std::string> perRight;
        const auto& matrix = *info.matrix;
        for (const auto& relation : matrix.relations)
        {
            const auto rightIndex = static_cast<std::size_t>(relation.accessRightIndex);
            const auto groupIndex = static_cast<std::size_t>(relation.groupIndex);
            // The range check matches the one in buildUserRightsMatrix, so the dump leaves out the
            // same relations that grant nothing there.
            if (relation.accessRightIndex < 0 || rightIndex >= matrix.accessRights.size() || relation.groupIndex < 0 ||
                groupIndex >= matrix.groups.size())
                continue;
            perRight[matrix.accessRights[rightIndex]] +=
                fmt::format("{}({}) ", groupName(matrix.groups[groupIndex]), accessTypeName(relation.accessType));
        }
        for (const auto& [right, groupsText] : perRight)
            text += fmt::format("\n\t{}\t{}", rightDisplayName({right, 0}), groupsText);
    }
    else
    {
        text += "\nNo extended AccessRights";
    }
    m_reporting.debug("VQ received access rights for user {}:\n{}", base_authorization_detail::userText(user), text);
}

}  // namespace web
