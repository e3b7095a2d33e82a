#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace da
{

// The directory information of the user a detection's process ran as. The directory attributes are
// absent when the directory never answered for the user.
struct UserInfo
{
    std::int32_t userId = 0;
    std::string userSsid;
    std::string userName;
    std::optional<std::string> description;
    std::optional<std::string> realName;
    std::optional<std::string> jobPosition;
    std::optional<std::string> orgPosition;
};

}  // namespace da
