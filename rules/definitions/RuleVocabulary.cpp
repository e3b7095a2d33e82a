#include "rules/definitions/RuleVocabulary.h"

#include <array>
#include <bit>

#include "common/utils/TextConversion.h"
#include "rules/definitions/XmlHelpers.h"

namespace rulez
{

namespace
{

constexpr std::size_t elementCount = 36;

constexpr std::array<std::string_view, elementCount> elementNames{
    "definition",
    "process",
    "parentprocess",
    "ancestor",
    "operations",
    "operation",
    "operator",
    "condition",
    "name",
    "message",
    "rule",
    "severity",
    "guid",
    "explanation",
    "maliciouscauses",
    "benigncauses",
    "recommendedactions",
    "description",
    "category",
    "body",
    "actions",
    "action",
    "mitreattackid",
    "os",
    "maliciousProcess",
    "maliciousTarget",
    "isSilent",
    "sequence",
    "detection",
    "aggregateOn",
    "property",
    "threshold",
    "cardinality",
    "rule-refs",
    "rule-ref",
    "item",
};

constexpr std::array<std::string_view, 10> attributeNames{
    "operator", "type", "component", "property", "condition", "value", "distance", "unique", "name", "process",
};

}  // namespace

std::string_view elementName(ElementBit element) noexcept
{
    const auto number = static_cast<std::size_t>(std::countr_zero(element));
    return number < elementCount ? elementNames[number] : std::string_view();
}

ElementBit elementFromName(std::string_view name) noexcept
{
    for (std::size_t i = 0; i < elementCount; ++i)
        if (utils::equalsIgnoringAsciiCase(name, elementNames[i]))
            return ElementBit{1} << i;
    return element::unknownElement;
}

std::string_view attributeName(int number) noexcept
{
    return number >= 0 && static_cast<std::size_t>(number) < attributeNames.size()
               ? attributeNames[static_cast<std::size_t>(number)]
               : std::string_view();
}

const std::vector<int>& allowedAttributes(ElementBit bit)
{
    static const std::vector<int> none;
    static const std::vector<int> action{attribute::name, attribute::value};
    static const std::vector<int> maliciousTarget{attribute::name};
    static const std::vector<int> item{attribute::value};
    static const std::vector<int> condition{attribute::component, attribute::property, attribute::condition,
                                            attribute::value};
    static const std::vector<int> ancestor{attribute::distance, attribute::unique};
    static const std::vector<int> operations{attribute::logicalOperator};
    static const std::vector<int> typed{attribute::type};
    switch (bit)
    {
    case element::action:
        return action;
    case element::maliciousTarget:
        return maliciousTarget;
    case element::item:
        return item;
    case element::condition:
        return condition;
    case element::ancestor:
        return ancestor;
    case element::operations:
        return operations;
    case element::operation:
    case element::logicalOperator:
        return typed;
    default:
        return none;
    }
}

bool findChildElement(const pugi::xml_node& node, ElementBit element, pugi::xml_node& child)
{
    child = utils::xml::findChildIgnoreCase(node, utils::toWideReplacing(elementName(element)));
    return static_cast<bool>(child);
}

bool nextChildElement(const pugi::xml_node& parent, pugi::xml_node& cursor, ElementBit element)
{
    const std::u16string wanted = utils::toWideReplacing(elementName(element));
    pugi::xml_node candidate = cursor ? cursor.next_sibling() : parent.first_child();
    for (; candidate; candidate = candidate.next_sibling())
    {
        if (utils::xml::nameEqualsIgnoreCase(candidate.name(), wanted) && !wanted.empty())
        {
            cursor = candidate;
            return true;
        }
    }
    cursor = pugi::xml_node();
    return false;
}

std::int32_t parseMaliciousTargetKind(std::u16string_view text)
{
    static constexpr std::array<std::u16string_view, 4> kinds{u"current", u"parent", u"module", u"none"};
    const std::u16string value = utils::xml::trimmed(text);
    for (std::size_t i = 0; i < kinds.size(); ++i)
        if (utils::xml::equalsIgnoreCase(value, kinds[i]))
            return static_cast<std::int32_t>(i);
    return static_cast<std::int32_t>(kinds.size());
}

bool hasRuleAttribute(const pugi::xml_node& node, int attributeNumber)
{
    const std::string_view name = rulez::attributeName(attributeNumber);
    if (name.empty())
        return false;
    const pugi::xml_attribute attribute = node.attribute(std::string(name).c_str());
    return attribute && *attribute.value() != '\0';
}

std::int32_t parseOsPlatformName(std::u16string_view name)
{
    static constexpr std::array<std::u16string_view, 4> systems{u"Windows", u"OSX", u"Linux", u"Any"};
    for (std::size_t i = 0; i < systems.size(); ++i)
        if (utils::xml::equalsIgnoreCase(name, systems[i]))
            return static_cast<std::int32_t>(i);
    return -1;
}

}  // namespace rulez
