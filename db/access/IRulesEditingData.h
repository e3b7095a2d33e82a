#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/optional.hpp>

#include "common/utils/Ticks.h"
#include "db/access/AuditActor.h"
#include "db/access/Exclusion.h"
#include "db/access/RuleFlags.h"
#include "db/access/RulesContentRecords.h"

namespace audit_log
{
class IAuditContext;
}  // namespace audit_log

namespace da
{

// Storing, enabling and removing rules and exclusions, for the console, the public API and the content install. The calling rules are those of DataAreas.
class IRulesEditingData
{
public:
    using time_point = utils::TimePoint;

    virtual ~IRulesEditingData() = default;

    // Changes to the stored rules and exclusions.
    // Stores the rule as the newest version of the rule with its guid: a new rule, a new version when the
    // body changed, or the stored version (reactivated, with the given flags); returns the ids of the version
    // stored. All of it happens in one transaction: a failure throws and leaves the stored rules as they were.
    virtual sql_common::RuleIds updateRuleByGuid(const RuleToStore& rule, std::string_view xml, bool valid,
                                                 const std::vector<int>& targets, RuleFlags flags, bool replaceTargets,
                                                 audit_log::IAuditContext* audit,
                                                 boost::optional<unsigned int> buildNumber) = 0;
    // False when there is no such rule (a rule already in that state is left as it is).
    virtual bool markRuleWithEnabled(int ruleId, bool enabled, audit_log::IAuditContext* audit) = 0;
    // False when no current version of the rule was changed.
    virtual bool markRuleWithRemoved(int ruleId, int ignored, audit_log::IAuditContext* audit) = 0;
    virtual void clearRuleFlagNew(int ruleId) = 0;
    virtual void enableReferencedRules(int ruleId) = 0;
    // Marks the exclusions deleted (state 1), one DELETED record each for the actor; false when none was.
    virtual bool deleteExclusions(const std::vector<int>& ids, const AuditActor* actor) = 0;
    // Stores the exclusion with its targets and its rule families in one transaction: CREATED and one
    // ADDEDTORULE per family for the actor. Returns the new id; empty when the audit records could not be
    // stored and nothing was kept.
    virtual std::optional<int> newExclusionForRule(const Exclusion& exclusion, const std::string& xml,
                                                   const std::vector<int>& targets, const AuditActor* actor) = 0;
    // Stores the record and body (MODIFIED when the row changed), brings the rule families to the record's
    // (REMOVEDFROMRULE, ADDEDTORULE) and, with updateTargets, the targets to the given ones (TARGETSMODIFIED),
    // all in one transaction. False for an exclusion that does not exist.
    virtual bool updateExclusion(const Exclusion& exclusion, const std::string& xml, const std::vector<int>& targets,
                                 bool updateTargets, const AuditActor* actor) = 0;
};

}  // namespace da
