#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <pugixml.hpp>

#include "rules/conditions/ICondition.h"
#include "rules/definitions/ErrorInfo.h"
#include "rules/definitions/XmlHelpers.h"
#include "rules/language/ExpressionParser.h"
#include "rules/language/IExpressionParserSite.h"
#include "rules/providers/BuiltInPropertiesProviders.h"
#include "rules/providers/IPropertiesProvider.h"
#include "rules/providers/PropertiesProviderSet.h"

namespace rulestest
{

// The engine's side of rule compilation for the provider tests: components found by name in the provider
// set, conditions kept in one table, as an engine keeps them.
class RuleCompileSite : public rules::IExpressionParserSite
{
public:
    enum class Providers
    {
        None,     // the test adds its own
        BuiltIn,  // the build's built-in providers, every one of them accepted
    };

    explicit RuleCompileSite(Providers start)
    {
        if (start != Providers::BuiltIn)
            return;
        std::vector<std::u16string> rejected;
        providers = rules::PropertiesProviderSet::fromFactories(rules::builtInPropertiesProviderFactories(), rejected);
        EXPECT_TRUE(rejected.empty());
    }

    rules::IPropertiesProvider* findPropertiesProvider(std::u16string_view componentName) override
    {
        return providers.find(componentName);
    }
    rules::ConditionId addCondition(std::unique_ptr<rules::ICondition> condition) override
    {
        table.push_back(std::move(condition));
        return static_cast<rules::ConditionId>(table.size() - 1);
    }

    // Compiles the expression element for the platform (0; 3 is "Any") and the rule's action bits; the error
    // text, empty when it compiled.
    std::string compile(const std::string& text, rules::ConditionId& id, std::int32_t platform = 0,
                        std::uint32_t actionMask = 0)
    {
        pugi::xml_document document;
        EXPECT_TRUE(document.load_buffer(text.data(), text.size())) << text;
        const auto source = utils::xml::rememberSourceText(document, text);
        utils::ErrorInfo error;
        if (rules::ExpressionParser::parse(*this, document.first_child(), error, platform, actionMask, id))
            return {};
        return error.messages.render();
    }

    rules::PropertiesProviderSet providers;
    rules::ConditionTable table;
};

}  // namespace rulestest
