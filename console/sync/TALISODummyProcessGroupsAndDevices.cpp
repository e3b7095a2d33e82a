#include "console/sync/TALISODummyProcessGroupsAndDevices.h"

namespace console_sync
{

bool TALISODummyProcessGroupsAndDevices::process(std::vector<taliso::Group>&& groups,
                                                 std::vector<taliso::Machine>&& machines)
{
    std::vector<taliso::Group>().swap(groups);
    std::vector<taliso::Machine>().swap(machines);
    return true;
}

}  // namespace console_sync
