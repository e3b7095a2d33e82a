#include "rules/definitions/RuleSyntax.h"

#include <cstdint>
#include <utility>

#include "common/utils/TextConversion.h"
#include "common/vocabulary/rules/RuleActionNames.h"
#include "common/vocabulary/rules/RuleSyntaxVocabulary.h"
#include "rules/conditions/EPropertyType.h"
#include "rules/definitions/RuleVocabulary.h"
#include "rules/engine/IEngine.h"
#include "rules/model/EOperationType.h"
#include "rules/providers/IPropertiesProvider.h"
#include "rules/providers/PropertyEditorListing.h"

namespace rules::xmlEditorUtils
{

namespace
{

constexpr std::uint32_t kAnyPlatform = 3;
constexpr std::size_t kElementCount = 36;
constexpr std::size_t kReportIncidentAction = 18;
// Their kill actions are the server's own answer to a high risk score: no rule names them.
constexpr std::size_t kHighRiskKillActions[] = {28, 29};

// The elements each element may contain. "body" is the old name of "definition" and "isSilent" is
// written by the server only: the editor offers neither.
constexpr std::pair<rulez::ElementBit, rulez::ElementBit> kChildren[] = {
    {rulez::element::definition, rulez::element::process | rulez::element::parentProcess | rulez::element::ancestor |
                                     rulez::element::operations | rulez::element::message},
    {rulez::element::process, rulez::element::logicalOperator | rulez::element::condition},
    {rulez::element::parentProcess, rulez::element::logicalOperator | rulez::element::condition},
    {rulez::element::ancestor, rulez::element::logicalOperator | rulez::element::condition},
    {rulez::element::operations, rulez::element::operation | rulez::element::condition},
    {rulez::element::operation, rulez::element::logicalOperator | rulez::element::condition},
    {rulez::element::logicalOperator, rulez::element::logicalOperator | rulez::element::condition},
    {rulez::element::condition, rulez::element::item},
    {rulez::element::rule, rulez::element::definition | rulez::element::description | rulez::element::body |
                               rulez::element::actions | rulez::element::action | rulez::element::maliciousTarget |
                               rulez::element::isSilent},
    {rulez::element::description, rulez::element::name | rulez::element::severity | rulez::element::guid |
                                      rulez::element::explanation | rulez::element::maliciousCauses |
                                      rulez::element::benignCauses | rulez::element::recommendedActions |
                                      rulez::element::category | rulez::element::mitreAttackId},
    {rulez::element::actions, rulez::element::action},
};

rulez::ElementBit childrenOf(rulez::ElementBit element)
{
    for (const auto& [parent, children] : kChildren)
        if (parent == element)
            return children;
    return 0;
}

std::u16string wide(std::string_view text)
{
    return utils::toWide(text);
}

std::vector<std::u16string> logicalOperators()
{
    return {u"and", u"or", u"not"};
}

std::vector<std::u16string> operationTypeNames()
{
    std::vector<std::u16string> names;
    for (unsigned type = 0; type < static_cast<unsigned>(rules::EOperationType::OperationCount); ++type)
        names.emplace_back(rules::operationTypeName(static_cast<rules::EOperationType>(type)));
    return names;
}

std::vector<std::u16string> actionNames(RulesSyntaxVersion version)
{
    std::vector<std::u16string> names;
    for (std::size_t action = 0; action < rules::ruleActionCount; ++action)
    {
        if (action == kHighRiskKillActions[0] || action == kHighRiskKillActions[1])
            continue;
        if (action == kReportIncidentAction && version != RulesSyntaxVersion::WithIncidentRules)
            continue;
        names.push_back(wide(rules::ruleActionNames()[action]));
    }
    return names;
}

}  // namespace

std::u16string ruleSyntaxTypeName(unsigned propertyType)
{
    // A type the editor has no kind for is offered as an object, which takes no keyword.
    const std::string_view kind =
        propertyType < kPropertyTypeCount ? propertyEditorKind(static_cast<EPropertyType>(propertyType)) : "";
    return utils::toWide(kind.empty() ? std::string_view("object") : kind);
}

RuleSyntax createRuleSyntax(const rules::IEngine& engine, RulesSyntaxVersion version)
{
    RuleSyntax syntax;
    syntax.types.insert(ruleSyntaxOperators().begin(), ruleSyntaxOperators().end());
    syntax.indentTags = ruleSyntaxIndentTags();

    std::vector<std::u16string> components;
    engine.forEachPropertiesProvider([&](const rules::IPropertiesProvider& provider) {
        std::unordered_map<std::u16string, std::u16string> properties;
        for (unsigned index = 0; index < provider.propertyCount(); ++index)
        {
            const char16_t* name = provider.propertyName(index);
            if (!name)
                continue;
            properties.try_emplace(std::u16string(name),
                                   ruleSyntaxTypeName(provider.propertyType(index, kAnyPlatform)));
        }
        std::u16string component(provider.componentName());
        if (syntax.properties.try_emplace(component, std::move(properties)).second)
            components.push_back(std::move(component));
    });

    for (std::size_t number = 0; number < kElementCount; ++number)
    {
        const rulez::ElementBit element = rulez::ElementBit{1} << number;
        if (element == rulez::element::body || element == rulez::element::isSilent)
            continue;
        TagSyntax tag;
        const rulez::ElementBit children = childrenOf(element) & ~(rulez::element::body | rulez::element::isSilent);
        for (std::size_t child = 0; child < kElementCount; ++child)
            if ((children & (rulez::ElementBit{1} << child)) != 0)
                tag.children.push_back(wide(rulez::elementName(rulez::ElementBit{1} << child)));
        for (const int attribute : rulez::elementAttributes(element))
        {
            switch (attribute)
            {
            case rulez::attribute::logicalOperator:
                tag.attrs[u"operator"] = logicalOperators();
                break;
            case rulez::attribute::type:
                tag.attrs[u"type"] =
                    element == rulez::element::logicalOperator ? logicalOperators() : operationTypeNames();
                break;
            case rulez::attribute::component:
                tag.attrs[u"component"] = components;
                break;
            case rulez::attribute::value:
            case rulez::attribute::distance:
            case rulez::attribute::unique:
                tag.attrs[wide(rulez::attributeName(attribute))] = {};
                break;
            case rulez::attribute::name:
                tag.attrs[u"name"] = element == rulez::element::maliciousTarget
                                         ? std::vector<std::u16string>{u"current", u"parent", u"module", u"none"}
                                         : actionNames(version);
                break;
            default:
                // Properties follow from the component, conditions from the property's type.
                break;
            }
        }
        syntax.tags.emplace(wide(rulez::elementName(element)), std::move(tag));
    }
    return syntax;
}

}  // namespace rules::xmlEditorUtils
