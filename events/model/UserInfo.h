#pragma once

#include <cstdint>
#include <string>

namespace events
{

// A Windows account as events name it. sidNameUse keeps the agent's SID_NAME_USE code.
struct UserInfo
{
    std::u16string userName;
    std::u16string userPrincipalName;
    std::u16string sid;
    std::uint32_t sidNameUse = 0;

    bool operator==(const UserInfo&) const = default;
};

}  // namespace events
