#pragma once

#include <boost/uuid/uuid.hpp>

#include <compare>
#include <cstdint>

namespace taliso
{

// The console's access types. Write implies Use and Read, Use implies Read.
struct AccessType
{
    static constexpr std::int32_t None = 0;
    static constexpr std::int32_t Read = 1;
    static constexpr std::int32_t Write = 2;
    static constexpr std::int32_t ReadOwn = 3;
    static constexpr std::int32_t WriteOwn = 4;
    static constexpr std::int32_t Use = 5;
};

// How much an access type allows: Write 2, Use 1, every other type 0.
constexpr int accessTypeRank(std::int32_t type) noexcept
{
    return type == AccessType::Write ? 2 : type == AccessType::Use ? 1 : 0;
}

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

// The order of every set of rights that the authorisation builds: by UUID (bytes unsigned, from the first),
// then by the rank of the access type, so that two types of equal rank (Read and ReadOwn) are one entry and
// the first one inserted stays.
struct AccessRightOrder
{
    bool operator()(const AccessRight& a, const AccessRight& b) const noexcept
    {
        if (a.id != b.id)
            return a.id < b.id;
        return accessTypeRank(a.accessType) < accessTypeRank(b.accessType);
    }
};

}  // namespace taliso
