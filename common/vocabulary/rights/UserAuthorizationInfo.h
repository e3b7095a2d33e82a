#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <vector>

#include <boost/uuid/uuid.hpp>

#include "common/utils/TypedUuid.h"
#include "common/vocabulary/rights/AccessRight.h"

namespace taliso
{

// Which groups a console user reaches through which access rights.
struct AccessRightsMatrix
{
    struct Relation
    {
        std::int32_t accessRightIndex = 0;
        std::int32_t accessType = 0;
        std::int32_t groupIndex = 0;

        bool operator==(const Relation&) const = default;
    };

    std::vector<boost::uuids::uuid> accessRights;
    std::vector<boost::uuids::uuid> groups;
    std::vector<Relation> relations;
    // Parallel to UserAuthorizationInfo::accessRights: the home group of each right.
    std::vector<boost::uuids::uuid> homeGroups;

    bool operator==(const AccessRightsMatrix&) const = default;
};

// The rights of one user as the management console or the INI file delivers them.
struct UserAuthorizationInfo
{
    utils::uuidtags::TypedUuid<utils::uuidtags::UserTag> userUuid;
    std::set<boost::uuids::uuid> groups;
    std::set<boost::uuids::uuid> computers;
    std::vector<AccessRight> accessRights;
    std::optional<AccessRightsMatrix> matrix;

    bool operator==(const UserAuthorizationInfo&) const = default;
};

}  // namespace taliso
