#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "common/utils/TypedUuid.h"

namespace console
{

// A console user's name and password, with the second-factor code when the user gave one.
struct UserNameCredentials
{
    std::string userName;
    std::string password;
    bool domainUser = false;
    std::optional<std::string> secondFactorCode;
};

// A one-time login token the console issued.
struct OneTimeTokenCredentials
{
    std::string token;
};

// Who a console operation runs for.
struct AuthenticationInfo
{
    std::variant<UserNameCredentials, OneTimeTokenCredentials> credentials;
    utils::uuidtags::TypedUuid<utils::uuidtags::UserTag> userUuid;
    std::optional<std::int32_t> languageId;
};

}  // namespace console
