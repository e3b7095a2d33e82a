/*
 * Stands in for the rules content data in tests, with no database behind it. Each override drops
 * its arguments and passes its own name and return type to the one script member, and what the
 * script gives back goes straight to the caller. An answer must therefore be in the script before
 * the code under test asks for it. The operations share no stored rules, tags or exclusions, so a
 * write does not change what a later read returns.
 */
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
    // The string ties a scripted answer to this operation, and the template argument must fit the
    // return type. The compiler does not compare the string with the method name, so when a method
    // is renamed, its string and the tests that use it have to change together.
    std::vector<da::RuleStatusAndFlags> getInternalRulesStatus() override
    {
        return script.call<std::vector<da::RuleStatusAndFlags>>("getInternalRulesStatus");
    }
    std::vector<da::RuleStatusAndFlags> getActiveRulesStatus() override
    {
        return script.call<std::vector<da::RuleStatusAndFlags>>("getActiveRulesStatus");
    }
    // The id is not passed on: getRuleStatus(1) and getRuleStatus(2) make the same request to the
    // script. A test whose answer must depend on the id overrides the method.
    std::optional<da::RuleStatusAndFlags> getRuleStatus(int) override
    {
        return script.call<std::optional<da::RuleStatusAndFlags>>("getRuleStatus");
    }
    // The reporting object is left untouched, so a test sees no reports from this lookup. With
    // nothing scripted the optional is empty, which sends the caller down its path for a guid
    // without a result.
    std::optional<sql_common::RuleIds> findRuleIdWhereGuid(IReporting&, const boost::uuids::uuid&) override
    {
        return script.call<std::optional<sql_common::RuleIds>>("findRuleIdWhereGuid");
    }
    std::optional<std::string> getRuleBody(int) override
    {
        return script.call<std::optional<std::string>>("getRuleBody");
    }
    std::optional<da::RuleInfoForRulesEngine> getRuleInfoForRulesEngine(int) override
    {
        return script.call<std::optional<da::RuleInfoForRulesEngine>>("getRuleInfoForRulesEngine");
    }
    std::vector<int> getExclusionsIdsForRule(int) override
    {
        return script.call<std::vector<int>>("getExclusionsIdsForRule");
    }
    std::optional<da::RuleDiagnosticTask> getDiagnosticTaskByRule(int) override
    {
        return script.call<std::optional<da::RuleDiagnosticTask>>("getDiagnosticTaskByRule");
    }
    // The flag filters nothing here. The test scripts the list as it should look for the flag
    // value that the code under test passes.
    std::vector<std::pair<da::Exclusion, std::string>> getExclusionsForRule(int, bool) override
    {
        return script.call<std::vector<std::pair<da::Exclusion, std::string>>>("getExclusionsForRule");
    }
    // The set has no defined order, so a test should compare its contents and not the sequence in
    // which they are iterated.
    std::unordered_set<int> getAllRulesIdsFromFamilyIds(const std::vector<int>&) override
    {
        return script.call<std::unordered_set<int>>("getAllRulesIdsFromFamilyIds");
    }
    // None of the eight arguments reaches the script, and the audit context is not written to. A
    // test can see that an update was requested, but to check the rule, the flags or the targets
    // it has to override this method.
    sql_common::RuleIds updateRuleByGuid(const da::RuleToStore&, std::string_view, bool, const std::vector<int>&,
                                         da::RuleFlags, bool, audit_log::IAuditContext*,
                                         boost::optional<unsigned int>) override
    {
        return script.call<sql_common::RuleIds>("updateRuleByGuid");
    }
    // Without a scripted answer the result is false, so a test of the path where the rule was
    // changed has to script true.
    bool markRuleWithEnabled(int, bool, audit_log::IAuditContext*) override
    {
        return script.call<bool>("markRuleWithEnabled");
    }
    bool markRuleWithRemoved(int, int, audit_log::IAuditContext*) override
    {
        return script.call<bool>("markRuleWithRemoved");
    }
    // There is no answer to return, but the call still goes through the script: with an empty body
    // it would be neither recorded nor refusable.
    void clearRuleFlagNew(int) override { script.call<void>("clearRuleFlagNew"); }
    void enableReferencedRules(int) override { script.call<void>("enableReferencedRules"); }
    // The count is not derived from other calls. With 3 scripted, clearing the flag of one rule
    // through clearRuleFlagNew does not make it 2.
    std::int64_t getNewOrUpdatedRulesCount() override { return script.call<std::int64_t>("getNewOrUpdatedRulesCount"); }
    std::int64_t getNewOrUpdatedExclusionsCount() override
    {
        return script.call<std::int64_t>("getNewOrUpdatedExclusionsCount");
    }
    std::vector<int> getTargetsForObject(ah::DatabaseObjectType, std::int64_t) override
    {
        return script.call<std::vector<int>>("getTargetsForObject");
    }
    // An empty optional and a scripted 0 are different answers: the first carries no group at all,
    // the second carries group id 0.
    std::optional<int> getObjectAccessGroup(std::int64_t, ah::DatabaseObjectType) override
    {
        return script.call<std::optional<int>>("getObjectAccessGroup");
    }
    bool updateObjectAccessGroup(std::int64_t, int, ah::DatabaseObjectType, const da::AuditActor*) override
    {
        return script.call<bool>("updateObjectAccessGroup");
    }
    da::TargetsByRules getTargetsForAllRules() override
    {
        return script.call<da::TargetsByRules>("getTargetsForAllRules");
    }
    da::TargetsByExclusions getTargetsForAllExclusions() override
    {
        return script.call<da::TargetsByExclusions>("getTargetsForAllExclusions");
    }
    // Attaching, detaching and setting tags use three separate script names, and none of them
    // keeps the tags. A test that reads them back scripts getTagsForObject with the list it
    // expects afterwards.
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
    std::vector<std::string> getTagsForObject(std::int64_t, ah::DatabaseObjectType) override
    {
        return script.call<std::vector<std::string>>("getTagsForObject");
    }
    da::TagDataById getTagDataForObject(std::int64_t, ah::DatabaseObjectType) override
    {
        return script.call<da::TagDataById>("getTagDataForObject");
    }
    std::vector<da::GenericObjectReference> getObjectsBoundToTag(std::int32_t) override
    {
        return script.call<std::vector<da::GenericObjectReference>>("getObjectsBoundToTag");
    }
    std::optional<da::RemovedTag> removeTag(std::int32_t, const da::AuditActor*) override
    {
        return script.call<std::optional<da::RemovedTag>>("removeTag");
    }
    std::vector<da::TagObjectCount> getTagObjectCount(std::int32_t) override
    {
        return script.call<std::vector<da::TagObjectCount>>("getTagObjectCount");
    }
    std::vector<ExclusionState> getInternalExclusionsStates() override
    {
        return script.call<std::vector<ExclusionState>>("getInternalExclusionsStates");
    }
    std::vector<int> getDuplicatedInternalExclusions() override
    {
        return script.call<std::vector<int>>("getDuplicatedInternalExclusions");
    }
    // The result does not depend on the ids, so even an empty list gets the scripted answer.
    bool deleteExclusions(const std::vector<int>&, const da::AuditActor*) override
    {
        return script.call<bool>("deleteExclusions");
    }
    std::vector<int> getRuleFamilyIdsForExclusion(const std::vector<boost::uuids::uuid>&) override
    {
        return script.call<std::vector<int>>("getRuleFamilyIdsForExclusion");
    }
    // The test chooses the new id. With 42 scripted the caller receives 42, but getExclusion(42)
    // knows nothing of it and needs an answer of its own.
    std::optional<int> newExclusionForRule(const da::Exclusion&, const std::string&, const std::vector<int>&,
                                           const da::AuditActor*) override
    {
        return script.call<std::optional<int>>("newExclusionForRule");
    }
    std::optional<da::StoredExclusion> getExclusion(int) override
    {
        return script.call<std::optional<da::StoredExclusion>>("getExclusion");
    }
    bool updateExclusion(const da::Exclusion&, const std::string&, const std::vector<int>&, bool,
                         const da::AuditActor*) override
    {
        return script.call<bool>("updateExclusion");
    }
    // A batch makes one script call whatever its size: ten localizations and an empty vector look
    // the same to the test.
    void updateRuleLocalizationBatch(const std::vector<da::RuleLocalization>&) override
    {
        script.call<void>("updateRuleLocalizationBatch");
    }
    void updateTagsLocalization(const std::vector<da::RuleTagSingleLocalization>&) override
    {
        script.call<void>("updateTagsLocalization");
    }
    void updateMitreTechniques(const std::vector<da::MitreField>&) override
    {
        script.call<void>("updateMitreTechniques");
    }
    std::vector<std::int64_t> getPresentTranslationResources() override
    {
        return script.call<std::vector<std::int64_t>>("getPresentTranslationResources");
    }
    bool wasNewLanguageAdded() override { return script.call<bool>("wasNewLanguageAdded"); }
    void updateTranslations(const std::vector<da::TranslationResource>&) override
    {
        script.call<void>("updateTranslations");
    }
    void ensureTranslatorResource(std::int64_t) override { script.call<void>("ensureTranslatorResource"); }

    // Public, so that a test can set answers and inspect calls directly on the fake. It belongs to
    // the object, so two fakes share neither. An override in a derived class that skips it also
    // skips the recording and the refusal.
    FakeDataScript script;
};

}  // namespace vqtest
