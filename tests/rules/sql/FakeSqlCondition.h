#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "rules/conditions/ICondition.h"
#include "rules/conditions/UnsupportedRuleSyntax.h"
#include "rules/sql/ISqlTranslationContext.h"

namespace sqltest
{

// A condition that translates to a fixed SQL text. "{p}" in the text becomes the alias of the process
// the translation scope is about, so one condition serves as a process, parent or ancestor condition.
// It never evaluates events: these tests are about how the rule statements combine translated parts.
class FakeSqlCondition : public rules::ICondition
{
public:
    explicit FakeSqlCondition(std::string condition, std::vector<std::string> joins = {})
        : m_condition(std::move(condition)), m_joins(std::move(joins))
    {
    }

    std::unique_ptr<rules::ICondition> clone(rules::IPropertiesProvider*) const override
    {
        return std::make_unique<FakeSqlCondition>(m_condition, m_joins);
    }
    rules::IPropertiesProvider* propertiesProvider() const override { return nullptr; }
    rules::ConditionResult evaluate(rules::IConditionEvaluationCtx&) override { return {}; }
    std::optional<std::u16string> currentValueText() const override { return std::nullopt; }
    std::u16string describe(const std::optional<std::u16string>&) const override { return u"fake"; }
    bool equals(const rules::ICondition& other) const override
    {
        const auto* fake = dynamic_cast<const FakeSqlCondition*>(&other);
        return fake != nullptr && fake->m_condition == m_condition;
    }
    std::size_t hash() const override { return std::hash<std::string>()(m_condition); }
    bool isPropertyComparison() const override { return true; }
    rules::RuleSqlStatements convertToSqlStatements(const rules::ConditionTable&, rules::EOperationType,
                                                    const rules::ISqlTranslationContext* context) const override
    {
        if (m_condition == "unsupported")
            throw rules::UnsupportedRuleSyntax("FakeSqlCondition::convertToSqlStatements unsupported property");
        const char* alias = "event_processes";
        if (context->conditionScope() == rules::SqlConditionScope_ParentProcess)
            alias = "parent_event_processes";
        rules::RuleSqlStatements statements;
        statements.joins = m_joins;
        statements.conditions.push_back(fmt::format(fmt::runtime(m_condition), fmt::arg("p", alias)));
        return statements;
    }
    void print(const rules::ConditionTable&, std::size_t, std::u16string&) const override {}

private:
    std::string m_condition;
    std::vector<std::string> m_joins;
};

}  // namespace sqltest
