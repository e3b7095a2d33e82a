#pragma once

#include <pugixml.hpp>

#include "rules/definitions/ErrorInfo.h"
#include "rules/model/OperationConditionTable.h"
#include "rules/model/RuleMetadata.h"

namespace rules
{

class IExpressionParserSite;

// Compiles one "definition" element (or a "detection" of a sequence or threshold) into the rule's
// condition table: the process condition, the ancestor steps and the operations with their step bits.
// Conditions are registered through the site, so identical ones are shared by all rules. The first
// problem is recorded in error and the compilation stops; nothing throws on bad input.
class DefinitionCompiler
{
public:
    // Message numbers of the problems the compiler itself finds.
    static constexpr std::int32_t unsupportedRootElement = 133;
    static constexpr std::int32_t emptyDefinition = 222;
    static constexpr std::int32_t invalidLogicalOperator = 230;
    static constexpr std::int32_t missingExpression = 248;
    static constexpr std::int32_t tooManyOperations = 270;
    static constexpr std::int32_t unknownOperationType = 273;

    static bool compile(IExpressionParserSite& site, const RuleMetadata& metadata, const pugi::xml_node& definition,
                        OperationConditionTable& table, utils::ErrorInfo& error);
};

}  // namespace rules
