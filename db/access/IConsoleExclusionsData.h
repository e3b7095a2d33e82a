#pragma once

#include <string>
#include <vector>

#include <boost/uuid/uuid.hpp>

#include "common/utils/Ticks.h"
#include "db/access/AuditActor.h"
#include "db/access/Target.h"

namespace da
{

// The console's exclusions and the targets of rules and exclusions. The calling rules are those of IDataAccess.
class IConsoleExclusionsData
{
public:
    using time_point = utils::TimePoint;

    virtual ~IConsoleExclusionsData() = default;

    // Exclusions of the console and the targets of rules and exclusions.
    // The names of the exclusions not deleted, by name; appends.
    virtual bool getExclusionsNames(std::vector<std::string>* names) = 0;
    // The newest exclusion with the guid that is not deleted; false, id untouched, when there is none.
    virtual bool getExclusionIdByUuid(const boost::uuids::uuid& guid, int* id) = 0;
    // The details of the targets of the rule's family; false when the rule has no family. Replaces.
    virtual bool getTargetsDetailsForRule(int ruleId, std::vector<Target>* targets) = 0;
    virtual bool getTargetsDetailsForExclusion(int exclusionId, std::vector<Target>* targets) = 0;
    // Replaces the targets of the rule's family, gives its versions a new revision and records
    // TARGETSMODIFIED for the actor, in one transaction; ruleFamilyId receives the family. False when the
    // rule has no family.
    virtual bool updateTargetsForRule(int ruleId, const std::vector<int>& targets, int* ruleFamilyId,
                                      const AuditActor* actor) = 0;
    // Replaces the exclusion's targets with a new version and TARGETSMODIFIED, in one transaction.
    virtual bool updateTargetsForExclusion(int exclusionId, const std::vector<int>& targets,
                                           const AuditActor* actor) = 0;
};

}  // namespace da
