#pragma once

#include <vector>

#include "common/vocabulary/rights/AccessRight.h"

namespace web
{

// The two rights a console user needs on a computer to drive its remote shell, both at level Use: the
// computers themselves and the remote shell. The console's shell routes and the live terminal's socket
// check the same pair.
const std::vector<taliso::AccessRight>& shellAccessRights();

}  // namespace web
