#pragma once

#include <memory>
#include <utility>

#include "db/access/DataAccessArea.h"
#include "db/access/IContentTranslationsData.h"
#include "db/access/IObjectAccessGroupsData.h"
#include "db/access/IObjectTagsData.h"
#include "db/access/IObjectTargetsData.h"
#include "db/access/IRulesEditingData.h"
#include "db/access/IStoredRulesData.h"

namespace da
{

// The rules-content areas (stored rules, their editing, tags, targets, access groups and translations) on the calling thread's connection of the shared core.
class RulesEditingDataAccess : public virtual DataAccessArea,
                               public virtual IStoredRulesData,
                               public virtual IRulesEditingData,
                               public virtual IObjectTagsData,
                               public virtual IContentTranslationsData,
                               public virtual IObjectTargetsData,
                               public virtual IObjectAccessGroupsData
{
public:
    using time_point = utils::TimePoint;

    explicit RulesEditingDataAccess(std::shared_ptr<DataAccessCore> core) : DataAccessArea(std::move(core)) {}

    std::vector<RuleStatusAndFlags> getInternalRulesStatus() override;
    std::vector<RuleStatusAndFlags> getActiveRulesStatus() override;
    std::optional<RuleStatusAndFlags> getRuleStatus(int ruleId) override;
    std::optional<sql_common::RuleIds> findRuleIdWhereGuid(IReporting& reporting,
                                                           const boost::uuids::uuid& guid) override;
    std::optional<std::string> getRuleBody(int ruleId) override;
    std::optional<RuleInfoForRulesEngine> getRuleInfoForRulesEngine(int ruleId) override;
    std::vector<int> getExclusionsIdsForRule(int ruleId) override;
    std::optional<RuleDiagnosticTask> getDiagnosticTaskByRule(int ruleId) override;
    std::vector<std::pair<Exclusion, std::string>> getExclusionsForRule(int ruleFamilyId, bool onlyEnabled) override;
    std::unordered_set<int> getAllRulesIdsFromFamilyIds(const std::vector<int>& ruleFamilyIds) override;
    sql_common::RuleIds updateRuleByGuid(const RuleToStore& rule, std::string_view xml, bool valid,
                                         const std::vector<int>& targets, RuleFlags flags, bool replaceTargets,
                                         audit_log::IAuditContext* audit,
                                         boost::optional<unsigned int> buildNumber) override;
    bool markRuleWithEnabled(int ruleId, bool enabled, audit_log::IAuditContext* audit) override;
    bool markRuleWithRemoved(int ruleId, int ignored, audit_log::IAuditContext* audit) override;
    void clearRuleFlagNew(int ruleId) override;
    void enableReferencedRules(int ruleId) override;
    std::int64_t getNewOrUpdatedRulesCount() override;
    std::int64_t getNewOrUpdatedExclusionsCount() override;
    std::vector<int> getTargetsForObject(ah::DatabaseObjectType type, std::int64_t objectId) override;
    std::optional<int> getObjectAccessGroup(std::int64_t objectId, ah::DatabaseObjectType type) override;
    bool updateObjectAccessGroup(std::int64_t objectId, int accessGroup, ah::DatabaseObjectType type,
                                 const AuditActor* actor) override;
    TargetsByRules getTargetsForAllRules() override;
    TargetsByExclusions getTargetsForAllExclusions() override;
    bool attachTagsToObject(const std::vector<std::string>& tags, std::int64_t objectId, ah::DatabaseObjectType type,
                            const AuditActor* actor) override;
    bool detachTagsFromObject(const std::vector<std::string>& tags, std::int64_t objectId, ah::DatabaseObjectType type,
                              const AuditActor* actor) override;
    bool setTagsForObject(const std::vector<std::string>& tags, std::int64_t objectId, ah::DatabaseObjectType type,
                          const AuditActor* actor) override;
    std::vector<std::string> getTagsForObject(std::int64_t objectId, ah::DatabaseObjectType type) override;
    TagDataById getTagDataForObject(std::int64_t objectId, ah::DatabaseObjectType type) override;
    std::vector<GenericObjectReference> getObjectsBoundToTag(std::int32_t tagId) override;
    std::optional<RemovedTag> removeTag(std::int32_t tagId, const AuditActor* actor) override;
    std::vector<TagObjectCount> getTagObjectCount(std::int32_t tagId) override;
    std::vector<ExclusionState> getInternalExclusionsStates() override;
    std::vector<int> getDuplicatedInternalExclusions() override;
    bool deleteExclusions(const std::vector<int>& ids, const AuditActor* actor) override;
    std::vector<int> getRuleFamilyIdsForExclusion(const std::vector<boost::uuids::uuid>& ruleGuids) override;
    std::optional<int> newExclusionForRule(const Exclusion& exclusion, const std::string& xml,
                                           const std::vector<int>& targets, const AuditActor* actor) override;
    std::optional<StoredExclusion> getExclusion(int exclusionId) override;
    bool updateExclusion(const Exclusion& exclusion, const std::string& xml, const std::vector<int>& targets,
                         bool updateTargets, const AuditActor* actor) override;
    void updateRuleLocalizationBatch(const std::vector<RuleLocalization>& localizations) override;
    void updateTagsLocalization(const std::vector<RuleTagSingleLocalization>& localizations) override;
    void updateMitreTechniques(const std::vector<MitreField>& techniques) override;
    std::vector<std::int64_t> getPresentTranslationResources() override;
    bool wasNewLanguageAdded() override;
    void updateTranslations(const std::vector<TranslationResource>& resources) override;
    void ensureTranslatorResource(std::int64_t resourceId) override;
};

}  // namespace da
