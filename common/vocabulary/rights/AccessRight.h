#pragma once

#include <boost/uuid/uuid.hpp>

#include <compare>
#include <cstdint>

namespace taliso
{

// A permission from the management console model: a right identifier with an access type.
struct AccessRight
{
    boost::uuids::uuid id{};
    std::int32_t accessType = 0;

    friend bool operator==(const AccessRight& a, const AccessRight& b)
    {
        return a.id == b.id && a.accessType == b.accessType;
    }
    friend std::strong_ordering operator<=>(const AccessRight& a, const AccessRight& b)
    {
        if (a.id < b.id)
            return std::strong_ordering::less;
        if (b.id < a.id)
            return std::strong_ordering::greater;
        return a.accessType <=> b.accessType;
    }
};

}  // namespace taliso
