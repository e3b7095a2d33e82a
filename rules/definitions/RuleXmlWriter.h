#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "db/access/Exclusion.h"

namespace rulez
{

// Writes a compact rule document (no white space between elements) in UTF-8 into one buffer: the
// form in which exclusions and event-filtering rules built from the console's simple editor are stored.
class RuleXmlWriter
{
public:
    // Starts with the declaration <?xml version="1.0" encoding="utf-8"?>.
    RuleXmlWriter();

    // "<" text ">": an element name, possibly followed by attributes the server itself wrote.
    void openElement(std::string_view text);
    void closeElement(std::string_view name);
    // The text with the five XML special characters written as entities.
    void writeEscapedText(std::string_view text);
    void writeText(std::string_view text, bool escape);
    // One condition per value (an "isempty" one for an empty value), joined by an OR operator when
    // there are two or more; nothing for no value.
    void writeConditionValues(std::string_view component, std::string_view property, std::string_view condition,
                              const std::vector<std::string>& values);
    // The "process" (0), "parentprocess" (1) or "ancestor" (2) element of one condition group; its
    // parts joined by an AND operator when there are two or more.
    void writeConditionGroup(int kind, const da::ExclusionConditionGroup& group);

    const std::string& text() const noexcept { return m_buffer; }

private:
    std::string m_buffer;
};

// Whether a condition group compares nothing.
bool isEmptyConditionGroup(const da::ExclusionConditionGroup& group) noexcept;

// The whole rule document of an exclusion or event-filtering definition: its description, its
// definition (the advanced text as it stands, or the simple groups and operations) and its actions.
std::string toRuleXml(const da::ExclusionDefinition& definition);

}  // namespace rulez
