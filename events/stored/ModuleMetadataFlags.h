#pragma once

#include <cstdint>

namespace da
{

// What a reader of stored events asks for besides the events: bit 0 the module-metadata stage (and the
// module information cache refreshed from it), bit 1 in addition a metadata event ahead of each process
// start. Readers that build process trees pass both.
enum ModuleMetadataFlags : std::uint32_t
{
    ModuleMetadataFlags_None = 0,
    ModuleMetadataFlags_Collect = 1,
    ModuleMetadataFlags_DeliverMetadataEvents = 2,
    ModuleMetadataFlags_All = 3,
};

}  // namespace da
