#pragma once

#include "db/access/IRulesContentData.h"
#include "tests/support/FakeDataScript.h"

namespace vqtest
{

// Answers every operation of the area from its script: records the call, throws when the operation is
// refused, and returns the scripted answer (the type's default without one). A test that needs an
// operation to fill its outputs overrides it.
class FakeRulesContentData : public da::IRulesContentData
{
public:
    bool getInternalRulesStatus(std::vector<da::RuleStatusAndFlags>*) override
    {
        return script.call<bool>("getInternalRulesStatus");
    }
    bool getActiveRulesStatus(std::vector<da::RuleStatusAndFlags>*) override
    {
        return script.call<bool>("getActiveRulesStatus");
    }
    bool getRuleStatus(int, da::RuleStatusAndFlags*) override { return script.call<bool>("getRuleStatus"); }
    boost::optional<sql_common::RuleIds> findRuleIdWhereGuid(IReporting&, const boost::uuids::uuid&) override
    {
        return script.call<boost::optional<sql_common::RuleIds>>("findRuleIdWhereGuid");
    }
    bool getRuleBody(std::string*, int) override { return script.call<bool>("getRuleBody"); }
    bool getRuleInfoForRulesEngine(int, da::RuleInfoForRulesEngine*) override
    {
        return script.call<bool>("getRuleInfoForRulesEngine");
    }
    bool getExclusionsIdsForRule(int, std::vector<int>*) override
    {
        return script.call<bool>("getExclusionsIdsForRule");
    }
    bool getDiagnosticTaskByRule(int, std::optional<da::RuleDiagnosticTask>*) override
    {
        return script.call<bool>("getDiagnosticTaskByRule");
    }
    bool getExclusionsForRule(int, std::vector<std::pair<da::Exclusion, std::string>>*, bool) override
    {
        return script.call<bool>("getExclusionsForRule");
    }
    bool getAllRulesIdsFromFamilyIds(const std::vector<int>&, std::unordered_set<int>&) override
    {
        return script.call<bool>("getAllRulesIdsFromFamilyIds");
    }
    bool updateRuleByGuid(const da::RuleToStore&, std::string_view, bool, const std::vector<int>&, da::RuleFlags, bool,
                          int*, int*, std::string*, audit_log::IAuditContext*, boost::optional<unsigned int>) override
    {
        return script.call<bool>("updateRuleByGuid");
    }
    bool markRuleWithEnabled(int, bool, audit_log::IAuditContext*) override
    {
        return script.call<bool>("markRuleWithEnabled");
    }
    bool markRuleWithRemoved(int, int, audit_log::IAuditContext*) override
    {
        return script.call<bool>("markRuleWithRemoved");
    }
    bool clearRuleFlagNew(int) override { return script.call<bool>("clearRuleFlagNew"); }
    bool enableReferencedRules(int) override { return script.call<bool>("enableReferencedRules"); }
    std::int64_t getNewOrUpdatedRulesCount() override { return script.call<std::int64_t>("getNewOrUpdatedRulesCount"); }
    std::int64_t getNewOrUpdatedExclusionsCount() override
    {
        return script.call<std::int64_t>("getNewOrUpdatedExclusionsCount");
    }
    bool getTargetsForObject(ah::DatabaseObjectType, std::int64_t, std::vector<int>*) override
    {
        return script.call<bool>("getTargetsForObject");
    }
    bool getObjectAccessGroup(std::int64_t, ah::DatabaseObjectType, int&) override
    {
        return script.call<bool>("getObjectAccessGroup");
    }
    bool updateObjectAccessGroup(std::int64_t, int, ah::DatabaseObjectType, const da::AuditActor*) override
    {
        return script.call<bool>("updateObjectAccessGroup");
    }
    bool getTargetsForAllRules(da::TargetsByRules*) override { return script.call<bool>("getTargetsForAllRules"); }
    bool getTargetsForAllExclusions(da::TargetsByExclusions*) override
    {
        return script.call<bool>("getTargetsForAllExclusions");
    }
    bool attachTagsToObject(const std::vector<std::string>&, std::int64_t, ah::DatabaseObjectType,
                            const da::AuditActor*) override
    {
        return script.call<bool>("attachTagsToObject");
    }
    bool detachTagsFromObject(const std::vector<std::string>&, std::int64_t, ah::DatabaseObjectType,
                              const da::AuditActor*) override
    {
        return script.call<bool>("detachTagsFromObject");
    }
    bool setTagsForObject(const std::vector<std::string>&, std::int64_t, ah::DatabaseObjectType,
                          const da::AuditActor*) override
    {
        return script.call<bool>("setTagsForObject");
    }
    bool getTagsForObject(std::int64_t, ah::DatabaseObjectType, std::vector<std::string>*) override
    {
        return script.call<bool>("getTagsForObject");
    }
    bool getTagsForObject(std::int64_t, ah::DatabaseObjectType, da::TagDataById*) override
    {
        return script.call<bool>("getTagsForObject");
    }
    bool getObjectsBoundToTag(std::int32_t, std::vector<da::GenericObjectReference>*) override
    {
        return script.call<bool>("getObjectsBoundToTag");
    }
    bool removeTag(std::int32_t, bool*, const da::AuditActor*) override { return script.call<bool>("removeTag"); }
    bool getTagObjectCount(std::int32_t, std::vector<da::TagObjectCount>*) override
    {
        return script.call<bool>("getTagObjectCount");
    }
    bool getInternalExclusionsStates(std::vector<ExclusionState>*) override
    {
        return script.call<bool>("getInternalExclusionsStates");
    }
    bool getDuplicatedInternalExclusions(std::vector<int>*) override
    {
        return script.call<bool>("getDuplicatedInternalExclusions");
    }
    bool deleteExclusions(const std::vector<int>&, const da::AuditActor*) override
    {
        return script.call<bool>("deleteExclusions");
    }
    bool getRuleFamilyIdsForExclusion(const std::vector<boost::uuids::uuid>&, std::vector<int>*) override
    {
        return script.call<bool>("getRuleFamilyIdsForExclusion");
    }
    bool newExclusionForRule(const da::Exclusion&, const std::string&, const std::vector<int>&, int*,
                             const da::AuditActor*) override
    {
        return script.call<bool>("newExclusionForRule");
    }
    bool getExclusion(int, da::Exclusion*, std::string*) override { return script.call<bool>("getExclusion"); }
    bool updateExclusion(const da::Exclusion&, const std::string&, const std::vector<int>&, bool,
                         const da::AuditActor*) override
    {
        return script.call<bool>("updateExclusion");
    }
    bool updateRuleLocalizationBatch(const std::vector<da::RuleLocalization>&) override
    {
        return script.call<bool>("updateRuleLocalizationBatch");
    }
    bool updateTagsLocalization(const std::vector<da::RuleTagSingleLocalization>&) override
    {
        return script.call<bool>("updateTagsLocalization");
    }
    bool updateMitreTechniques(const std::vector<da::MitreField>&) override
    {
        return script.call<bool>("updateMitreTechniques");
    }
    bool getPresentTranslationResources(std::vector<std::int64_t>*) override
    {
        return script.call<bool>("getPresentTranslationResources");
    }
    bool wasNewLanguageAdded() override { return script.call<bool>("wasNewLanguageAdded"); }
    bool updateTranslations(const std::vector<da::TranslationResource>&) override
    {
        return script.call<bool>("updateTranslations");
    }
    void ensureTranslatorResource(std::int64_t) override { return script.call<void>("ensureTranslatorResource"); }

    FakeDataScript script;
};

}  // namespace vqtest
