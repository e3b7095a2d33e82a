#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <pugixml.hpp>

#include "rules/conditions/ConditionResult.h"
#include "rules/conditions/ICondition.h"
#include "rules/conditions/UnsupportedRuleSyntax.h"
#include "rules/definitions/ErrorInfo.h"
#include "rules/definitions/XmlHelpers.h"
#include "rules/engine/IConditionEvaluationCtx.h"
#include "rules/language/ExpressionParser.h"
#include "rules/language/IExpressionParserSite.h"
#include "rules/providers/BuiltInPropertiesProviders.h"
#include "rules/providers/IPropertiesProvider.h"
#include "rules/providers/PropertiesProviderSet.h"
#include "tests/rules/providers/RuleCompileSite.h"

namespace processprovidertest
{

// The engine's side of rule compilation over the build's real provider set: components found by the
// set, conditions kept in one table, evaluated directly with a context the test prepares.
class ProcessProviderTestSite final : public rulestest::RuleCompileSite
{
public:
    ProcessProviderTestSite() : RuleCompileSite(Providers::BuiltIn) {}

    // Compiles the expression element for the platform (3 "Any") and the rule's action bits; the
    // error text, empty when it compiled.
    std::string compile(const std::string& text, rules::ConditionId& id, std::int32_t platform = 3,
                        std::uint32_t actionMask = 0)
    {
        return RuleCompileSite::compile(text, id, platform, actionMask);
    }

    // A condition of one component and property inside `scope` ("process", "parentprocess" or
    // "operation type='...'"), which must compile.
    rules::ConditionId condition(const std::string& scope, const std::string& component, const std::string& property,
                                 const std::string& op, const std::string& value, std::int32_t platform = 3)
    {
        const std::string element = scope.substr(0, scope.find(' '));
        const std::string text = "<" + scope + "><condition component='" + component + "' property='" + property +
                                 "' condition='" + op + "' value='" + value + "'/></" + element + ">";
        rules::ConditionId id = 0;
        EXPECT_EQ(compile(text, id, platform), "") << text;
        return id;
    }

    // What the evaluator does after each event: every provider forgets its bind.
    void nextEvent() { providers.resetAll(); }

    rules::ConditionValue evaluate(rules::ConditionId id, rules::IConditionEvaluationCtx& context)
    {
        return table.at(id)->evaluate(context).value;
    }

    // The refusal text of translating the condition to SQL, or "(accepted)".
    std::string sqlRefusal(rules::ConditionId id,
                           rules::EOperationType operation = rules::EOperationType::CreateProcess,
                           const rules::ISqlTranslationContext* context = nullptr)
    {
        try
        {
            (void)table.at(id)->convertToSqlStatements(table, operation, context);
        }
        catch (const rules::UnsupportedRuleSyntax& error)
        {
            return error.what();
        }
        return "(accepted)";
    }
};

}  // namespace processprovidertest
