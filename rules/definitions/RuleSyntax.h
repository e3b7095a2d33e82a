#pragma once

#include <string>
#include <unordered_map>
#include <vector>

namespace rules
{
class IEngine;
}

namespace rules::xmlEditorUtils
{

// The variants of the description: 0 offers the ReportIncident action, 1 (incident rules switched off)
// does not.
enum class RulesSyntaxVersion
{
    WithIncidentRules = 0,
    WithoutIncidentRules = 1,
};

// What the editor may offer inside one element.
struct TagSyntax
{
    std::vector<std::u16string> children;
    // Attribute name -> the values offered for it (possibly none).
    std::unordered_map<std::u16string, std::vector<std::u16string>> attrs;
};

// The rule language as the console's rule editor completes and checks it.
struct RuleSyntax
{
    std::unordered_map<std::u16string, TagSyntax> tags;
    // Component name -> property name -> value type name.
    std::unordered_map<std::u16string, std::unordered_map<std::u16string, std::u16string>> properties;
    // Value type name -> the condition keywords the type accepts.
    std::unordered_map<std::u16string, std::vector<std::u16string>> types;
    std::vector<std::u16string> indentTags;
};

// The value type name the editor uses for a property type number ("object" for numbers it has none for).
std::u16string ruleSyntaxTypeName(unsigned propertyType);

// The description from the rule language's tables and the engine's properties providers.
RuleSyntax createRuleSyntax(const rules::IEngine& engine, RulesSyntaxVersion version);

}  // namespace rules::xmlEditorUtils
