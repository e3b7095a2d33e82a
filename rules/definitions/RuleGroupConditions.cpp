/*
 * Writes the outcome of a conversion back to the database. The status picks the text step: a
 * converted document is printed and stored as the new definition, an invalid one makes a rule's
 * old text a version marked not valid, and an unchanged one writes no text. The targets go in
 * last, whatever the status was. A failed text step throws, so no targets are inserted after it.
 */
#include "rules/definitions/RuleGroupConditions.h"

#include <sstream>
#include <stdexcept>
#include <vector>

#include <fmt/format.h>

#include "db/access/Exclusion.h"
#include "db/access/ICloudExportData.h"
#include "db/access/IConsoleRulesData.h"
#include "db/access/IHashBlockingData.h"
#include "db/access/IRulesEditingData.h"
#include "db/access/IStoredRulesData.h"
#include "db/access/Rule.h"

namespace rulez
{

std::string printConvertedDocument(const RuleDocument& document)
{
    // An empty document returns before the pointer to the XML tree is used below.
    if (document.empty())
        return {};
    std::ostringstream text;
    // pugixml writes a declaration of version 1.0 only when the document has none of its own.
    document.document->save(text, "    ", pugi::format_indent, pugi::encoding_utf8);
    return text.str();
}

void updateStoredDefinition(const StoredDefinitionAreas& data, IReporting& reporting, std::string_view text,
                            ah::DatabaseObjectType objectType, std::int32_t objectId)
{
    if (objectType == ah::DatabaseObjectType::Rule)
    {
        const std::optional<da::Rule> rule = data.rules.getRule(objectId);
        // A missing rule and a refused update end in the same error. The true argument stores the
        // version as valid, where the Invalid case below passes false.
        if (!rule || !data.ruleVersions.updateRule(*rule, text, true, nullptr))
            throw std::runtime_error(fmt::format("Rule {} could not be updated.", objectId));
        reporting.debug("Rule {} conditions related to groups have been updated.", objectId);
    }
    else if (objectType == ah::DatabaseObjectType::Exclusion)
    {
        // The exclusion keeps its rule families and targets: only its text changes.
        const auto stored = data.storedExclusions.getExclusion(objectId);
        if (!stored || !data.exclusions.updateExclusion(stored->exclusion, std::string(text), {}, false, nullptr))
            throw std::runtime_error(fmt::format("Exclusion {} could not be updated.", objectId));
        reporting.debug("Exclusion {} conditions related to groups have been updated.", objectId);
    }
}

void updateRuleGroupConditions(const StoredDefinitionAreas& data, IReporting& reporting,
                               ah::DatabaseObjectType objectType, std::int32_t objectId, std::int64_t targetsOwnerId,
                               std::string_view storedText, const RuleConversionResult& result,
                               const RuleDocument& document)
{
    switch (result.status)
    {
    case RuleConversionStatus::Converted:
        updateStoredDefinition(data, reporting, printConvertedDocument(document), objectType, objectId);
        break;
    case RuleConversionStatus::Invalid:
        // For an exclusion the Invalid status writes neither text nor mark; only the targets below
        // are inserted.
        if (objectType == ah::DatabaseObjectType::Rule)
        {
            // The old text stays; the new version is marked not valid, so that it is not loaded as it is.
            const std::optional<da::Rule> rule = data.rules.getRule(objectId);
            if (!rule || !data.ruleVersions.updateRule(*rule, storedText, false, nullptr))
                throw std::runtime_error(fmt::format("Rule {} could not be updated.", objectId));
            reporting.debug("Rule {} has been marked as invalid. Conditions related to groups have not been converted.",
                            objectId);
        }
        break;
    case RuleConversionStatus::Unchanged:
        break;
    }
    // The targets are filed under targetsOwnerId, while the text was updated under objectId, so
    // the two identifiers must not be swapped.
    data.targets.insertTargets(objectType, targetsOwnerId, result.targets);
}

}  // namespace rulez
