/*
 * Builds a rule document by appending to one string buffer, with toRuleXml driving the order:
 * description, definition, then actions. The writer keeps no record of open elements, so whoever
 * calls openElement must call closeElement with the bare name, innermost first. Names, comments,
 * categories, actions and condition values pass through writeEscapedText, while element names,
 * fixed fragments and the advanced definition are appended raw. writeConditionGroup and
 * isEmptyConditionGroup walk the same table of value lists, so a row added there is both written
 * and counted as content.
 */
#include "rules/definitions/RuleXmlWriter.h"

#include <fmt/format.h>

#include "common/utils/TextConversion.h"
#include "rules/model/EOperationType.h"

namespace rulez
{

namespace rule_xml_writer_detail
{

// Ties one value list of a condition group, reached through a pointer to member, to the comparison
// its values are written with.
struct GroupList
{
    std::vector<std::string> da::ExclusionConditionGroup::*values;
    std::string_view component;
    std::string_view property;
    std::string_view condition;
};

// Row order is the order of the conditions in the output. The three texts go into attributes
// without escaping, so they must hold no XML special characters.
constexpr GroupList groupLists[] = {
    {&da::ExclusionConditionGroup::fileNames, "FileItem", "FileName", "is"},
    {&da::ExclusionConditionGroup::filePaths, "FileItem", "Path", "starts"},
    {&da::ExclusionConditionGroup::cmdLines, "ProcessInfo", "CommandLine", "contains"},
    {&da::ExclusionConditionGroup::signers, "Module", "SignerName", "is"},
    {&da::ExclusionConditionGroup::sha1Hashes, "Module", "Sha1", "is"},
    {&da::ExclusionConditionGroup::sha256Hashes, "Module", "Sha256", "is"},
    {&da::ExclusionConditionGroup::users, "ProcessInfo", "ProcessOwner", "is"},
};

// Indexed by the kind passed to writeConditionGroup; the order must match the groups array in
// toRuleXml.
constexpr std::string_view groupElements[] = {"process", "parentprocess", "ancestor"};

}  // namespace rule_xml_writer_detail

RuleXmlWriter::RuleXmlWriter()
{
    m_buffer.reserve(500);
    m_buffer += R"(<?xml version="1.0" encoding="utf-8"?>)";
}

void RuleXmlWriter::openElement(std::string_view text)
{
    m_buffer += '<';
    m_buffer += text;
    m_buffer += '>';
}

void RuleXmlWriter::closeElement(std::string_view name)
{
    m_buffer += "</";
    m_buffer += name;
    m_buffer += '>';
}

// Both kinds of quote are replaced so that the result fits element text and quoted attribute
// values alike. Going byte by byte is enough for UTF-8, since the bytes of a multi-byte character
// are all 0x80 or higher and never equal one of the five.
void RuleXmlWriter::writeEscapedText(std::string_view text)
{
    for (const char c : text)
    {
        switch (c)
        {
        case '"':
            m_buffer += "&quot;";
            break;
        case '&':
            m_buffer += "&amp;";
            break;
        case '\'':
            m_buffer += "&apos;";
            break;
        case '<':
            m_buffer += "&lt;";
            break;
        case '>':
            m_buffer += "&gt;";
            break;
        default:
            m_buffer += c;
        }
    }
}

void RuleXmlWriter::writeText(std::string_view text, bool escape)
{
    if (escape)
        writeEscapedText(text);
    else
        m_buffer += text;
}

void RuleXmlWriter::writeConditionValues(std::string_view component, std::string_view property,
                                         std::string_view condition, const std::vector<std::string>& values)
{
    if (values.empty())
        return;
    // Lists are joined by AND in writeConditionGroup, so several values of one list need their own
    // OR around them; without it two file names would both have to match. A single value is
    // written bare.
    const bool alternatives = values.size() > 1;
    if (alternatives)
        openElement(R"(operator type="OR")");
    for (const std::string& value : values)
    {
        // The list's own condition is dropped for an empty value: an empty path is written with
        // "isempty", not with "starts".
        if (value.empty())
        {
            m_buffer += fmt::format(R"(<condition component="{}" property="{}" condition="isempty" value=""/>)",
                                    component, property);
            continue;
        }
        // The format string ends inside the value attribute. The escaped value and the closing
        // quote must follow directly.
        m_buffer += fmt::format(R"(<condition component="{}" property="{}" condition="{}" value=")", component,
                                property, condition);
        writeEscapedText(value);
        m_buffer += R"("/>)";
    }
    if (alternatives)
        closeElement("operator");
}

// The kind must be 0, 1 or 2, as it is used as an index unchecked. The caller leaves out empty
// groups, which would otherwise give an element without conditions.
void RuleXmlWriter::writeConditionGroup(int kind, const da::ExclusionConditionGroup& group)
{
    using namespace rule_xml_writer_detail;
    const std::string_view element = groupElements[kind];
    openElement(element);
    // Counts the signature type and each non-empty list, not the single values. Three file names
    // alone are one part and need no AND; three file names and one user are two parts and get it.
    int parts = group.signType ? 1 : 0;
    for (const auto& list : groupLists)
        if (!(group.*list.values).empty())
            ++parts;
    if (parts > 1)
        openElement(R"(operator type="AND")");
    if (group.signType)
    {
        // The operator is a keyword the request reader has checked; escaped all the same, so that the
        // attribute can never be left.
        m_buffer += R"(<condition component="Module" property="SignatureType" condition=")";
        writeEscapedText(group.signTypeOperator);
        m_buffer += fmt::format(R"(" value="{}"/>)", *group.signType);
    }
    for (const auto& list : groupLists)
        writeConditionValues(list.component, list.property, list.condition, group.*list.values);
    if (parts > 1)
        closeElement("operator");
    closeElement(element);
}

bool isEmptyConditionGroup(const da::ExclusionConditionGroup& group) noexcept
{
    for (const auto& list : rule_xml_writer_detail::groupLists)
        if (!(group.*list.values).empty())
            return false;
    return !group.signType && group.signTypeOperator.empty();
}

std::string toRuleXml(const da::ExclusionDefinition& definition)
{
    RuleXmlWriter writer;
    writer.openElement("rule");
    writer.openElement("description");
    writer.openElement("name");
    writer.writeEscapedText(definition.name);
    writer.closeElement("name");
    // The explanation is left out when there is no comment, whereas name and category are written
    // even when empty.
    if (!definition.comment.empty())
    {
        writer.openElement("explanation");
        writer.writeEscapedText(definition.comment);
        writer.closeElement("explanation");
    }
    writer.openElement("category");
    writer.writeEscapedText(definition.category);
    writer.closeElement("category");
    writer.closeElement("description");

    // The advanced text brings its own "definition" element, so none is opened here, and it goes
    // in unescaped because escaping would turn its markup into plain text.
    if (definition.isAdvanced)
    {
        // The request reader has reduced the advanced text to one well-formed "definition" element.
        writer.writeText(definition.advancedDefinition, false);
    }
    else
    {
        const auto& simple = definition.simpleDefinition;
        writer.openElement("definition");
        // The position in this array is the kind number that selects the element name: 0 process,
        // 1 parent process, 2 ancestor.
        const da::ExclusionConditionGroup* groups[] = {&simple.process, &simple.parentProcess, &simple.ancestor};
        for (int kind = 0; kind < 3; ++kind)
            if (!isEmptyConditionGroup(*groups[kind]))
                writer.writeConditionGroup(kind, *groups[kind]);
        if (!simple.operations.empty())
        {
            writer.openElement("operations");
            // The engine refuses an operation without an expression. A ticked event type means every
            // event of that type, and an AND without operands is always true, so that is its expression.
            for (const std::uint8_t operation : simple.operations)
            {
                writer.writeText(R"(<operation type=")", false);
                writer.writeText(utils::toUtf8(rules::operationTypeName(rules::EOperationType(operation))), false);
                writer.writeText(R"("><operator type="AND"/></operation>)", false);
            }
            writer.closeElement("operations");
        }
        writer.closeElement("definition");
    }

    if (!definition.actions.empty())
    {
        writer.openElement("actions");
        for (const std::string& action : definition.actions)
        {
            writer.openElement("action");
            writer.writeEscapedText(action);
            writer.closeElement("action");
        }
        writer.closeElement("actions");
    }
    writer.closeElement("rule");
    // The writer's buffer ends with this function, so the text is returned as a copy.
    return writer.text();
}

}  // namespace rulez
