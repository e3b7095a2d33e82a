#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/reporting/IReporting.h"
#include "common/vocabulary/audit/ActionHistoryVocabulary.h"
#include "rules/definitions/RuleConversionResult.h"
#include "rules/definitions/RuleDocument.h"

namespace da
{
class ICloudExportData;
class IConsoleRulesData;
class IHashBlockingData;
class IRulesEditingData;
class IStoredRulesData;
}  // namespace da

namespace rulez
{

// The data-access areas a stored rule or exclusion is read and written back through, views of one object
// (the same connection).
struct StoredDefinitionAreas
{
    // Reads a rule's current version.
    da::IConsoleRulesData& rules;
    // The stored rules and exclusions to convert, and a rule's new version.
    da::ICloudExportData& ruleVersions;
    // Reads an exclusion.
    da::IStoredRulesData& storedExclusions;
    // Rewrites an exclusion.
    da::IRulesEditingData& exclusions;
    // The targets of a rule or an exclusion.
    da::IHashBlockingData& targets;
};

// Writes the outcome of one conversion of a stored rule or exclusion back to the database: the converted
// text, the mark that a rule could not be converted, and the targets the result carries (whatever its
// status). Nothing is written to the audit history. Throws std::runtime_error when a database step
// fails; the steps done before stay done.
void updateRuleGroupConditions(const StoredDefinitionAreas& data, IReporting& reporting,
                               ah::DatabaseObjectType objectType, std::int32_t objectId, std::int64_t targetsOwnerId,
                               std::string_view storedText, const RuleConversionResult& result,
                               const RuleDocument& document);

// Stores a new definition text for a rule (as a new valid version) or an exclusion; other kinds are left.
// Throws std::runtime_error when the object cannot be read or written.
void updateStoredDefinition(const StoredDefinitionAreas& data, IReporting& reporting, std::string_view text,
                            ah::DatabaseObjectType objectType, std::int32_t objectId);

// The text a converted document is stored as: one element a line, four blanks a level, after the
// document's own declaration or, without one, a declaration of version 1.0. Empty for an empty document.
std::string printConvertedDocument(const RuleDocument& document);

}  // namespace rulez
