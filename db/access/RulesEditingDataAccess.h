/*
 * Declares the writing side of rule and exclusion storage as one interface implementation over a
 * shared DataAccessCore. The rule calls that are audited take an audit_log::IAuditContext and the
 * exclusion calls take an AuditActor, while clearRuleFlagNew and enableReferencedRules take
 * neither.
 */
#pragma once

#include <memory>
#include <utility>

#include "db/access/DataAccessArea.h"
#include "db/access/IRulesEditingData.h"

namespace da
{

// IRulesEditingData on the calling thread's connection of the shared core.
class RulesEditingDataAccess : public virtual DataAccessArea, public virtual IRulesEditingData
{
public:
    using time_point = utils::TimePoint;

    // DataAccessArea is a virtual base, so the most derived class constructs it. A class that
    // combines this one with other areas has to pass the core to DataAccessArea itself, because
    // the initialiser here is then skipped.
    explicit RulesEditingDataAccess(std::shared_ptr<DataAccessCore> core) : DataAccessArea(std::move(core)) {}

    sql_common::RuleIds updateRuleByGuid(const RuleToStore& rule, std::string_view xml, bool valid,
                                         const std::vector<int>& targets, RuleFlags flags, bool replaceTargets,
                                         audit_log::IAuditContext* audit,
                                         boost::optional<unsigned int> buildNumber) override;
    bool markRuleWithEnabled(int ruleId, bool enabled, audit_log::IAuditContext* audit) override;
    bool markRuleWithRemoved(int ruleId, int ignored, audit_log::IAuditContext* audit) override;
    void clearRuleFlagNew(int ruleId) override;
    void enableReferencedRules(int ruleId) override;
    bool deleteExclusions(const std::vector<int>& ids, const AuditActor* actor) override;
    std::optional<int> newExclusionForRule(const Exclusion& exclusion, const std::string& xml,
                                           const std::vector<int>& targets, const AuditActor* actor) override;
    bool updateExclusion(const Exclusion& exclusion, const std::string& xml, const std::vector<int>& targets,
                         bool updateTargets, const AuditActor* actor) override;
};

}  // namespace da
