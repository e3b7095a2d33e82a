#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "db/access/GroupRecords.h"

namespace da
{
class IConfigurationData;
class IRulesContentData;
}  // namespace da

namespace rules
{

// What an installation of the data module's content works with. Without the data areas there is
// nothing to install.
struct ModuleInstallContext
{
    std::vector<da::GroupInfoAndParentId> groups;
    std::int32_t rootGroupId = 0;
    // Views of one data access: the rules and exclusions, and the install's own configuration values.
    std::shared_ptr<da::IRulesContentData> rules;
    std::shared_ptr<da::IConfigurationData> configuration;
};

}  // namespace rules
