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
    virtual bool getInternalRulesStatus(std::vector<RuleStatusAndFlags>* statuses) = 0;
    virtual bool getActiveRulesStatus(std::vector<RuleStatusAndFlags>* statuses) = 0;
    virtual bool getRuleStatus(int ruleId, RuleStatusAndFlags* status) = 0;
    // The ids of the newest row with the guid; reports "Error getting IDs for rule (guid: {})" when none.
    virtual boost::optional<sql_common::RuleIds> findRuleIdWhereGuid(IReporting& reporting,
                                                                     const boost::uuids::uuid& guid) = 0;
    virtual bool getRuleBody(std::string* body, int ruleId) = 0;
    // The rule engine's loading: a rule version's family, body and actions override; the ids of the exclusions
    // (deleted ones left out) bound to the rule's family; the rule's active diagnostic task, empty when none.
    virtual bool getRuleInfoForRulesEngine(int ruleId, RuleInfoForRulesEngine* info) = 0;
    virtual bool getExclusionsIdsForRule(int ruleId, std::vector<int>* exclusionIds) = 0;
    // The newest task linked to the rule, active or stopped; empty when the rule has none.
    virtual bool getDiagnosticTaskByRule(int ruleId, std::optional<RuleDiagnosticTask>* task) = 0;
    // Appends the exclusions bound to the rule family, by id, each with its XML body; only the enabled ones
    // when asked.
    virtual bool getExclusionsForRule(int ruleFamilyId, std::vector<std::pair<Exclusion, std::string>>* exclusions,
                                      bool onlyEnabled) = 0;
    // Replaces ruleIds with the ids of every version of the given rule families.
    virtual bool getAllRulesIdsFromFamilyIds(const std::vector<int>& ruleFamilyIds,
                                             std::unordered_set<int>& ruleIds) = 0;
    // Stores the rule as the newest version of the rule with its guid: a new rule, a new version when the
    // body changed, or the stored version (reactivated, with the given flags). error receives the failure.
    virtual bool updateRuleByGuid(const RuleToStore& rule, std::string_view xml, bool valid,
                                  const std::vector<int>& targets, RuleFlags flags, bool replaceTargets, int* ruleId,
                                  int* ruleFamilyId, std::string* error, audit_log::IAuditContext* audit,
                                  boost::optional<unsigned int> buildNumber) = 0;
    virtual bool markRuleWithEnabled(int ruleId, bool enabled, audit_log::IAuditContext* audit) = 0;
    virtual bool markRuleWithRemoved(int ruleId, int ignored, audit_log::IAuditContext* audit) = 0;
    virtual bool clearRuleFlagNew(int ruleId) = 0;
    virtual bool enableReferencedRules(int ruleId) = 0;
    // Rules, respectively exclusions, tagged "New" or "Updated"; -1 on failure.
    virtual std::int64_t getNewOrUpdatedRulesCount() = 0;
    virtual std::int64_t getNewOrUpdatedExclusionsCount() = 0;
    virtual bool getTargetsForObject(ah::DatabaseObjectType type, std::int64_t objectId,
                                     std::vector<int>* groupIds) = 0;
    // The access group of an object whose type has one; -1 for an object that does not exist. False for a type
    // without an access group in this database.
    virtual bool getObjectAccessGroup(std::int64_t objectId, ah::DatabaseObjectType type, int& accessGroup) = 0;
    // Moves the object to the access group and records the change (operation 122) for the context's user.
    // False for a type whose access group cannot be changed.
    virtual bool updateObjectAccessGroup(std::int64_t objectId, int accessGroup, ah::DatabaseObjectType type,
                                         const AuditActor* actor) = 0;
    // The targets of every rule family and of every exclusion (objects of this data access's own kinds).
    virtual bool getTargetsForAllRules(TargetsByRules* targets) = 0;
    virtual bool getTargetsForAllExclusions(TargetsByExclusions* targets) = 0;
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
    virtual bool getTagsForObject(std::int64_t objectId, ah::DatabaseObjectType type,
                                  std::vector<std::string>* tags) = 0;
    // The object's tags with their names in this data access's language; a tag already in the map keeps
    // its value.
    virtual bool getTagsForObject(std::int64_t objectId, ah::DatabaseObjectType type, TagDataById* tags) = 0;
    virtual bool getObjectsBoundToTag(std::int32_t tagId, std::vector<GenericObjectReference>* objects) = 0;
    // Ends every binding of the tag (one TAGDETACHED record each with an actor); executablesBound tells
    // whether executables carried it.
    virtual bool removeTag(std::int32_t tagId, bool* executablesBound, const AuditActor* actor) = 0;
    virtual bool getTagObjectCount(std::int32_t tagId, std::vector<TagObjectCount>* counts) = 0;
    virtual bool getInternalExclusionsStates(std::vector<ExclusionState>* states) = 0;
    virtual bool getDuplicatedInternalExclusions(std::vector<int>* ids) = 0;
    // Marks the exclusions deleted (state 1), one DELETED record each for the actor; false when none was.
    virtual bool deleteExclusions(const std::vector<int>& ids, const AuditActor* actor) = 0;
    virtual bool getRuleFamilyIdsForExclusion(const std::vector<boost::uuids::uuid>& ruleGuids,
                                              std::vector<int>* familyIds) = 0;
    // Stores the exclusion with its targets and its rule families in one transaction: CREATED and one
    // ADDEDTORULE per family for the actor.
    virtual bool newExclusionForRule(const Exclusion& exclusion, const std::string& xml,
                                     const std::vector<int>& targets, int* exclusionId, const AuditActor* actor) = 0;
    virtual bool getExclusion(int exclusionId, Exclusion* exclusion, std::string* xml) = 0;
    // Stores the record and body (MODIFIED when the row changed), brings the rule families to the record's
    // (REMOVEDFROMRULE, ADDEDTORULE) and, with updateTargets, the targets to the given ones (TARGETSMODIFIED),
    // all in one transaction. False for an exclusion that does not exist.
    virtual bool updateExclusion(const Exclusion& exclusion, const std::string& xml, const std::vector<int>& targets,
                                 bool updateTargets, const AuditActor* actor) = 0;
    virtual bool updateRuleLocalizationBatch(const std::vector<RuleLocalization>& localizations) = 0;
    virtual bool updateTagsLocalization(const std::vector<RuleTagSingleLocalization>& localizations) = 0;
    virtual bool updateMitreTechniques(const std::vector<MitreField>& techniques) = 0;
    virtual bool getPresentTranslationResources(std::vector<std::int64_t>* ids) = 0;
    virtual bool wasNewLanguageAdded() = 0;
    // Replaces every stored translation resource by the given texts.
    virtual bool updateTranslations(const std::vector<TranslationResource>& resources) = 0;
    // Stores the texts of a resource a new row is about to refer to, once per process.
    virtual void ensureTranslatorResource(std::int64_t resourceId) = 0;
};

}  // namespace da
