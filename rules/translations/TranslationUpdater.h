#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <tuple>
#include <unordered_set>
#include <vector>

#include "db/access/DataAreaSupplier.h"
#include "db/access/ITranslationResources.h"
#include "db/access/RulesContentRecords.h"
#include "rules/translations/ITranslatorTexts.h"

class IReporting;
namespace utils
{
class ITimeSource;
}  // namespace utils
namespace da
{
class NotificationHandler;
}  // namespace da

namespace control_channel
{
class IRulesEvaluationDataChangeHandler;
}

namespace da
{
class IConfigurationData;
class IContentTranslationsData;
class IGroupsData;
class INotificationsData;
class IObjectTagsData;
class IRulesEditingData;
class IStoredRulesData;
}  // namespace da

namespace rules
{
class IEdrModuleDocuments;
struct ModuleInstallContext;
using EdrModuleProvider = std::function<std::shared_ptr<IEdrModuleDocuments>()>;
}  // namespace rules

namespace rules
{

// Keeps the stored translation resources (texts that database rows refer to by id) in step with the
// resource module and the built-in message tables, and runs the update of the built-in detection
// content from the EDR data module.
class TranslationUpdater : public da::ITranslationResources
{
public:
    // The test-database mark, the stored resources and the notifications' descriptions.
    using Areas = da::DataAreasSupplier<da::IConfigurationData, da::IContentTranslationsData, da::INotificationsData>;
    // Views of one object for an update from the data module: the stored build, the content (its rules and
    // exclusions, their changes, their tags and its translations), the groups.
    using ModuleAreas = std::tuple<std::shared_ptr<da::IConfigurationData>, std::shared_ptr<da::IStoredRulesData>,
                                   std::shared_ptr<da::IRulesEditingData>, std::shared_ptr<da::IObjectTagsData>,
                                   std::shared_ptr<da::IContentTranslationsData>, std::shared_ptr<da::IGroupsData>>;
    using ModuleAreasSupplier =
        da::DataAreasSupplier<da::IConfigurationData, da::IStoredRulesData, da::IRulesEditingData, da::IObjectTagsData,
                              da::IContentTranslationsData, da::IGroupsData>;

    // Reads the ids of the stored resources through a new object of `data`.
    TranslationUpdater(IReporting& reporting, Areas data, rules::TranslatorTextsProvider texts);
    ~TranslationUpdater() override = default;
    TranslationUpdater(const TranslationUpdater&) = delete;
    TranslationUpdater& operator=(const TranslationUpdater&) = delete;

    // Refreshes every resource when the database lacks a language, unless it is a test database.
    void updateIfNeeded();
    // Rewrites the texts of every known resource, then the notifications' descriptions.
    void updateAll(da::IContentTranslationsData& resources, da::INotificationsData& notifications);
    void ensureResource(std::int64_t resourceId, const ResourceWriter& writer) override;

    // The four texts (EN_US, JA_JP, UK_UA, ZH_CN) of one resource, appended to the list.
    static void collectTexts(IReporting& reporting, rules::ITranslatorTexts* texts, std::uint64_t resourceId,
                             std::vector<da::TranslationResource>& list);

    // Whether the data module's content must be installed, through those areas; an empty context when
    // not. Throws
    // std::runtime_error when the module is missing and std::invalid_argument / std::out_of_range when
    // the stored build is no number.
    static rules::ModuleInstallContext checkModuleBuild(IReporting& reporting, const rules::EdrModuleProvider& module,
                                                        const ModuleAreas& data, bool force);
    // Installs the data module's rules, exclusions, translations and technique names when its build is
    // newer than the stored one (or when forced), records the build, tells the agents and the
    // administrators. A std::runtime_error is logged and ends the run; conversion errors of the stored
    // build pass to the caller. time measures the installation for its closing line.
    static void updateFromEdrServerModule(IReporting& reporting,
                                          control_channel::IRulesEvaluationDataChangeHandler& rulesChanges,
                                          const rules::EdrModuleProvider& module, const ModuleAreasSupplier& data,
                                          da::NotificationHandler* notifications, bool force,
                                          bool banReportIncidentActionForKorvanRules, utils::ITimeSource& time);

private:
    std::mutex m_mutex;
    IReporting& m_reporting;
    Areas m_data;
    rules::TranslatorTextsProvider m_texts;
    std::unordered_set<std::uint64_t> m_knownResources;
};

}  // namespace rules
