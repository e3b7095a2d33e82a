#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "rules/conditions/ICondition.h"
#include "rules/definitions/ErrorInfo.h"
#include "rules/language/ConditionBuildContext.h"

namespace rules
{

class IExpressionParserSite;
class IPropertiesProvider;

// Compiles one expression element of a rule definition (process, parentprocess, an ancestor or an
// operation) into conditions registered through the engine's site. The grammar: at most one
// sub-expression, a "condition" or an "operator" ("and", "or", "not") over sub-expressions; no
// sub-expression stands for TRUE. Operands are sorted by id, so operand order and repetition do
// not make new conditions. The first error is recorded with the element's position and the parse
// fails; nothing throws on bad input. Conditions registered before an error stay in the table.
class ExpressionParser
{
public:
    // True with the root condition's id in id; false after recording the error. targetPlatform is
    // the rule's "os" value; actionMask has bit n for action n of the rule action list.
    static bool parse(IExpressionParserSite& site, const pugi::xml_node& element, utils::ErrorInfo& error,
                      std::int32_t targetPlatform, std::uint32_t actionMask, ConditionId& id);

private:
    ExpressionParser(IExpressionParserSite& site, utils::ErrorInfo& error, std::int32_t targetPlatform,
                     std::uint32_t actionMask);

    bool parseChildren(const pugi::xml_node& element, std::vector<ConditionId>& ids);
    bool parseOperator(const pugi::xml_node& element, ConditionId& id);
    bool parseCondition(const pugi::xml_node& element, ConditionId& id);
    bool checkOperationType(const IPropertiesProvider& provider, const pugi::xml_node& condition);
    bool fail(const pugi::xml_node& node, utils::LocalizedString messages);

    IExpressionParserSite& m_site;
    utils::ErrorInfo& m_error;
    std::int32_t m_targetPlatform;
    std::uint32_t m_actionMask;
};

// The names of the operation types the provider's component may stand in, in its order, for
// error texts; "Unknown" for a code that is no rule operation.
std::vector<std::string> allowedOperationTypeNames(const IPropertiesProvider& provider);

}  // namespace rules

namespace rulez
{

// The first ancestor of the node that is not an "operator" element (names compared after
// lower-casing); false when there is none.
bool findNonOperatorAncestor(const pugi::xml_node& node, pugi::xml_node& ancestor);

}  // namespace rulez
