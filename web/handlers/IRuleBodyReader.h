#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace web
{

// What the alarm pages take from a rule's stored XML body.
struct RuleBodyTexts
{
    // False when the body is not well-formed XML: then only errorOffset and errorDescription say anything,
    // and maliciousProcess is "current".
    bool wellFormed = false;
    std::ptrdiff_t errorOffset = 0;
    std::string errorDescription;
    // The rule's description texts, trimmed; empty when missing.
    std::string explanation;
    std::string maliciousCauses;
    std::string benignCauses;
    std::string recommendedActions;
    // The MITRE ATT&CK technique ids the description names, sorted.
    std::vector<std::string> mitreIds;
    // The process the rule marks as malicious, in lower case: "process", "parentprocess", ... or "current".
    std::u16string maliciousProcess = u"current";
};

// Reads rule bodies for the console's alarm pages. The rule language belongs to a library above the web
// handlers, so the application hands in the reader.
class IRuleBodyReader
{
public:
    virtual ~IRuleBodyReader() = default;
    virtual RuleBodyTexts read(std::string_view body) const = 0;
};

}  // namespace web
