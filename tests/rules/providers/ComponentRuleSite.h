/*
 * Lets component tests compile, evaluate and translate rule conditions, and print a provider's
 * value as text. ComponentRuleSite adds shortcuts to the compile site it derives from: condition()
 * yields an id in the site's table, and evaluate() and sql() take that id. conditionXml() writes a
 * condition element for such a rule text. propertyValueText() bypasses conditions and reads a
 * provider directly through the typed view that fits the property, so it shows what the provider
 * holds at that moment.
 */
#pragma once

#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <pugixml.hpp>

#include "common/utils/HexText.h"
#include "common/utils/TextConversion.h"
#include "rules/conditions/ConditionResult.h"
#include "rules/conditions/RuleSqlStatements.h"
#include "rules/definitions/ErrorInfo.h"
#include "rules/definitions/XmlHelpers.h"
#include "rules/language/ExpressionParser.h"
#include "rules/language/IExpressionParserSite.h"
#include "rules/providers/BuiltInPropertiesProviders.h"
#include "rules/providers/IPropertiesProvider.h"
#include "rules/providers/PropertiesProviderSet.h"
#include "tests/rules/providers/RuleCompileSite.h"

namespace componenttest
{

// Rule compilation over the built-in providers (and any the test adds), conditions kept in one
// table, as an engine keeps them.
class ComponentRuleSite final : public rulestest::RuleCompileSite
{
public:
    ComponentRuleSite() : RuleCompileSite(Providers::BuiltIn) {}

    // Compiles a condition that must compile.
    rules::ConditionId condition(const std::string& text)
    {
        rules::ConditionId id = 0;
        // Reports a failure without ending the test, so the returned id is meaningful only if this
        // check passed.
        EXPECT_EQ(compile(text, id), "") << text;
        return id;
    }

    // The condition's value for the context's event, evaluated as an evaluator does after a reset.
    rules::ConditionValue evaluate(rules::ConditionId id, rules::IConditionEvaluationCtx& context)
    {
        // Resetting first makes the providers read the given context rather than values left from
        // an earlier call. Nothing is reset afterwards, so a test can still look at what this
        // evaluation captured.
        providers.resetAll();
        return table.at(id)->evaluate(context).value;
    }

    rules::RuleSqlStatements sql(rules::ConditionId id, rules::EOperationType operation,
                                 const rules::ISqlTranslationContext& context)
    {
        // The context is taken by reference and passed on as a pointer, so this path does not hand
        // the condition a null context.
        return table.at(id)->convertToSqlStatements(table, operation, &context);
    }
};

// A condition element on one component and property.
inline std::string conditionXml(std::string_view component, std::string_view property, std::string_view op,
                                std::string_view value)
{
    // No escaping is done: a value with an apostrophe, an ampersand or an opening angle bracket
    // must be passed in already escaped.
    return "<condition component='" + std::string(component) + "' property='" + std::string(property) +
           "' condition='" + std::string(op) + "' value='" + std::string(value) + "'/>";
}

// The property's current value as text, or "-" when the provider has none: addresses in their usual
// notation, digests in lower-case hexadecimal, sets as "{a,b}".
inline std::string propertyValueText(rules::IPropertiesProvider& provider, unsigned index)
{
    using namespace rules;
    // N is deduced from the view, which keeps the view and the typed base in step. The cast itself
    // is not checked, so the switch below has to pick the view by the type the property reports.
    const auto get = [&]<EPropertyType N>(PropertyTypeView<N>& view) {
        return static_cast<IPropertiesProviderBase<N>&>(provider).getProperty(index, &view);
    };
    switch (provider.propertyType(index, 3))
    {
    case PT_String: {
        PropertyTypeView<PT_String> view;
        return get(view) ? utils::toUtf8(view.value) : "-";
    }
    case PT_Integer: {
        PropertyTypeView<PT_Integer> view;
        return get(view) ? std::to_string(view.value) : "-";
    }
    case PT_UnsignedInteger: {
        PropertyTypeView<PT_UnsignedInteger> view;
        return get(view) ? std::to_string(view.value) : "-";
    }
    case PT_Bool: {
        PropertyTypeView<PT_Bool> view;
        return get(view) ? (view.value ? "true" : "false") : "-";
    }
    case PT_Path: {
        PropertyTypeView<PT_Path> view;
        // The path's kind comes first as a number, so two paths with equal text but different
        // kinds print differently.
        return get(view) ? std::to_string(view.value.kind) + ":" + utils::toUtf8(view.value.path) : "-";
    }
    case PT_Hash: {
        PropertyTypeView<PT_Hash> view;
        if (!get(view))
            return "-";
        static constexpr char kDigits[] = "0123456789abcdef";
        std::string hex;
        for (const unsigned char byte : view.value)
        {
            // The high four bits go first and both digits are written, so the byte 0x0a becomes
            // "0a" and leading zeros are kept.
            hex += kDigits[byte >> 4];
            hex += kDigits[byte & 15];
        }
        return hex;
    }
    case PT_IpAddressV4: {
        PropertyTypeView<PT_IpAddressV4> view;
        if (!get(view))
            return "-";
        char text[INET_ADDRSTRLEN] = {};
        // inet_ntop reads the bytes as they lie in memory, in network order, so the bytes 10, 0,
        // 0, 1 print as 10.0.0.1. The buffer length includes the closing zero, and "?" stands for
        // a failed conversion.
        return inet_ntop(AF_INET, &view.value, text, sizeof text) != nullptr ? text : "?";
    }
    case PT_IpAddressV6: {
        PropertyTypeView<PT_IpAddressV6> view;
        if (!get(view))
            return "-";
        char text[INET6_ADDRSTRLEN] = {};
        // Here the value is a byte container, so its data() is passed rather than the address of
        // the object.
        return inet_ntop(AF_INET6, view.value.data(), text, sizeof text) != nullptr ? text : "?";
    }
    case PT_StringsSet: {
        PropertyTypeView<PT_StringsSet> view;
        if (!get(view))
            return "-";
        std::string out = "{";
        // At first only the brace is there, with size 1, so "a" goes in without a comma and "b"
        // after it gives "{a,b". An empty set prints as "{}", which differs from the "-" of a
        // missing value.
        for (const std::u16string& element : view.value)
            out += (out.size() > 1 ? "," : "") + utils::toUtf8(element);
        return out + "}";
    }
    default:
        // Types without a case, such as PT_Uuid and PT_DateTime, give this text whether or not the
        // provider has a value.
        return "(type not shown)";
    }
}

}  // namespace componenttest
