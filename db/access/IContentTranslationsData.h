#pragma once

#include <cstdint>
#include <vector>

#include "common/utils/Ticks.h"
#include "db/access/RulesContentRecords.h"

namespace da
{

// The translations of the built-in content: rule and tag texts, MITRE techniques and translation resources. The calling rules are those of DataAreas.
class IContentTranslationsData
{
public:
    using time_point = utils::TimePoint;

    virtual ~IContentTranslationsData() = default;

    // Translations of the built-in content.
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
