#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <boost/uuid/uuid.hpp>

namespace da
{

// A group or computer that a rule, exclusion, safe flag or blocked hash applies to.
struct Target
{
    std::int32_t id = 0;
    std::int32_t parentId = 0;
    std::optional<boost::uuids::uuid> uuid;
    std::string name;
    std::string fqdn;
    bool isTreeGroup = false;
    std::int32_t status = 0;
};

}  // namespace da
