#pragma once

#include "db/access/IContentTranslationsData.h"
#include "tests/support/FakeDataScript.h"

namespace vqtest
{

// Answers every operation of the area from its script: records the call, throws when the operation is
// refused, and returns the scripted answer (the type's default without one). A test that needs an
// operation to fill its outputs overrides it.
class FakeContentTranslationsData : public da::IContentTranslationsData
{
public:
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

    FakeDataScript script;
};

}  // namespace vqtest
