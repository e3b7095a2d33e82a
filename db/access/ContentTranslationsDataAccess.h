#pragma once

#include <memory>
#include <utility>

#include "db/access/DataAccessArea.h"
#include "db/access/IContentTranslationsData.h"

namespace da
{

// IContentTranslationsData on the calling thread's connection of the shared core.
class ContentTranslationsDataAccess : public virtual DataAccessArea, public virtual IContentTranslationsData
{
public:
    using time_point = utils::TimePoint;

    explicit ContentTranslationsDataAccess(std::shared_ptr<DataAccessCore> core) : DataAccessArea(std::move(core)) {}

    void updateRuleLocalizationBatch(const std::vector<RuleLocalization>& localizations) override;
    void updateTagsLocalization(const std::vector<RuleTagSingleLocalization>& localizations) override;
    void updateMitreTechniques(const std::vector<MitreField>& techniques) override;
    std::vector<std::int64_t> getPresentTranslationResources() override;
    bool wasNewLanguageAdded() override;
    void updateTranslations(const std::vector<TranslationResource>& resources) override;
    void ensureTranslatorResource(std::int64_t resourceId) override;
};

}  // namespace da
