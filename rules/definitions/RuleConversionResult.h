#pragma once

#include <cstdint>
#include <vector>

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
    RuleConversionStatus status = RuleConversionStatus::Unchanged;
    // The group ids the object applies to; empty unless a targets conversion filled it.
    std::vector<std::int32_t> targets;
};

// The result of a document that cannot be converted. The document is emptied as well, so that later
// converters of a chain see nothing and the caller has nothing left to store.
RuleConversionResult invalidConversion(RuleDocument& document);

}  // namespace rulez
