#include "db/access/DataAccess.h"

// The plain façade keeps its rules and exclusions itself: the cloud-owned copies are NimbraDataAccess's.

namespace da
{

bool DataAccess::insertOrUpdateNimbraRule(const da::Rule&)
{
    return false;
}

bool DataAccess::insertOrUpdateNimbraExclusion(const da::Exclusion&)
{
    return false;
}

bool DataAccess::removeNotPresentNimbraRules(const std::vector<boost::uuids::uuid>&)
{
    return false;
}

bool DataAccess::removeNotPresentNimbraExclusions(const std::vector<boost::uuids::uuid>&)
{
    return false;
}

}  // namespace da
