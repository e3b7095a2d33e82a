#pragma once

#include <optional>
#include <string>

#include "common/utils/Ticks.h"
#include "web/auth/Token.h"

namespace web
{

// The user a provider's credential check recognised.
struct BasicUserInfo
{
    std::string name;
    jwt::Token::UserUuid user;
    utils::Ticks tokenLifetime{0};
    std::optional<std::string> deviceToken;
};

}  // namespace web
