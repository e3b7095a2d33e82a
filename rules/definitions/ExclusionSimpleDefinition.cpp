#include "rules/definitions/ExclusionSimpleDefinition.h"

#include <string>
#include <string_view>
#include <vector>

#include "rules/definitions/XmlHelpers.h"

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

}  // namespace rulez
