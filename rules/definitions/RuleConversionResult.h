#pragma once

#include <cstdint>
#include <unordered_set>
#include <utility>
#include <vector>

#include "rules/definitions/SafeModuleExclusionKey.h"

namespace rulez
{

struct RuleDocument;

enum class RuleConversionStatus : std::int32_t
{
    Converted = 0,  // the document was changed
    Unchanged = 1,  // nothing to convert
    Invalid = 2,    // the document cannot be converted
};

// What one converter, or a chain of them, made of a document.
struct RuleConversionResult
{
    RuleConversionResult() = default;
    RuleConversionResult(RuleConversionStatus conversionStatus, std::vector<std::int32_t> conversionTargets = {})
        : status(conversionStatus), targets(std::move(conversionTargets))
    {
    }

    RuleConversionStatus status = RuleConversionStatus::Unchanged;
    // The group ids the object applies to; empty unless a targets conversion filled it.
    std::vector<std::int32_t> targets;
    // The safe-module exclusions that would replace the document's safe-flag conditions; filled only by
    // the safe-flag conversion.
    std::unordered_set<SafeModuleExclusionKey, SafeModuleExclusionKeyHash> exclusionKeys;
};

// The result of a document that cannot be converted. The document is emptied as well, so that later
// converters of a chain see nothing and the caller has nothing left to store.
RuleConversionResult invalidConversion(RuleDocument& document);

}  // namespace rulez
