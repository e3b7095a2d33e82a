#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "db/access/GroupRecords.h"

namespace da
{
class IDataAccess;
}

namespace rules
{

// What an installation of the data module's content works with. Without a data access there is
// nothing to install.
struct ModuleInstallContext
{
    std::vector<da::GroupInfoAndParentId> groups;
    std::int32_t rootGroupId = 0;
    std::shared_ptr<da::IDataAccess> dataAccess;
};

}  // namespace rules
