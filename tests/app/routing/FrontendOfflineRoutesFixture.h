#pragma once

// The console routes' fixture with no database behind the test world (tests/web/handlers/
// GridCapabilityOfflineWorld.h): for routes that answer from the tree, the rights, their collaborators and
// the area fakes a test gives; a data-access object asked for fails the request.

#include "tests/app/routing/BasicFrontendRoutesFixture.h"
#include "tests/web/handlers/GridCapabilityOfflineWorld.h"

namespace frontendtest
{

using FrontendOfflineRoutesFixture = BasicFrontendRoutesFixture<gridcaptest::GridCapOfflineWorld>;

}  // namespace frontendtest
