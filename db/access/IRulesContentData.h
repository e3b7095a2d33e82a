#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include <boost/optional.hpp>
#include <boost/uuid/uuid.hpp>

#include "common/utils/Ticks.h"
#include "common/vocabulary/audit/ActionHistoryVocabulary.h"
#include "db/access/AuditActor.h"
#include "db/access/Exclusion.h"
#include "db/access/RuleFlags.h"
#include "db/access/RulesContentRecords.h"
#include "db/access/TagRecords.h"

class IReporting;

namespace audit_log
{
class IAuditContext;
}  // namespace audit_log

namespace da
{

// Rules, exclusions, tags and translations of the built-in content. The calling rules are those of IDataAccess.
class IRulesContentData
{
public:
    using time_point = utils::TimePoint;

    virtual ~IRulesContentData() = default;

    // Rules, exclusions, tags and translations of the built-in content.
    using ExclusionState = da::ExclusionState;
    virtual std::vector<RuleStatusAndFlags> getInternalRulesStatus() = 0;
    virtual std::vector<RuleStatusAndFlags> getActiveRulesStatus() = 0;
    // Empty when there is no such rule.
    virtual std::optional<RuleStatusAndFlags> getRuleStatus(int ruleId) = 0;
    // The ids of the newest row with the guid; reports "Error getting IDs for rule (guid: {})" when none.
    virtual std::optional<sql_common::RuleIds> findRuleIdWhereGuid(IReporting& reporting,
                                                                   const boost::uuids::uuid& guid) = 0;
    // Empty when there is no such rule.
    virtual std::optional<std::string> getRuleBody(int ruleId) = 0;
    // The rule engine's loading: a rule version's family, body and actions override (empty when there is no
    // such rule); the ids of the exclusions (deleted ones left out) bound to the rule's family; the rule's
    // active diagnostic task, empty when none.
    virtual std::optional<RuleInfoForRulesEngine> getRuleInfoForRulesEngine(int ruleId) = 0;
    virtual std::vector<int> getExclusionsIdsForRule(int ruleId) = 0;
    // The newest task linked to the rule, active or stopped; empty when the rule has none.
    virtual std::optional<RuleDiagnosticTask> getDiagnosticTaskByRule(int ruleId) = 0;
    // The exclusions bound to the rule family, by id, each with its XML body; only the enabled ones when asked.
    virtual std::vector<std::pair<Exclusion, std::string>> getExclusionsForRule(int ruleFamilyId, bool onlyEnabled) = 0;
    // The ids of every version of the given rule families.
    virtual std::unordered_set<int> getAllRulesIdsFromFamilyIds(const std::vector<int>& ruleFamilyIds) = 0;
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
    // Rules, respectively exclusions, tagged "New" or "Updated".
    virtual std::int64_t getNewOrUpdatedRulesCount() = 0;
    virtual std::int64_t getNewOrUpdatedExclusionsCount() = 0;
    virtual std::vector<int> getTargetsForObject(ah::DatabaseObjectType type, std::int64_t objectId) = 0;
    // The access group of an object whose type has one; empty for an object that does not exist. A type
    // without an access group in this database throws a DomainError (InvalidInput).
    virtual std::optional<int> getObjectAccessGroup(std::int64_t objectId, ah::DatabaseObjectType type) = 0;
    // Moves the object to the access group and records the change (operation 122) for the context's user.
    // False for a type whose access group cannot be changed.
    virtual bool updateObjectAccessGroup(std::int64_t objectId, int accessGroup, ah::DatabaseObjectType type,
                                         const AuditActor* actor) = 0;
    // The targets of every rule family and of every exclusion (objects of this data access's own kinds).
    virtual TargetsByRules getTargetsForAllRules() = 0;
    virtual TargetsByExclusions getTargetsForAllExclusions() = 0;
    // Binds the tags to the object, creating tags that do not exist yet; with an actor, one TAGATTACHED
    // record per binding that is new. A tag that cannot be created undoes the whole call (false).
    virtual bool attachTagsToObject(const std::vector<std::string>& tags, std::int64_t objectId,
                                    ah::DatabaseObjectType type, const AuditActor* actor) = 0;
    // Ends the bindings of the tags named (by name or localized name); with an actor, one TAGDETACHED
    // record per binding ended. Names the object does not carry are skipped.
    virtual bool detachTagsFromObject(const std::vector<std::string>& tags, std::int64_t objectId,
                                      ah::DatabaseObjectType type, const AuditActor* actor) = 0;
    // Makes the object's tags exactly the given ones.
    virtual bool setTagsForObject(const std::vector<std::string>& tags, std::int64_t objectId,
                                  ah::DatabaseObjectType type, const AuditActor* actor) = 0;
    // The names of the object's tags, sorted.
    virtual std::vector<std::string> getTagsForObject(std::int64_t objectId, ah::DatabaseObjectType type) = 0;
    // The object's tags with their names in this data access's language.
    virtual TagDataById getTagDataForObject(std::int64_t objectId, ah::DatabaseObjectType type) = 0;
    virtual std::vector<GenericObjectReference> getObjectsBoundToTag(std::int32_t tagId) = 0;
    // Ends every binding of the tag (one TAGDETACHED record each with an actor); empty when the audit records
    // could not be stored and nothing was changed.
    virtual std::optional<RemovedTag> removeTag(std::int32_t tagId, const AuditActor* actor) = 0;
    virtual std::vector<TagObjectCount> getTagObjectCount(std::int32_t tagId) = 0;
    virtual std::vector<ExclusionState> getInternalExclusionsStates() = 0;
    virtual std::vector<int> getDuplicatedInternalExclusions() = 0;
    // Marks the exclusions deleted (state 1), one DELETED record each for the actor; false when none was.
    virtual bool deleteExclusions(const std::vector<int>& ids, const AuditActor* actor) = 0;
    virtual std::vector<int> getRuleFamilyIdsForExclusion(const std::vector<boost::uuids::uuid>& ruleGuids) = 0;
    // Stores the exclusion with its targets and its rule families in one transaction: CREATED and one
    // ADDEDTORULE per family for the actor. Returns the new id; empty when the audit records could not be
    // stored and nothing was kept.
    virtual std::optional<int> newExclusionForRule(const Exclusion& exclusion, const std::string& xml,
                                                   const std::vector<int>& targets, const AuditActor* actor) = 0;
    // Empty when there is no such exclusion.
    virtual std::optional<StoredExclusion> getExclusion(int exclusionId) = 0;
    // Stores the record and body (MODIFIED when the row changed), brings the rule families to the record's
    // (REMOVEDFROMRULE, ADDEDTORULE) and, with updateTargets, the targets to the given ones (TARGETSMODIFIED),
    // all in one transaction. False for an exclusion that does not exist.
    virtual bool updateExclusion(const Exclusion& exclusion, const std::string& xml, const std::vector<int>& targets,
                                 bool updateTargets, const AuditActor* actor) = 0;
    virtual void updateRuleLocalizationBatch(const std::vector<RuleLocalization>& localizations) = 0;
    virtual void updateTagsLocalization(const std::vector<RuleTagSingleLocalization>& localizations) = 0;
    virtual void updateMitreTechniques(const std::vector<MitreField>& techniques) = 0;
    virtual std::vector<std::int64_t> getPresentTranslationResources() = 0;
    virtual bool wasNewLanguageAdded() = 0;
    // Replaces every stored translation resource by the given texts.
    virtual void updateTranslations(const std::vector<TranslationResource>& resources) = 0;
    // Stores the texts of a resource a new row is about to refer to, once per process.
    virtual void ensureTranslatorResource(std::int64_t resourceId) = 0;
};

}  // namespace da
