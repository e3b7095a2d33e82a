/*
 * Builds exclusions out of module safe flags ahead of a data export. It groups the flagged modules
 * by the place where their flags apply, converts the rules into keys that name a section and a
 * kind of module, and writes one exclusion for each pairing of key and place that has a module
 * hash. The two GUID lists read at construction steer the rule side: one drops rules, the other
 * changes how a rule is converted. prepare fills the tables and cleanUp empties them after the
 * export; both log exceptions rather than pass them on.
 */
#include "rules/definitions/EdrDataExportPreparer.h"

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <boost/uuid/random_generator.hpp>
#include <boost/uuid/string_generator.hpp>
#include <fmt/format.h>

#include "common/config/ConfigurationManager.h"
#include "common/identifiers/UniqueModuleIdentifier.h"
#include "common/reporting/IReporting.h"
#include "common/utils/TextConversion.h"
#include "db/access/ChangedRuleEngineData.h"
#include "db/access/EdrExportRecords.h"
#include "db/access/Exclusion.h"
#include "db/access/ICloudExportData.h"
#include "db/access/IRulesVersionsData.h"
#include "db/groups/IGroupsManager.h"
#include "db/groups/INode.h"
#include "rules/definitions/ModuleHashExclusionXml.h"
#include "rules/definitions/RuleDocument.h"
#include "rules/definitions/SafeFlagToExclusionsConverter.h"

namespace rules
{

namespace
{

constexpr const char16_t* SafeModulesCategory = u"SafeModulesExclusion";
constexpr const char16_t* SafeModulesExplanation = u"Generated from module safe flags during migration";

// The nearest qualifying group of a safe flag's targets and those targets.
struct SafeFlagScope
{
    std::int32_t groupId = 0;
    std::set<std::int32_t> targets;

    // Both the group and the full target set must match for two flags to share a scope. Modules A
    // and B flagged on targets 5 and 7 of group 3 end up in one entry, while a module flagged on 5
    // alone gets its own.
    bool operator==(const SafeFlagScope&) const = default;
};

// Kept in the order first seen, so that the generated exclusions are numbered the same way on every run.
using ScopeModules = std::vector<std::pair<SafeFlagScope, std::vector<utils::UniqueModuleIdentifier>>>;
using ConversionRules = std::vector<std::pair<rulez::SafeModuleExclusionKey, std::vector<std::int32_t>>>;

template <typename Key, typename Value>
Value& entryFor(std::vector<std::pair<Key, Value>>& entries, const Key& key)
{
    // The search is linear and keeps insertion order. The returned reference lasts until the next
    // insertion into the same vector, so callers use it at once.
    for (auto& [known, value] : entries)
        if (known == key)
            return value;
    return entries.emplace_back(key, Value{}).second;
}

// Comma-separated GUIDs; every part must parse, else the list is rejected whole.
std::set<boost::uuids::uuid> parseGuidList(const std::string& text)
{
    std::set<boost::uuids::uuid> result;
    // Without this exit an empty text would reach the parser as one empty part and be rejected.
    if (text.empty())
        return result;
    const boost::uuids::string_generator parse;
    std::size_t start = 0;
    for (;;)
    {
        const std::size_t comma = text.find(',', start);
        const std::string part = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        try
        {
            result.insert(parse(part));
        }
        catch (const std::exception&)
        {
            // The position is the part's offset in the whole text: a bad second entry after a
            // 36-character GUID is reported at 37.
            throw std::runtime_error(fmt::format("invalid GUID \"{}\" at position {}", part, start));
        }
        if (comma == std::string::npos)
            return result;
        start = comma + 1;
    }
}

std::set<boost::uuids::uuid> readGuidList(IReporting& reporting, const utils::ConfigurationManager& configuration,
                                          const char* key, const char* failure)
{
    const std::optional<std::string> text = configuration.findString("EdrDataExporter", key);
    // A key that is not set is normal and stays unlogged, unlike a list that fails to parse.
    if (!text)
        return {};
    try
    {
        return parseGuidList(*text);
    }
    catch (const std::exception& e)
    {
        reporting.errorWithException(e, "{}", failure);
        return {};
    }
}

std::string contextText(const rulez::SafeModuleExclusionKey& key)
{
    switch (key.section)
    {
    case rulez::SafeModuleSection::Process:
        return "Process";
    case rulez::SafeModuleSection::ParentProcess:
        return "ParentProcess";
    case rulez::SafeModuleSection::Operation:
        break;
    }
    return key.operationType;
}

}  // namespace

EdrDataExportPreparer::EdrDataExportPreparer(IReporting& reporting, groups::IGroupsManager& groups,
                                             utils::ConfigurationManager& configuration)
    : m_reporting(reporting),
      m_groups(groups),
      m_configuration(configuration),
      m_excludedRules(readGuidList(reporting, configuration, "ExcludedRulesGuids",
                                   "EdrDataExportPreparer: Unable to load rules excluded from conversion")),
      m_rulesAllowedWithOr(readGuidList(reporting, configuration, "RulesAllowedWithOrGuids",
                                        "EdrDataExportPreparer: Unable to load rules allowed for conversion"))
{
}

bool EdrDataExportPreparer::prepare(const da::DataAreasSupplier<da::ICloudExportData, da::IRulesVersionsData>& data)
{
    try
    {
        const auto [exportData, versions] = data();
        // Runs before the early returns below, so the tables are prepared even when there turns
        // out to be nothing to convert.
        exportData->prepareAdditionalTablesForEdrDataExport();

        const da::ChangedRuleEngineData<da::ChangedModuleSafeFlag> flags = versions->getModulesSafeFlagInfo(0);
        ScopeModules scopes;
        for (const da::ChangedModuleSafeFlag& flag : flags.changed)
        {
            if (!flag.safe)
                continue;
            // One flag can reach targets under several groups, but an exclusion is stored with a
            // single group id, so the targets are split by nearest group. For targets 9, 5, 8
            // under groups 4, 3, 4 the map holds 5 for group 3 and 8, 9 for group 4, while
            // nearestOrder keeps 4, 3, the order of first sight that the map's sorting would lose.
            std::map<std::int32_t, std::set<std::int32_t>> byNearestGroup;
            std::vector<std::int32_t> nearestOrder;
            for (const std::int32_t target : flag.targets)
            {
                const groups::INodePtr node = m_groups.findById(target);
                if (!node)
                {
                    m_reporting.info("EdrDataExportPreparer: Unable to find group {} assigned to a safe flag", target);
                    continue;
                }
                const groups::INodePtr nearest = groups::nearestGroupOrRoot(m_groups, node);
                // 0 when no group is found; such targets still form a scope.
                const std::int32_t nearestId = nearest ? nearest->getId() : 0;
                if (byNearestGroup.find(nearestId) == byNearestGroup.end())
                    nearestOrder.push_back(nearestId);
                byNearestGroup[nearestId].insert(target);
            }
            for (const std::int32_t nearestId : nearestOrder)
                entryFor(scopes, SafeFlagScope{nearestId, byNearestGroup[nearestId]}).push_back(flag.module);
        }
        if (scopes.empty())
        {
            m_reporting.info("EdrDataExportPreparer: No safe flags to convert");
            return true;
        }

        std::vector<da::RuleToConvertForExport> rules = exportData->getRulesToConvertForExport();
        const std::size_t before = rules.size();
        std::erase_if(rules, [&](const da::RuleToConvertForExport& rule) { return m_excludedRules.count(rule.guid); });
        if (rules.size() != before)
            m_reporting.info("EdrDataExportPreparer: {} rules excluded from conversion", before - rules.size());
        if (rules.empty())
        {
            m_reporting.info("EdrDataExportPreparer: No rules to convert");
            return true;
        }

        // Rules that yield the same key share one entry, so one exclusion lists all their
        // families.
        ConversionRules conversions;
        for (const da::RuleToConvertForExport& rule : rules)
        {
            // Built anew for each rule because the setting depends on the rule's GUID.
            rulez::SafeFlagToExclusionsConverter converter(m_rulesAllowedWithOr.count(rule.guid) != 0);
            rulez::RuleDocument document = rulez::loadRuleDocument(rule.text, true);
            const rulez::RuleConversionResult result = converter.convert(document);
            // A rule that cannot be converted is logged and passed over, so the others still get
            // their exclusions; an exception, by contrast, ends the whole preparation. An
            // unchanged rule adds nothing.
            if (result.status == rulez::RuleConversionStatus::Invalid)
                m_reporting.info(
                    "EdrDataExportPreparer: Unable to convert the rule with family ID {} to safe module exclusions.",
                    rule.familyId);
            else if (result.status == rulez::RuleConversionStatus::Converted)
                for (const rulez::SafeModuleExclusionKey& key : result.exclusionKeys)
                    entryFor(conversions, key).push_back(rule.familyId);
        }

        boost::uuids::random_generator newUuid;
        // Counts inserted exclusions only. A skipped one leaves the number unchanged, so the next
        // exclusion reuses it and the inserted names run 0, 1, 2 without gaps.
        int number = 0;
        // Each key meets each scope: 3 keys and 2 scopes give up to 6 exclusions.
        for (const auto& [key, families] : conversions)
        {
            for (const auto& [scope, modules] : scopes)
            {
                // For a process key without client component and number 0 this gives
                // Safe_Module_Exclusion_Process_Module_0.
                const std::string name = fmt::format("Safe_Module_Exclusion_{}_{}_{}", contextText(key),
                                                     key.clientComponent ? "ClientModule" : "Module", number);
                const std::string xml = rulez::buildModuleHashConditionsXml(utils::toWide(name), SafeModulesCategory,
                                                                            SafeModulesExplanation, key, modules);
                // No module of the scope has a hash: an exclusion without conditions would exclude everything.
                if (xml.empty())
                {
                    m_reporting.info("EdrDataExportPreparer: Skipping {}: no module of its scope has a hash", name);
                    continue;
                }
                da::Exclusion exclusion;
                exclusion.definition.name = name;
                exclusion.definition.comment = utils::toUtf8(SafeModulesExplanation);
                exclusion.definition.category = utils::toUtf8(SafeModulesCategory);
                exclusion.definition.isAdvanced = true;
                exclusion.definition.advancedDefinition = xml;
                exclusion.valueB = 1;
                // Random, so a new run gives new GUIDs although the names can repeat for the same
                // data.
                exclusion.guid = newUuid();
                exclusion.exclusionUuid = exclusion.guid;
                exclusion.ruleFamilyIds = families;
                const std::vector<std::int32_t> targets(scope.targets.begin(), scope.targets.end());
                exportData->insertAdditionalExclusionForEdrDataExport(exclusion, xml, scope.groupId, targets);
                ++number;
            }
        }
        m_reporting.info("Safe flags have been converted to exclusions. Generated exclusions: {}", number);
        return true;
    }
    catch (const std::exception& e)
    {
        // Exclusions inserted before the failure are not removed here; emptying the tables is left
        // to cleanUp.
        m_reporting.errorWithException(e, "EdrDataExportPreparer: Failed to prepare for data export");
    }
    return false;
}

void EdrDataExportPreparer::cleanUp(const da::DataAreaSupplier<da::ICloudExportData>& data)
{
    try
    {
        // The supplier is called inside the try, so a failure to get the data area is logged too.
        data()->cleanUpAdditionalTablesForEdrDataExport();
    }
    catch (const std::exception& e)
    {
        m_reporting.errorWithException(e, "EdrDataExportPreparer: Failed to clean up after data export");
    }
}

}  // namespace rules
