#pragma once

#include "db/access/ModuleMetadata.h"

namespace da
{

// Takes the metadata a reader found in the store for a process's image into the server's shared module
// information and gives back the merged record that the shared information now holds (null when it
// keeps none). Implemented above the event model, where the module information cache lives.
class IModuleMetadataRefresher
{
public:
    virtual ~IModuleMetadataRefresher() = default;

    virtual ModuleMetadataPtr refresh(const ModuleMetadata& stored) = 0;
};

}  // namespace da
