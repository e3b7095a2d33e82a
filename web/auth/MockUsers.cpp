#include "web/auth/MockUsers.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <regex>
#include <stdexcept>
#include <utility>

#include <fmt/format.h>

#include "common/config/ConfigurationManager.h"
#include "common/utils/TextConversion.h"
#include "common/utils/UuidText.h"
#include "db/groups/IGroupsManager.h"
#include "web/auth/AccessRights.h"
#include "web/util/TrimmedText.h"

namespace web::mock_users_detail
{

constexpr const char* kMockUsersSection = "MockUsers";
constexpr const char* kClientAccessRightsSection = "ClientAccessRights";
constexpr const char* kMockAccessRightsSection = "MockAccessRights";

// Every part between separators, each trimmed; "a," gives "a" and an empty last part.
std::vector<std::string_view> splitTrimmed(std::string_view text, char separator)
{
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true)
    {
        const auto next = text.find(separator, start);
        parts.push_back(
            trimmedText(text.substr(start, next == std::string_view::npos ? std::string_view::npos : next - start)));
        if (next == std::string_view::npos)
            return parts;
        start = next + 1;
    }
}

// The INI syntax has no at sign in keys, so an address is written "name.at.domain".
std::string userNameOfKey(const std::string& key)
{
    static const std::regex addressPattern(R"(([\w._]+)\.at\.([\w._]+))");
    std::smatch match;
    if (std::regex_match(key, match, addressPattern))
        return match[1].str() + "@" + match[2].str();
    return key;
}

// Rights are written only in the console's own form: 36 characters with the four hyphens.
boost::uuids::uuid parseRightUuid(std::string_view text)
{
    if (text.size() != 36)
        throw std::runtime_error(fmt::format("Invalid access right UUID '{}'", text));
    return utils::parseUuid(text);
}

std::string userText(const MockUserUuid& user)
{
    return utils::toUuidString(user);
}

struct MockAccessRightItem
{
    taliso::AccessRight right;
    groups::INodePtr group;
    groups::INodePtr homeGroup;
};

groups::INodePtr findGroupByName(groups::IGroupsManager& groupsManager, std::string_view name)
{
    const auto nodes = groupsManager.findNodesByName(utils::toWide(name));
    if (nodes.empty() || !nodes.front())
        throw std::runtime_error(fmt::format("No group named '{}'", name));
    return nodes.front();
}

MockAccessRightItem parseMockAccessRightItem(std::string_view text, groups::IGroupsManager& groupsManager)
{
    const auto parts = splitTrimmed(text, ':');
    if (parts.size() < 4)
        throw std::runtime_error(
            fmt::format("'{}' is not <access right>:<access type>:<group>:<home group>", trimmedText(text)));
    return MockAccessRightItem{{parseRightUuid(parts[0]), parseAccessType(parts[1])},
                               findGroupByName(groupsManager, parts[2]),
                               findGroupByName(groupsManager, parts[3])};
}

std::int32_t positionOf(const std::vector<boost::uuids::uuid>& list, const boost::uuids::uuid& id)
{
    for (std::size_t i = 0; i < list.size(); ++i)
        if (list[i] == id)
            return static_cast<std::int32_t>(i);
    return -1;
}

taliso::UserAuthorizationInfo buildMockUserAuthorizationInfo(const MockUserUuid& user, const groups::INodePtr& root,
                                                             const std::vector<MockAccessRightItem>& items)
{
    taliso::UserAuthorizationInfo info;
    info.userUuid = user;
    for (const auto& node : groups::collectSubtree(root, false))
        info.groups.insert(node->getKey().uuid);

    taliso::AccessRightsMatrix matrix;
    matrix.groups.assign(info.groups.begin(), info.groups.end());
    for (const auto& item : items)
    {
        info.accessRights.push_back(item.right);
        matrix.accessRights.push_back(item.right.id);
        matrix.homeGroups.push_back(item.homeGroup->getKey().uuid);
    }
    for (const auto& item : items)
    {
        const std::int32_t rightIndex = positionOf(matrix.accessRights, item.right.id);
        for (const auto& node : groups::collectSubtree(item.group, false))
        {
            const std::int32_t groupIndex = positionOf(matrix.groups, node->getKey().uuid);
            // A group outside the tree under root is not one the user can be shown.
            if (groupIndex >= 0)
                matrix.relations.push_back({rightIndex, item.right.accessType, groupIndex});
        }
    }
    info.matrix = std::move(matrix);
    return info;
}

}  // namespace web::mock_users_detail

namespace web
{

void forEachMockUser(const utils::ConfigurationManager& configuration, const MockUserCallback& callback)
{
    for (const auto& [key, value] : configuration.getSectionEntries(mock_users_detail::kMockUsersSection))
    {
        const auto parts = mock_users_detail::splitTrimmed(value, ',');
        if (parts.size() < 2)
            throw std::runtime_error("Invalid parameter in MockUsers section. Expected format: <user_name> = "
                                     "<password>, <uuid>, [admin|regular|read_only], [group]");
        const MockUserUuid user(utils::parseUuid(parts[1]));
        const std::string_view role = parts.size() > 2 ? parts[2] : std::string_view();
        const std::string_view group = parts.size() > 3 ? parts[3] : std::string_view();
        const std::string name = mock_users_detail::userNameOfKey(key);
        callback(name, parts[0], user, role, group);
    }
}

std::optional<std::string> getUserSetting(const utils::ConfigurationManager& configuration, std::string_view section,
                                          const MockUserUuid& user)
{
    std::string key = utils::toUuidString(user);
    if (auto value = configuration.findSectionString(section, key))
        return value;
    std::erase(key, '-');
    return configuration.findSectionString(section, key);
}

std::vector<taliso::AccessRight> readClientAccessRights(const utils::ConfigurationManager& configuration,
                                                        const MockUserUuid& user)
{
    const auto text = getUserSetting(configuration, mock_users_detail::kClientAccessRightsSection, user);
    if (!text)
        throw std::runtime_error(
            fmt::format("Unable to get 'ClientAccessRights' for {}", mock_users_detail::userText(user)));
    try
    {
        std::vector<taliso::AccessRight> rights;
        for (const auto item : mock_users_detail::splitTrimmed(*text, ','))
        {
            auto parts = mock_users_detail::splitTrimmed(item, ':');
            parts.resize(std::max<std::size_t>(parts.size(), 2));
            rights.push_back({mock_users_detail::parseRightUuid(parts[0]), parseAccessType(parts[1])});
        }
        return rights;
    }
    catch (const std::exception& e)
    {
        throw std::runtime_error(fmt::format("Cannot parse 'ClientAccessRights' entry for user {} ({})",
                                             mock_users_detail::userText(user), e.what()));
    }
}

std::optional<taliso::UserAuthorizationInfo> readMockAccessRights(const utils::ConfigurationManager& configuration,
                                                                  const MockUserUuid& user,
                                                                  const groups::INodePtr& root,
                                                                  groups::IGroupsManager& groupsManager)
{
    if (configuration.getSectionEntries(mock_users_detail::kMockAccessRightsSection).empty())
        return std::nullopt;
    try
    {
        std::vector<mock_users_detail::MockAccessRightItem> items;
        if (const auto text = getUserSetting(configuration, mock_users_detail::kMockAccessRightsSection, user))
            for (const auto item : mock_users_detail::splitTrimmed(*text, ','))
                items.push_back(mock_users_detail::parseMockAccessRightItem(item, groupsManager));
        return mock_users_detail::buildMockUserAuthorizationInfo(user, root, items);
    }
    catch (const std::exception& e)
    {
        throw std::runtime_error(fmt::format("Cannot parse '{}' entry for user {} ({})",
                                             mock_users_detail::kMockAccessRightsSection,
                                             mock_users_detail::userText(user), e.what()));
    }
}

const std::vector<MockUserUuid>& getClientAccessRightsUsers(const utils::ConfigurationManager& configuration)
{
    // A throwing initialiser leaves the static unset, so a later call reads the section again.
    static const std::vector<MockUserUuid> users = [&configuration] {
        std::vector<MockUserUuid> result;
        for (const auto& entry : configuration.getSectionEntries(mock_users_detail::kClientAccessRightsSection))
            result.emplace_back(utils::parseUuid(entry.first));
        return result;
    }();
    return users;
}

}  // namespace web
