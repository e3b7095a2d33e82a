#pragma once

#include "app/service/IServerAssembly.h"

namespace application
{

// The essential server objects for a mode's request (service::IServerAssembly::buildEssentials).
service::ServerObjectsPtr buildEssentialServerObjects(const service::EssentialsRequest& request);

}  // namespace application
