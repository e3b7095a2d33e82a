/*
 * Upgrades stored rules and exclusions in one pass: the flags choose which rows are fetched and
 * which converters join a chain, then each definition goes through loading, the chain and the
 * write-back. A filter built per item decides which converters of the shared chain may touch that
 * definition. The item's kind steers the filter, the log text and the counters. A parsing error
 * costs one item, while an exception from the write-back leaves convert at once with the counters
 * as they stand.
 */
#include "rules/install/StoredRuleConverter.h"

#include <memory>
#include <stdexcept>
#include <vector>

#include <fmt/format.h>

#include "db/access/GroupRecords.h"
#include "db/access/ICloudExportData.h"
#include "db/access/IGroupsData.h"
#include "db/access/StoredRuleToConvert.h"
#include "rules/definitions/ChainedRuleConverter.h"
#include "rules/definitions/IsSetToIsNotEmptyConverter.h"
#include "rules/definitions/ParsingError.h"
#include "rules/definitions/RuleDocument.h"
#include "rules/definitions/RuleGroupConditions.h"
#include "rules/definitions/RuleToTargetsConverter.h"
#include "rules/install/IncidentToDetectionConverter.h"

namespace rulez
{

StoredRuleConverter::StoredRuleConverter(IReporting& reporting, StoredDefinitionAreas data, da::IGroupsData& groups)
    : m_reporting(reporting), m_data(data), m_groups(groups)
{
}

void StoredRuleConverter::convert(std::uint32_t flags, dbc::DatabaseUpdateResult& result)
{
    // Other bits are ignored; with none of these three set, nothing is fetched and result stays
    // untouched.
    if ((flags & (dbc::RuleConversion_RulesToTargets | dbc::RuleConversion_IncidentToDetection |
                  dbc::RuleConversion_IsSetToIsNotEmpty)) == 0)
        return;

    std::vector<da::StoredRuleToConvert> items = m_data.ruleVersions.getRulesToConvert();
    // Exclusions take no part in the incident conversion.
    if ((flags & (dbc::RuleConversion_RulesToTargets | dbc::RuleConversion_IsSetToIsNotEmpty)) != 0)
    {
        std::vector<da::StoredRuleToConvert> exclusions = m_data.ruleVersions.getExclusionsToConvert();
        items.insert(items.end(), std::make_move_iterator(exclusions.begin()),
                     std::make_move_iterator(exclusions.end()));
    }

    // The converters are added in a fixed order, targets, then incident, then isset, however the
    // flags were combined.
    ChainedRuleConverter chain;
    if ((flags & dbc::RuleConversion_RulesToTargets) != 0)
    {
        m_reporting.debug("Conversion of rules to targets has started");
        // Without the groups the run ends here, before any item has been loaded or written.
        const std::optional<da::Groups> groups = m_groups.getRootGroupId();
        if (!groups)
            throw std::runtime_error("The computer groups could not be loaded");
        chain.add(std::make_unique<RuleToTargetsConverter>(groups->groups, groups->rootGroupId));
    }
    if ((flags & dbc::RuleConversion_IncidentToDetection) != 0)
    {
        m_reporting.debug("Conversion of rules with the ReportIncident action has started");
        chain.add(std::make_unique<IncidentToDetectionConverter>(false));
    }
    if ((flags & dbc::RuleConversion_IsSetToIsNotEmpty) != 0)
    {
        m_reporting.debug("Conversion of rules with isset operator has started");
        chain.add(std::make_unique<IsSetToIsNotEmptyConverter>());
    }

    for (const da::StoredRuleToConvert& item : items)
    {
        const bool isRule = item.kind == ah::DatabaseObjectType::Rule;
        // The built-in content (no creator) is brought up to date by its installer: only the targets
        // conversion works on it.
        const auto filter = [&](dbc::RuleConversionFlags conversion) {
            if (conversion == dbc::RuleConversion_RulesToTargets)
                return true;
            // With all three flags set, exclusions share the chain with the rules, so the incident
            // converter has to be held off them here.
            if (!isRule && conversion == dbc::RuleConversion_IncidentToDetection)
                return false;
            // For example, a rule with a nil creator in a run for targets and isset gets the
            // targets conversion only.
            return !item.creatorUuid.is_nil();
        };
        // Both are fresh for each item, so nothing carries over from the previous definition, and
        // they outlive the try block because the write-back needs them.
        RuleDocument document;
        RuleConversionResult converted;
        try
        {
            document = loadRuleDocument(item.definition, item.load);
            converted = chain.convertFiltered(document, filter);
        }
        catch (const utils::xml::ParsingError& e)
        {
            m_reporting.error(
                "{}. {}", fmt::format("An error occurred while loading {} {}.", isRule ? "rule" : "exclusion", item.id),
                e.what());
            continue;
        }
        // Database failures here are not the item's fault: they end the run.
        updateRuleGroupConditions(m_data, m_reporting, item.kind, item.id, item.targetsOwnerId, item.definition,
                                  converted, document);
        // The write-back above runs for each item that was loaded, whatever its status; only the
        // counting is limited to converted ones. The counters are added to, not reset.
        if (converted.status != RuleConversionStatus::Converted)
            continue;
        if (!isRule)
            ++result.convertedExclusions;
        else if (item.flagged)
            ++result.convertedFlaggedRules;
        else
            ++result.convertedRules;
    }
}

}  // namespace rulez
