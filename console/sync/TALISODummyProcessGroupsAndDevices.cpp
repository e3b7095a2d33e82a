#include "console/sync/TALISODummyProcessGroupsAndDevices.h"

bool TALISODummyProcessGroupsAndDevices::process(std::vector<taliso::Group>&& groups,
                                                 std::vector<taliso::Machine>&& machines)
{
    std::vector<taliso::Group>().swap(groups);
    std::vector<taliso::Machine>().swap(machines);
    return true;
}
