#pragma once

#include "common/identifiers/UniqueModuleIdentifier.h"

namespace events
{

// The modules an event concerns besides its own process's image, for the detections telemetry: the
// target or client process's image, a loaded or a dropped module. An identifier not known stays empty.
struct AdditionalHashes
{
    utils::UniqueModuleIdentifier firstModule;
    utils::UniqueModuleIdentifier secondModule;
};

}  // namespace events
