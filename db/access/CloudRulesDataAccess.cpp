#include "db/access/CloudRulesDataAccess.h"

// The plain façade keeps its rules and exclusions itself: the cloud-owned copies are NimbraDataAccess's.

namespace da
{

bool CloudRulesDataAccess::insertOrUpdateNimbraRule(const da::Rule&)
{
    return false;
}

bool CloudRulesDataAccess::insertOrUpdateNimbraExclusion(const da::Exclusion&)
{
    return false;
}

bool CloudRulesDataAccess::removeNotPresentNimbraRules(const std::vector<boost::uuids::uuid>&)
{
    return false;
}

bool CloudRulesDataAccess::removeNotPresentNimbraExclusions(const std::vector<boost::uuids::uuid>&)
{
    return false;
}

}  // namespace da
