#pragma once

#include <cstdint>

#include "common/vocabulary/rights/AccessRight.h"
#include "web/auth/Token.h"

namespace web
{
struct HandlerAccessContext;
}  // namespace web

namespace api_helper
{

// The id of the caller's home group for the right, found in the groups tree and never added to it: a home
// group the tree does not hold is ApiError 403 (a stale or foreign group is no target of the caller's).
std::int32_t findHomeGroupId(const web::HandlerAccessContext& access, const jwt::Token& token,
                             const taliso::AccessRight& right);

}  // namespace api_helper
