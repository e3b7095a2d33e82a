#pragma once

#include <memory>
#include <vector>

#include "console/connector/TalisoRecords.h"

namespace console_sync
{

// Takes one complete snapshot of the console's static groups and computers for the server's groups model.
class ITALISOProcessGroupsAndDevices
{
public:
    virtual ~ITALISOProcessGroupsAndDevices() = default;

    // Takes the lists over (the caller's are left empty); true when the groups model changed.
    virtual bool process(std::vector<taliso::Group>&& groups, std::vector<taliso::Machine>&& machines) = 0;
};

using ITALISOProcessGroupsAndDevicesPtr = std::unique_ptr<ITALISOProcessGroupsAndDevices>;

}  // namespace console_sync
