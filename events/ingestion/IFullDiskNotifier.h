#pragma once

#include <cstdint>
#include <string>

namespace events
{

// Told when a volume that the bundle storage needs is short of free space (the console's notifications
// implement it).
class IFullDiskNotifier
{
public:
    virtual ~IFullDiskNotifier() = default;
    // rootName names the volume (its mount point); requiredBytes is the free space it should have.
    virtual void onFullDisk(const std::string& rootName, std::uint64_t requiredBytes) = 0;
};

}  // namespace events
