#include "rules/definitions/ExclusionSimpleDefinition.h"

#include <string>
#include <string_view>
#include <vector>

#include <pugixml.hpp>

#include "rules/definitions/XmlHelpers.h"
#include "rules/model/EOperationType.h"

namespace rulez
{

namespace exclusion_simple_definition_detail
{

struct SimpleField
{
    std::u16string_view component;
    std::u16string_view property;
    std::vector<std::string> da::ExclusionConditionGroup::*values;
};

constexpr SimpleField simpleFields[] = {
    {u"FileItem", u"FileName", &da::ExclusionConditionGroup::fileNames},
    {u"FileItem", u"Path", &da::ExclusionConditionGroup::filePaths},
    {u"ProcessInfo", u"CommandLine", &da::ExclusionConditionGroup::cmdLines},
    {u"Module", u"SignerName", &da::ExclusionConditionGroup::signers},
    {u"Module", u"Sha1", &da::ExclusionConditionGroup::sha1Hashes},
    {u"Module", u"Sha256", &da::ExclusionConditionGroup::sha256Hashes},
    {u"ProcessInfo", u"ProcessOwner", &da::ExclusionConditionGroup::users},
};

da::ExclusionConditionGroup toGroup(const ExclusionConditionGroup& scope)
{
    da::ExclusionConditionGroup group;
    for (const auto& [key, values] : scope.values)
        for (const auto& field : simpleFields)
            if (utils::xml::equalsIgnoreCase(key.first, field.component) &&
                utils::xml::equalsIgnoreCase(key.second, field.property))
            {
                auto& target = group.*field.values;
                target.insert(target.end(), values.begin(), values.end());
            }
    if (scope.hasSignatureType)
    {
        group.signType = scope.signatureType;
        group.signTypeOperator = scope.signatureComparison;
    }
    return group;
}

// The operations the definition's "operations" element names, in document order.
std::vector<std::uint8_t> readOperations(const pugi::xml_node& rule)
{
    std::vector<std::uint8_t> operations;
    const pugi::xml_node definition = utils::xml::findChildIgnoreCase(rule, u"definition");
    const pugi::xml_node list = utils::xml::findChildIgnoreCase(definition, u"operations");
    for (const pugi::xml_node operation : list.children())
    {
        if (operation.type() != pugi::node_element || !utils::xml::nameEqualsIgnoreCase(operation.name(), u"operation"))
            continue;
        const rules::EOperationType type = rules::operationTypeFromName(utils::xml::wideAttribute(operation, "type"));
        if (rules::isRuleOperation(type))
            operations.push_back(static_cast<std::uint8_t>(type));
    }
    return operations;
}

}  // namespace exclusion_simple_definition_detail

da::ExclusionSimpleDefinition toSimpleDefinition(const ExclusionDefinitionSummary& summary)
{
    using exclusion_simple_definition_detail::toGroup;
    da::ExclusionSimpleDefinition simple;
    simple.process = toGroup(summary.process);
    simple.parentProcess = toGroup(summary.parentProcess);
    simple.ancestor = toGroup(summary.ancestor);
    return simple;
}

bool parseExclusionDefinitions(std::string_view xml, da::Exclusion& exclusion)
{
    pugi::xml_document document;
    if (!document.load_buffer(xml.data(), xml.size(), pugi::parse_default))
        return false;
    pugi::xml_node rule = document.first_child();
    while (rule && rule.type() != pugi::node_element)
        rule = rule.next_sibling();
    ExclusionDefinitionSummary summary;
    utils::ErrorInfoList errors;
    try
    {
        if (!rule || !readExclusionDefinitionSummary(summary, rule, errors) || !errors.empty())
            return false;
    }
    catch (const std::exception&)
    {
        // A signature state the reader cannot place: the stored text has no simple form.
        return false;
    }
    const bool referToElfFile = exclusion.definition.simpleDefinition.referToElfFile;
    exclusion.definition.simpleDefinition = toSimpleDefinition(summary);
    exclusion.definition.simpleDefinition.operations = exclusion_simple_definition_detail::readOperations(rule);
    exclusion.definition.simpleDefinition.referToElfFile = referToElfFile;
    return true;
}

}  // namespace rulez
