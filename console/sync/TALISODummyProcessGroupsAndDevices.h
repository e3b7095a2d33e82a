#pragma once

#include "console/sync/ITALISOProcessGroupsAndDevices.h"

namespace console_sync
{

// For a server whose groups do not follow the console (console groups off, or mock groups): the snapshot is
// dropped and the groups model left alone.
class TALISODummyProcessGroupsAndDevices : public ITALISOProcessGroupsAndDevices
{
public:
    bool process(std::vector<taliso::Group>&& groups, std::vector<taliso::Machine>&& machines) override;
};

}  // namespace console_sync
