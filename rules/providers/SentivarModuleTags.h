#pragma once

#include <optional>
#include <set>
#include <string>

#include "common/identifiers/UniqueModuleIdentifier.h"

namespace cloudutils
{
class IModuleInfoCache;
}  // namespace cloudutils

namespace rules
{

// Where the module components find a module's tags: the module information cache, which reads them
// from the storage.
struct SentivarModuleTags
{
    static std::optional<std::set<std::u16string>> fetch(cloudutils::IModuleInfoCache& cache,
                                                         const utils::UniqueModuleIdentifier& module);
};

}  // namespace rules
