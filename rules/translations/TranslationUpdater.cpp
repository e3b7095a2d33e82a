/*
 * Does two jobs: it writes the texts of translation resources to the database, and it installs the
 * detection content of the EDR data module. For the first, the set of known ids, loaded at
 * construction and guarded by the mutex, decides which resources a full refresh rewrites and which
 * ones ensureResource still has to write. The second runs through static methods that do not touch
 * that set: checkModuleBuild compares builds and fills a context, and updateFromEdrServerModule
 * installs from it, records the build and sends the notices.
 */
#include "rules/translations/TranslationUpdater.h"

#include <array>
#include <chrono>
#include <limits>
#include <stdexcept>
#include <string>
#include <utility>

#include "common/localization/Language.h"
#include "common/reporting/IReporting.h"
#include "common/utils/ITimeSource.h"
#include "db/access/IConfigurationData.h"
#include "db/access/IContentTranslationsData.h"
#include "db/access/IGroupsData.h"
#include "db/access/INotificationsData.h"
#include "db/access/IStoredRulesData.h"
#include "db/notifications/NotificationHandler.h"
#include "rules/engine/IRulesEvaluationDataChangeHandler.h"
#include "rules/install/IEdrModuleDocuments.h"
#include "rules/install/ModuleInstallContext.h"
#include "rules/install/RulesInstaller.h"
#include "rules/translations/RuleTranslations.h"
#include "rules/translations/TranslationResourceText.h"

namespace rules
{

namespace
{

constexpr Localization::Language kTranslationDefaultLanguage = Localization::EN_US;
// PL_PL and EN_JM have no texts of their own and are never written.
constexpr std::array<Localization::Language, 3> kTranslationOtherLanguages{Localization::JA_JP, Localization::UK_UA,
                                                                           Localization::ZH_CN};

constexpr const char* kEdrModuleMissing = "Cant' get EdrServer module. EdrServer module update skipped";
constexpr const char* kEdrModuleBuildKey = "edrServerDataModuleBuild";

// An empty provider, a null module and an unavailable one end in the same std::runtime_error, so
// callers get a usable module or none at all.
std::shared_ptr<rules::IEdrModuleDocuments> openEdrModule(const rules::EdrModuleProvider& provider)
{
    auto module = provider ? provider() : nullptr;
    if (!module || !module->isAvailable())
        throw std::runtime_error(kEdrModuleMissing);
    return module;
}

}  // namespace

TranslationUpdater::TranslationUpdater(IReporting& reporting, Areas data, rules::TranslatorTextsProvider texts)
    : m_reporting(reporting), m_data(std::move(data)), m_texts(std::move(texts))
{
    const auto resources = std::get<std::shared_ptr<da::IContentTranslationsData>>(m_data());
    // The database holds ids as signed numbers and the set as unsigned ones: a stored -1 becomes
    // 18446744073709551615 here, and collectTexts casts it back for its rows.
    for (std::int64_t id : resources->getPresentTranslationResources())
        m_knownResources.insert(static_cast<std::uint64_t>(id));
}

void TranslationUpdater::collectTexts(IReporting& reporting, rules::ITranslatorTexts* texts, std::uint64_t resourceId,
                                      std::vector<da::TranslationResource>& list)
{
    // The English text is resolved first because it is also the fallback for the other languages.
    const std::string defaultText = rules::translationResourceText(texts, resourceId, kTranslationDefaultLanguage);
    // 4294967295 and all ones stand for "no resource" in rows that refer to none.
    if (defaultText.empty() && resourceId != 4294967295u && resourceId != std::numeric_limits<std::uint64_t>::max())
        reporting.error("TranslationUpdater: resource {} was not found", resourceId);
    // The row is added even when the text is empty, so a resource yields four rows whether or not
    // its texts were found.
    list.push_back({static_cast<std::int64_t>(resourceId), kTranslationDefaultLanguage, defaultText});
    for (const Localization::Language language : kTranslationOtherLanguages)
    {
        std::string text = rules::translationResourceText(texts, resourceId, language);
        if (text.empty())
        {
            // A missing translation is replaced by the English text. It is reported just when an
            // English text exists; otherwise the resource as a whole has been dealt with above,
            // and three more errors would add nothing.
            text = defaultText;
            if (!defaultText.empty())
                reporting.error("TranslationUpdater: resource {} translation to {} was not found", resourceId,
                                Localization::languageCode(language));
        }
        list.push_back({static_cast<std::int64_t>(resourceId), language, std::move(text)});
    }
}

void TranslationUpdater::updateIfNeeded()
{
    const auto [configuration, resources, notifications] = m_data();
    // A test database keeps the texts its tests put there.
    if (configuration->getConfigValue("isTestDatabase"))
        return;
    // The language check is made once per call, and a refresh reuses the areas obtained above.
    if (resources->wasNewLanguageAdded())
        updateAll(*resources, *notifications);
}

void TranslationUpdater::updateAll(da::IContentTranslationsData& resources, da::INotificationsData& notifications)
{
    // Held until both writes are done, so ensureResource cannot add a resource in the middle of a
    // refresh.
    std::lock_guard lock(m_mutex);
    // Opened once for the whole run. Without a module the pointer is null and the built-in tables
    // answer alone.
    auto texts = m_texts ? m_texts() : nullptr;
    std::vector<da::TranslationResource> list;
    // Room for six rows an id; collectTexts appends four, so the list does not have to grow.
    list.reserve(m_knownResources.size() * 6);
    for (std::uint64_t id : m_knownResources)
        collectTexts(m_reporting, texts.get(), id, list);
    // Notifications keep their descriptions in the languages the database now holds.
    resources.updateTranslations(list);
    notifications.updateNotificationsDescriptions();
}

void TranslationUpdater::ensureResource(std::int64_t resourceId, const ResourceWriter& writer)
{
    // The lock stays held while the writer runs. The mutex is not recursive, so the writer must
    // not call ensureResource or updateAll on this object.
    std::lock_guard lock(m_mutex);
    const auto id = static_cast<std::uint64_t>(resourceId);
    if (m_knownResources.count(id))
        return;
    auto texts = m_texts ? m_texts() : nullptr;
    std::vector<da::TranslationResource> list;
    collectTexts(m_reporting, texts.get(), id, list);
    writer(list);
    // Recorded after the writer has returned: if it throws, the id stays unknown and the next call
    // tries again.
    m_knownResources.insert(id);
}

// A context whose storedRules is null tells the caller that there is nothing to install, so a
// filled context depends on the storedRules area being set.
rules::ModuleInstallContext TranslationUpdater::checkModuleBuild(IReporting& reporting,
                                                                 const rules::EdrModuleProvider& module,
                                                                 const ModuleAreas& data, bool force)
{
    const auto& [configuration, storedRules, ruleEdits, objectTags, translations, groupsData] = data;
    const std::uint32_t build = openEdrModule(module)->build();

    // With no build stored the comparison runs against 0, so a module of build 1 or higher is
    // installed.
    std::int32_t stored = 0;
    if (const std::optional<std::string> storedText = configuration->getConfigValue(kEdrModuleBuildKey))
        stored = rules::parseDecimalInt(*storedText);

    // Compared as unsigned numbers: a negative stored build counts as newer than any.
    if (!force && build != rules::IEdrModuleDocuments::unknownBuild && !(build > static_cast<std::uint32_t>(stored)))
    {
        // With 120 stored, a module of build 120 stops here and one of build 121 goes on. A module
        // of unknown build goes on as well, since there is no number to compare.
        reporting.info("EdrServer module is up to date or was force-skipped");
        return {};
    }
    reporting.info("EdrServer module build {} found. Rules and extensions are from build {}", build, stored);

    rules::ModuleInstallContext context;
    da::Groups groups;
    bool read = false;
    // Failing to read the groups does not stop the installation: an empty result and a
    // std::runtime_error both leave the default groups in the context, and the log tells of it.
    try
    {
        if (std::optional<da::Groups> stored = groupsData->getRootGroupId())
        {
            groups = std::move(*stored);
            read = true;
        }
    }
    catch (const std::runtime_error&)
    {
        read = false;
    }
    if (!read)
        reporting.info("Couldn't fetch all groups from database");
    context.groups = std::move(groups.groups);
    context.rootGroupId = groups.rootGroupId;
    // The context shares ownership of the areas, so they stay alive for as long as the context
    // does.
    context.storedRules = storedRules;
    context.ruleEdits = ruleEdits;
    context.objectTags = objectTags;
    context.translations = translations;
    context.configuration = configuration;
    return context;
}

void TranslationUpdater::updateFromEdrServerModule(IReporting& reporting,
                                                   control_channel::IRulesEvaluationDataChangeHandler& rulesChanges,
                                                   const rules::EdrModuleProvider& module,
                                                   const ModuleAreasSupplier& data,
                                                   da::NotificationHandler* notifications, bool force,
                                                   bool banReportIncidentActionForKorvanRules, utils::ITimeSource& time)
{
    try
    {
        const ModuleAreas areas = data();
        rules::ModuleInstallContext context = checkModuleBuild(reporting, module, areas, force);
        // The build is current and checkModuleBuild has logged so.
        if (!context.storedRules)
            return;
        const auto start = time.steadyNow();
        // checkModuleBuild used a module object of its own just to read the build; this one stays
        // open for the whole installation.
        auto exports = openEdrModule(module);
        da::IContentTranslationsData& translations = *context.translations;
        da::IConfigurationData& configuration = *context.configuration;
        const std::uint32_t build = exports->build();

        rulesInstaller::installRules(reporting, *exports, context, banReportIncidentActionForKorvanRules);

        const auto ruleTexts = exports->document(rules::ruleTranslationsDocument);
        // A missing document becomes an empty node, which makes updateRuleLocalization write an
        // empty list.
        rules::updateRuleLocalization(ruleTexts ? ruleTexts->child("ruletranslations") : pugi::xml_node(), reporting,
                                      translations);

        const auto tagTexts = exports->document(rules::tagTranslationsDocument);
        // Here a missing or empty document skips the call, so the stored tag translations are not
        // written at all.
        if (!tagTexts || !tagTexts->first_child())
            reporting.info("Did not found tags localization.");
        else
            rules::installTagTranslations(tagTexts->child("tagstranslations"), reporting, translations);

        rulesInstaller::installExclusions(reporting, *exports, context);
        rules::installMitreTechniques(*exports, reporting, translations);

        // Recorded after the installing steps: if one of them throws, the old build stays stored
        // and the next run installs again. An unknown build is not recorded.
        if (build != rules::IEdrModuleDocuments::unknownBuild)
            configuration.setConfigValue(kEdrModuleBuildKey, std::to_string(build));

        // The agents hear of the run even when nothing changed: their rule sets are rebuilt from the database.
        rulesChanges.rulesEvaluationDataChanged();

        const std::int64_t rulesCount = context.storedRules->getNewOrUpdatedRulesCount();
        const std::int64_t exclusionsCount = context.storedRules->getNewOrUpdatedExclusionsCount();
        // A count of -1 signals failure. By now the content and build are written and the agents
        // told, so throwing gives up just the administrators' notice and the closing line. It also
        // keeps -1 from reaching the unsigned casts below.
        if (rulesCount == -1 || exclusionsCount == -1)
            throw std::runtime_error("Failed getting number of new/updated rules/exclusions");
        if ((rulesCount > 0 || exclusionsCount > 0) && notifications)
            notifications->onRulesExclusionsUpdate(build, static_cast<std::uint64_t>(rulesCount),
                                                   static_cast<std::uint64_t>(exclusionsCount));

        const auto elapsed = std::chrono::duration_cast<std::chrono::seconds>(time.steadyNow() - start);
        reporting.info("Update from EdrServer module build {} finished in {}s", build, elapsed.count());
    }
    catch (const std::runtime_error& e)
    {
        // std::invalid_argument and std::out_of_range derive from std::logic_error, so the
        // conversion errors of parseDecimalInt are not caught here.
        reporting.error("{}. {}", "dynamic_rules_data error", e.what());
    }
}

}  // namespace rules
