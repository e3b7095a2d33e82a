#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "db/access/GroupRecords.h"

namespace da
{
class IConfigurationData;
class IContentTranslationsData;
class IObjectTagsData;
class IRulesEditingData;
class IStoredRulesData;
}  // namespace da

namespace rules
{

// What an installation of the data module's content works with. Without the data areas there is
// nothing to install.
struct ModuleInstallContext
{
    std::vector<da::GroupInfoAndParentId> groups;
    std::int32_t rootGroupId = 0;
    // Views of one data access: the stored rules and exclusions, their changes, their tags, the content's
    // translations, and the install's own configuration values.
    std::shared_ptr<da::IStoredRulesData> storedRules;
    std::shared_ptr<da::IRulesEditingData> ruleEdits;
    std::shared_ptr<da::IObjectTagsData> objectTags;
    std::shared_ptr<da::IContentTranslationsData> translations;
    std::shared_ptr<da::IConfigurationData> configuration;
};

}  // namespace rules
