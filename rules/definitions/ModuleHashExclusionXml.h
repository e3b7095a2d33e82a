#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/identifiers/UniqueModuleIdentifier.h"
#include "rules/definitions/SafeModuleExclusionKey.h"

namespace rulez
{

// The exclusion document that stands for modules once marked safe: in the key's section, the modules'
// SHA-256 hashes (SHA-1 for a module without one) with the component of the key's view of the module.
// An indented UTF-8 text with an XML declaration; empty when no module has a hash.
std::string buildModuleHashConditionsXml(std::u16string_view name, std::u16string_view category,
                                         std::u16string_view explanation, const SafeModuleExclusionKey& key,
                                         const std::vector<utils::UniqueModuleIdentifier>& hashes);

}  // namespace rulez
