/*
 * Compiles an expression element into registered conditions, bottom up. parse builds a parser for
 * one call and runs parseChildren, which hands each child to parseCondition or parseOperator;
 * parseOperator runs parseChildren again, so XML nesting becomes recursion. An operator's
 * condition is built from the ids of its operands, so the operands reach the site before the
 * operator does. The steps share m_error: a step that fails leaves its error there and returns
 * false, and its callers pass that false up without adding to it.
 */
#include "rules/language/ExpressionParser.h"

#include <algorithm>
#include <bit>
#include <memory>
#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "common/localization/LocalizedStringContent.h"
#include "common/utils/TextConversion.h"
#include "rules/conditions/LogicalAnd.h"
#include "rules/conditions/LogicalNot.h"
#include "rules/conditions/LogicalOr.h"
#include "rules/conditions/True.h"
#include "rules/definitions/RuleAttributes.h"
#include "rules/definitions/XmlHelpers.h"
#include "rules/language/ConditionFactory.h"
#include "rules/language/IExpressionParserSite.h"
#include "rules/model/EOperationType.h"
#include "rules/model/RuleActions.h"
#include "rules/providers/IPropertiesProvider.h"

namespace rules
{
namespace
{
namespace expressionParser
{

// Message ids. The order of the arguments is part of each message: 216 gets the component and then
// the property, 257 the property and then the action name, 234 the type as written, the component
// and the quoted list of valid types. 269 takes none.
constexpr std::int32_t kNoSuchPropertyMessage = 216;
constexpr std::int32_t kOutsideOperationMessage = 217;
constexpr std::int32_t kInvalidLogicalOperatorMessage = 230;
constexpr std::int32_t kInvalidOperationTypeMessage = 234;
constexpr std::int32_t kNotSingleOperandMessage = 251;
constexpr std::int32_t kConflictingActionMessage = 257;
constexpr std::int32_t kTooManyConditionsMessage = 269;
constexpr std::int32_t kNotRecognizedMessage = 276;
constexpr std::int32_t kUnknownComponentMessage = 277;

// Rule texts fold case with towlower per UTF-16 unit before comparing exactly.
std::u16string lowered(std::u16string text)
{
    utils::toLowerInPlace(text);
    return text;
}

std::u16string loweredName(const pugi::xml_node& node)
{
    return lowered(utils::xml::wideName(node));
}

}  // namespace expressionParser
}  // namespace

bool ExpressionParser::parse(IExpressionParserSite& site, const pugi::xml_node& element, utils::ErrorInfo& error,
                             std::int32_t targetPlatform, std::uint32_t actionMask, ConditionId& id)
{
    ExpressionParser parser(site, error, targetPlatform, actionMask);
    std::vector<ConditionId> ids;
    if (!parser.parseChildren(element, ids))
        return false;
    // parseChildren collects siblings for operators as well, so the limit of one sub-expression at
    // the top level is enforced here, after all of them have been compiled and registered.
    if (ids.size() > 1)
        return parser.fail(
            element, rulez::makeLocalizedMessageListWithoutArguments(expressionParser::kTooManyConditionsMessage));
    // The list holds exactly one id here, since parseChildren adds TRUE for an element without
    // sub-expressions. The caller's id is written on success alone.
    id = ids.front();
    return true;
}

ExpressionParser::ExpressionParser(IExpressionParserSite& site, utils::ErrorInfo& error, std::int32_t targetPlatform,
                                   std::uint32_t actionMask)
    : m_site(site), m_error(error), m_targetPlatform(targetPlatform), m_actionMask(actionMask)
{
}

// Returns false in every case, so a caller can record the error and leave with one return
// statement. The node given supplies the position of the error.
bool ExpressionParser::fail(const pugi::xml_node& node, utils::LocalizedString messages)
{
    m_error = rulez::makeErrorInfo(node, std::move(messages), 0);
    return false;
}

bool ExpressionParser::parseChildren(const pugi::xml_node& element, std::vector<ConditionId>& ids)
{
    for (pugi::xml_node child = element.first_child(); child; child = child.next_sibling())
    {
        if (child.type() == pugi::node_comment)
            continue;
        const std::u16string name = expressionParser::loweredName(child);
        ConditionId id = kNoConditionId;
        bool parsed = false;
        // The type test comes first because a text node inside the element is a child too. It has
        // an empty name and ends in the error below, which is placed on the parent element and
        // carries the child's name as written.
        if (child.type() == pugi::node_element && name == u"condition")
            parsed = parseCondition(child, id);
        else if (child.type() == pugi::node_element && name == u"operator")
            parsed = parseOperator(child, id);
        else
            return fail(element, utils::makeLocalizedMessageList(expressionParser::kNotRecognizedMessage,
                                                                 std::string(child.name())));
        if (!parsed)
            return false;
        ids.push_back(id);
    }
    // An empty operator gets this operand as well: a "not" without children has one operand, TRUE,
    // and passes the operand count check in parseOperator.
    if (ids.empty())
        ids.push_back(m_site.addCondition(std::make_unique<True>()));
    // Sorting makes "a and b" and "b and a" hand over the same id list, for example 7, 3 and 3, 7
    // both become 3, 7, which lets addCondition find the condition already registered.
    std::sort(ids.begin(), ids.end());
    return true;
}

bool ExpressionParser::parseOperator(const pugi::xml_node& element, ConditionId& id)
{
    std::vector<ConditionId> operands;
    // Operands are compiled before the type is read, so an error inside an operand is reported
    // ahead of a missing or unknown type, and the operands are already registered when the type
    // turns out to be wrong.
    if (!parseChildren(element, operands))
        return false;
    std::u16string type;
    if (!rulez::readRequiredAttribute(type, element, "type", m_error))
        return false;
    type = expressionParser::lowered(std::move(type));

    std::unique_ptr<ICondition> condition;
    if (type == u"or")
    {
        condition = std::make_unique<LogicalOr>(std::move(operands));
    }
    else if (type == u"and")
    {
        condition = std::make_unique<LogicalAnd>(std::move(operands));
    }
    else if (type == u"not")
    {
        // "and" and "or" take any number of operands, one included; a negation is built from a
        // single id, so two children under "not" are an error and not an implied "and".
        if (operands.size() != 1)
            return fail(element, utils::makeLocalizedMessageList(expressionParser::kNotSingleOperandMessage,
                                                                 utils::toUtf8(type)));
        condition = std::make_unique<LogicalNot>(operands.front());
    }
    else
    {
        return fail(element, utils::makeLocalizedMessageList(expressionParser::kInvalidLogicalOperatorMessage,
                                                             utils::toUtf8(type)));
    }
    id = m_site.addCondition(std::move(condition));
    return true;
}

// The checks run from the general to the specific: component, property, actions, operation,
// keyword. Each needs the result of those before it or reports the more basic mistake first, and
// the condition is built once all have passed.
bool ExpressionParser::parseCondition(const pugi::xml_node& element, ConditionId& id)
{
    std::u16string component;
    std::u16string property;
    if (!rulez::readRequiredAttribute(component, element, "component", m_error) ||
        !rulez::readRequiredAttribute(property, element, "property", m_error))
        return false;

    IPropertiesProvider* provider = m_site.findPropertiesProvider(component);
    if (provider == nullptr)
        return fail(element, utils::makeLocalizedMessageList(expressionParser::kUnknownComponentMessage,
                                                             utils::toUtf8(component)));

    unsigned propertyIndex = 0;
    if (!provider->findProperty(property, propertyIndex))
        return fail(element, rulez::makeLocalizedMessageList(expressionParser::kNoSuchPropertyMessage,
                                                             utils::toUtf8(component), utils::toUtf8(property)));

    // Both masks use bit n for action n, so the intersection holds the rule's actions that this
    // property cannot go with.
    if (const std::uint32_t conflicts = provider->conflictingActions(propertyIndex) & m_actionMask; conflicts != 0)
    {
        // The lowest common bit names the action in the message: a property mask of 10100 and a
        // rule mask of 00110 share 00100, which gives index 2. The zero test above matters, as
        // countr_zero of 0 would give 32. A bit beyond the name list yields an empty name.
        const auto action = static_cast<std::size_t>(std::countr_zero(conflicts));
        const auto& names = ruleActionNames();
        const std::string actionName = action < names.size() ? std::string(names[action]) : std::string();
        return fail(element, rulez::makeLocalizedMessageList(expressionParser::kConflictingActionMessage,
                                                             utils::toUtf8(property), actionName));
    }

    if (!checkOperationType(*provider, element))
        return false;

    std::u16string keyword;
    if (!rulez::readRequiredAttribute(keyword, element, "condition", m_error))
        return false;
    keyword = expressionParser::lowered(std::move(keyword));

    // The type is asked for per platform, so the same property may accept other keywords under
    // another "os" value.
    const EPropertyType type = provider->propertyType(propertyIndex, static_cast<std::uint32_t>(m_targetPlatform));
    const ConditionBuildContext context{m_site, m_error, static_cast<std::uint32_t>(m_targetPlatform)};
    id = createTypedCondition(context, type, *provider, propertyIndex, property, keyword, element);
    // The factory has no separate success flag: kNoConditionId means failure, and it receives
    // m_error through the context to report the reason.
    return id != kNoConditionId;
}

bool ExpressionParser::checkOperationType(const IPropertiesProvider& provider, const pugi::xml_node& condition)
{
    const std::span<const EOperationType> allowed = provider.allowedOperationTypes();
    // An empty list means the component is not tied to operations, so its conditions may stand
    // under a process level too.
    if (allowed.empty())
        return true;

    pugi::xml_node operation;
    // Operators in between are skipped: for a condition inside "and" inside "not" inside an
    // operation, the ancestor found is the operation. Under a process level the ancestor is that
    // level, and the condition is refused.
    if (!rulez::findNonOperatorAncestor(condition, operation) ||
        expressionParser::loweredName(operation) != u"operation")
        return fail(condition, utils::makeLocalizedMessageList(expressionParser::kOutsideOperationMessage,
                                                               utils::toUtf8(provider.componentName())));

    std::u16string typeName;
    if (!rulez::readRequiredAttribute(typeName, operation, "type", m_error))
        return false;
    const EOperationType type = operationTypeFromName(typeName);
    if (std::find(allowed.begin(), allowed.end(), type) != allowed.end())
        return true;

    // The separator closes one quote and opens the next, while the format string supplies the
    // outer pair, so names A and B become 'A', 'B'.
    const std::string validTypes = fmt::format("'{}'", fmt::join(allowedOperationTypeNames(provider), "', '"));
    utils::LocalizedString message;
    utils::addLocalizedMessageWith(message, expressionParser::kInvalidOperationTypeMessage, utils::toUtf8(typeName),
                                   utils::toUtf8(provider.componentName()), validTypes);
    return fail(condition, std::move(message));
}

std::vector<std::string> allowedOperationTypeNames(const IPropertiesProvider& provider)
{
    return operationTypeNames(provider.allowedOperationTypes());
}

}  // namespace rules

namespace rulez
{

bool findNonOperatorAncestor(const pugi::xml_node& node, pugi::xml_node& ancestor)
{
    pugi::xml_node parent = node.parent();
    // The walk starts at the parent, so the node itself is not considered, and it ends at the
    // document node, which is not an element. On false, ancestor keeps its previous value.
    while (parent && parent.type() == pugi::node_element)
    {
        std::u16string name = utils::xml::wideName(parent);
        utils::toLowerInPlace(name);
        if (name != u"operator")
        {
            ancestor = parent;
            return true;
        }
        parent = parent.parent();
    }
    return false;
}

}  // namespace rulez
