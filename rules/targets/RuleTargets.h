#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "db/access/DataAreaSupplier.h"
#include "db/groups/INode.h"

class IReporting;
namespace da
{
class IObjectTargetsData;
}  // namespace da
namespace groups
{
class IGroupsManager;
}

namespace rules
{

class ITargetsForRulesAndExclusionsHandler;

// Builds the targets cache (read-only when the rule data is owned elsewhere) and fills it; throws
// std::runtime_error "Could not load targets for rules or exclusions." when the first load fails.
std::unique_ptr<ITargetsForRulesAndExclusionsHandler>
createTargetsForRulesAndExclusionsHandler(IReporting& reporting,
                                          const da::DataAreaSupplier<da::IObjectTargetsData>& targets,
                                          groups::IGroupsManager& groups, bool readOnly);

// The node ids a target may name for the node: its own id, then its parent's, up to the root.
std::vector<std::int32_t> collectAncestorGroupIds(const groups::INodePtr& node);

}  // namespace rules
