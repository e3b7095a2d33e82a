#pragma once

#include <optional>
#include <string>
#include <vector>

#include <boost/uuid/uuid.hpp>

#include "common/utils/Ticks.h"
#include "db/access/AuditActor.h"
#include "db/access/Target.h"

namespace da
{

// The console's exclusions and the targets of rules and exclusions. The calling rules are those of DataAreas.
class IConsoleExclusionsData
{
public:
    using time_point = utils::TimePoint;

    virtual ~IConsoleExclusionsData() = default;

    // Exclusions of the console and the targets of rules and exclusions.
    // The names of the exclusions not deleted, by name.
    virtual std::vector<std::string> getExclusionsNames() = 0;
    // The newest exclusion with the guid that is not deleted; empty when there is none.
    virtual std::optional<int> getExclusionIdByUuid(const boost::uuids::uuid& guid) = 0;
    // The details of the targets of the rule's family; empty when the rule has no family.
    virtual std::optional<std::vector<Target>> getTargetsDetailsForRule(int ruleId) = 0;
    virtual std::vector<Target> getTargetsDetailsForExclusion(int exclusionId) = 0;
    // Replaces the targets of the rule's family, gives its versions a new revision and records
    // TARGETSMODIFIED for the actor, in one transaction; returns the family. Empty, and nothing changed,
    // when the rule has no family or its audit records could not be stored.
    virtual std::optional<int> updateTargetsForRule(int ruleId, const std::vector<int>& targets,
                                                    const AuditActor* actor) = 0;
    // Replaces the exclusion's targets with a new version and TARGETSMODIFIED, in one transaction; false when
    // the audit records could not be stored and nothing changed.
    virtual bool updateTargetsForExclusion(int exclusionId, const std::vector<int>& targets,
                                           const AuditActor* actor) = 0;
};

}  // namespace da
