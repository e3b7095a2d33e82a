/*
 * Creates the targets cache in its writable or read-only form, handing it out only after a first
 * load, and lists the ids on a node's path to the root.
 */
#include "rules/targets/RuleTargets.h"

#include <stdexcept>

#include "rules/targets/ReadOnlyTargetsForRulesAndExclusionsHandler.h"
#include "rules/targets/TargetsForRulesAndExclusionsHandler.h"

namespace rules
{

std::unique_ptr<ITargetsForRulesAndExclusionsHandler>
createTargetsForRulesAndExclusionsHandler(IReporting& reporting,
                                          const da::DataAreaSupplier<da::IObjectTargetsData>& targets,
                                          groups::IGroupsManager& groups, bool readOnly)
{
    std::unique_ptr<ITargetsForRulesAndExclusionsHandler> handler;
    if (readOnly)
        handler = std::make_unique<ReadOnlyTargetsForRulesAndExclusionsHandler>(reporting, targets, groups);
    else
        handler = std::make_unique<TargetsForRulesAndExclusionsHandler>(reporting, targets, groups);
    // A failed reload is only a false result, so it is turned into an exception here and no caller
    // receives an unloaded cache.
    if (!handler->reload())
        throw std::runtime_error("Could not load targets for rules or exclusions.");
    return handler;
}

std::vector<std::int32_t> collectAncestorGroupIds(const groups::INodePtr& node)
{
    std::vector<std::int32_t> ids;
    // A null node gives an empty list. Node 7 under root 3 gives 7, 3.
    for (groups::INodePtr current = node; current; current = current->getParent())
        ids.push_back(current->getId());
    return ids;
}

}  // namespace rules
