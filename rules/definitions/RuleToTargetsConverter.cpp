#include "rules/definitions/RuleToTargetsConverter.h"

#include <map>
#include <set>
#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "common/utils/TextConversion.h"
#include "rules/definitions/ParsingError.h"
#include "rules/definitions/RuleConversionQueries.h"
#include "rules/definitions/RuleDocument.h"

namespace rulez
{

namespace
{

constexpr std::int32_t kMessageText = 298;

std::u16string lowered(std::string_view text)
{
    std::u16string wide = utils::toWideReplacing(text);
    utils::toLowerInPlace(wide);
    return wide;
}

// Stored names may carry NUL units at their end; equality and suffix tests look past them.
std::u16string_view withoutTrailingNuls(const std::u16string& name)
{
    std::u16string_view view(name);
    while (!view.empty() && view.back() == u'\0')
        view.remove_suffix(1);
    return view;
}

bool isName(const std::u16string& value, const std::u16string& name)
{
    return withoutTrailingNuls(name) == value;
}
bool containsName(const std::u16string& value, const std::u16string& name)
{
    return name.find(value) != std::u16string::npos;
}
bool startsName(const std::u16string& value, const std::u16string& name)
{
    return std::u16string_view(name).starts_with(value);
}
bool endsName(const std::u16string& value, const std::u16string& name)
{
    return withoutTrailingNuls(name).ends_with(value);
}

struct KeywordLess
{
    bool operator()(const std::string& a, const std::string& b) const { return lowered(a) < lowered(b); }
};

using ComparatorTable = std::map<std::string, RuleToTargetsConverter::Comparator, KeywordLess>;

const ComparatorTable& comparators()
{
    using Test = bool (*)(const std::u16string&, const std::u16string&);
    const auto negated = [](Test test) -> RuleToTargetsConverter::Comparator {
        return [test](const std::u16string& value, const std::u16string& name) { return !test(value, name); };
    };
    static const ComparatorTable table{
        {"is", isName},
        {"contains", containsName},
        {"starts", startsName},
        {"ends", endsName},
        {"isnot", negated(isName)},
        {"notcontains", negated(containsName)},
        {"notstarts", negated(startsName)},
        {"notends", negated(endsName)},
    };
    return table;
}

[[noreturn]] void refuse(const std::string& text)
{
    throw utils::xml::ParsingError(kMessageText, text);
}

// The selection is exactly the element content of one parent, in order, comments aside.
bool isWholeElementContent(const pugi::xpath_node_set& selection)
{
    if (selection.empty())
        return false;
    const pugi::xml_node parent = selection.first().node().parent();
    std::size_t index = 0;
    for (pugi::xml_node child = parent.first_child(); child; child = child.next_sibling())
    {
        if (child.type() == pugi::node_comment)
            continue;
        if (index >= selection.size() || selection[index].node() != child)
            return false;
        ++index;
    }
    return index == selection.size();
}

bool hasElementChild(const pugi::xml_node& node)
{
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling())
        if (child.type() == pugi::node_element)
            return true;
    return false;
}

}  // namespace

RuleToTargetsConverter::RuleToTargetsConverter(const std::vector<da::GroupInfoAndParentId>& groups,
                                               std::int32_t rootGroupId,
                                               std::optional<std::vector<std::int32_t>> defaultTargets)
    : m_rootGroupId(rootGroupId), m_defaultTargets(std::move(defaultTargets))
{
    for (const da::GroupInfoAndParentId& group : groups)
        if (group.id != rootGroupId)
            m_candidates.push_back(Candidate{group.id, lowered(group.name), group.isComputer});
}

const RuleToTargetsConverter::Comparator* RuleToTargetsConverter::findComparator(const std::string& keyword)
{
    const auto found = comparators().find(keyword);
    return found == comparators().end() ? nullptr : &found->second;
}

std::size_t RuleToTargetsConverter::countConvertibleConditions(const pugi::xml_node& process)
{
    const RuleConversionQueries& queries = conversionQueries();
    if (!queries.singleChild.evaluate_boolean(process))
        return 0;
    pugi::xml_node context = process;
    if (const pugi::xpath_node conjunction = queries.andOperatorChild.evaluate_node_set(process).first())
    {
        if (!queries.directHalcyraConditions.evaluate_node_set(conjunction.node()).empty())
            return 1;
        context = conjunction.node();
    }
    else if (!queries.directHalcyraConditions.evaluate_node_set(process).empty())
        return 1;
    pugi::xpath_node_set selection = queries.halcyraConditionsOfOrChildren.evaluate_node_set(context);
    selection.sort();
    return isWholeElementContent(selection) ? selection.size() : 0;
}

RuleToTargetsConverter::Condition RuleToTargetsConverter::parseCondition(const pugi::xml_node& element)
{
    Condition condition;
    condition.element = element;
    const std::string property = element.attribute("property").value();
    if (utils::equalsIgnoringAsciiCase(property, "ComputerName"))
        condition.computerName = true;
    else if (!utils::equalsIgnoringAsciiCase(property, "ComputerGroup") &&
             !utils::equalsIgnoringAsciiCase(property, "ComputerGroupHierarchy"))
        refuse(fmt::format("unrecognised property '{}' in tag <condition>", property));
    const std::string keyword = element.attribute("condition").value();
    const Comparator* comparator = findComparator(keyword);
    if (!comparator)
        refuse(fmt::format("unrecognised condition '{}' in tag <condition>", keyword));
    // "Not in a group" cannot be told from the group list alone: such a rule cannot convert.
    if (condition.computerName || lowered(keyword).find(u"not") == std::u16string::npos)
        condition.comparator = *comparator;
    condition.value = lowered(element.attribute("value").value());
    if (condition.value.empty())
        refuse("tag <condition> contains empty value");
    return condition;
}

std::vector<std::int32_t> RuleToTargetsConverter::computeTargets(const std::vector<Condition>& conditions) const
{
    for (const Condition& condition : conditions)
        if (!condition.comparator)
            return {};
    std::set<std::int32_t> targets;
    for (const Candidate& candidate : m_candidates)
        for (const Condition& condition : conditions)
        {
            if (condition.computerName != candidate.isComputer)
                continue;
            if (condition.comparator(condition.value, candidate.name))
            {
                targets.insert(candidate.id);
                break;
            }
        }
    return {targets.begin(), targets.end()};
}

RuleConversionResult RuleToTargetsConverter::convert(RuleDocument& document)
{
    RuleConversionResult result;
    const RuleConversionQueries& queries = conversionQueries();
    const pugi::xml_node definition = document.empty() ? pugi::xml_node() : findConvertedDefinition(document.node);
    if (definition)
    {
        for (const char* section : {"parentprocess", "ancestor", "operations"})
            if (const pugi::xml_node part = definition.child(section);
                part && queries.anyHalcyraConditionBelow.evaluate_boolean(part))
                return invalidConversion(document);
        const pugi::xml_node process = definition.child("process");
        pugi::xpath_node_set found;
        if (process)
            found = queries.anyHalcyraConditionBelow.evaluate_node_set(process);
        if (!found.empty())
        {
            if (countConvertibleConditions(process) != found.size())
                return invalidConversion(document);
            found.sort();
            std::vector<Condition> conditions;
            for (const pugi::xpath_node& node : found)
                conditions.push_back(parseCondition(node.node()));
            result.targets = computeTargets(conditions);
            if (result.targets.empty())
                return invalidConversion(document);
            for (const Condition& condition : conditions)
            {
                pugi::xml_node parent = condition.element.parent();
                parent.remove_child(condition.element);
                if (std::string_view(parent.name()) == "operator" && !hasElementChild(parent))
                    parent.parent().remove_child(parent);
            }
            result.status = RuleConversionStatus::Converted;
        }
    }
    if (result.targets.empty())
        result.targets = m_defaultTargets ? *m_defaultTargets : std::vector<std::int32_t>{m_rootGroupId};
    return result;
}

}  // namespace rulez
