#pragma once

// The console routes' fixture over the test world with a MariaDB database holding the tree's groups and
// computers (tests/web/handlers/GridCapabilityFixture.h): the route families' tests add their rows to
// `world.database` and call `send`.

#include "tests/app/routing/BasicFrontendRoutesFixture.h"
#include "tests/web/handlers/GridCapabilityFixture.h"

namespace frontendtest
{

using FrontendRoutesFixture = BasicFrontendRoutesFixture<gridcaptest::GridCapWorld>;

}  // namespace frontendtest
