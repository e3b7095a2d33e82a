#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "rules/conditions/ConditionResult.h"
#include "rules/conditions/RuleSqlStatements.h"
#include "rules/model/EOperationType.h"

namespace rules
{

class ICondition;
class IConditionEvaluationCtx;
class IPropertiesProvider;
class ISqlTranslationContext;

// Position of a condition in a condition table. Logical conditions hold the ids of their operands,
// never pointers, so a table cloned position by position keeps every reference valid.
using ConditionId = std::uint32_t;
// Stands for "no condition" where a parse failed or a rule part has no expression.
inline constexpr ConditionId kNoConditionId = 0xFFFFFFFFu;

// Owns the conditions of a rule engine or of one evaluator. An operand always has a smaller id than
// every condition that refers to it.
using ConditionTable = std::vector<std::unique_ptr<ICondition>>;

// A node of a compiled rule definition: a logical node over other conditions or a comparison of
// one property with a value. Registered conditions never change; per-event state lives in the
// evaluation context and the providers.
class ICondition
{
public:
    virtual ~ICondition() = default;

    // A new condition of the same class. A comparison rebuilds itself over the given provider (the
    // evaluator's own copy); logical conditions ignore it and keep their operand ids.
    virtual std::unique_ptr<ICondition> clone(IPropertiesProvider* provider) const = 0;
    // The provider the condition reads; null for logical conditions.
    virtual IPropertiesProvider* propertiesProvider() const = 0;
    // The condition's outcome for the context's current event.
    virtual ConditionResult evaluate(IConditionEvaluationCtx& context) = 0;
    // The compared property's current value as text; nothing for logical conditions or when there
    // is nothing to read.
    virtual std::optional<std::u16string> currentValueText() const = 0;
    // One-line description given the current value text (or none).
    virtual std::u16string describe(const std::optional<std::u16string>& currentValue) const = 0;
    // Same class and same content; serves interning together with hash().
    virtual bool equals(const ICondition& other) const = 0;
    // Alike for all conditions of one class.
    virtual std::size_t hash() const = 0;
    virtual bool isPropertyComparison() const = 0;
    // The condition as SQL over stored events; throws UnsupportedRuleSyntax when it has no SQL form.
    // The operation and the context are handed unchanged to operands.
    virtual RuleSqlStatements convertToSqlStatements(const ConditionTable& table, EOperationType operation,
                                                     const ISqlTranslationContext* context) const = 0;
    // Appends the condition as indented lines (2 * level + 2 spaces) to the buffer.
    virtual void print(const ConditionTable& table, std::size_t level, std::u16string& out) const = 0;
};

}  // namespace rules
