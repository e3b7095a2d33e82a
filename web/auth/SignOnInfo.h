#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "common/utils/TypedUuid.h"

namespace web
{

// A login by name and password, with the second factor when the user gave one.
struct SignOnCredentials
{
    std::string userName;
    std::string password;
    // Handed on to the management console, which checks domain users itself.
    bool domainUser = false;
    std::optional<std::string> secondFactorCode;
};

// A login by a token: a one-time token, an authorization code, or a bearer token issued elsewhere.
struct SignOnToken
{
    std::string token;
};

// Who signs on, as the authorisation sees it.
struct SignOnInfo
{
    std::variant<SignOnCredentials, SignOnToken> credentials;
    // Zero while nobody has recognised the user yet.
    utils::uuidtags::TypedUuid<utils::uuidtags::UserTag> user;
    std::optional<std::int32_t> language;
};

}  // namespace web
