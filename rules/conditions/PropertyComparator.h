/*
 * Implements the leaf conditions of a rule: each compares one property, fetched through a
 * provider, with a value fixed at construction. Evaluation binds the provider to the context,
 * reads the property through the getter for its type, and turns the comparison into a three-valued
 * result. The provider's bound flag is shared state: evaluate sets it and currentValueText reads
 * it, so the text is asked for after evaluation. The same stored value also feeds the SQL
 * translation, the printed forms and the equality test.
 */
#pragma once

#include <fmt/format.h>

#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include "rules/conditions/ComparatorText.h"
#include "rules/conditions/ComparisonRules.h"
#include "rules/conditions/ConditionBaseCRT.h"
#include "rules/conditions/EComparisonOperator.h"
#include "rules/conditions/EPropertyType.h"
#include "rules/conditions/PropertyType.h"
#include "rules/providers/IPropertiesProvider.h"
#include "rules/sql/IRulesPropertiesProvidersSQLTranslator.h"

namespace rules
{

// The value a comparator of type N and operator Op holds: one value, or the collection of In.
template <EPropertyType N, EComparisonOperator Op>
struct ComparatorValueOf
{
    using Type = typename PropertyType<N>::Value;
};

// Only this specialization names InCollection, so types that lack one, such as PT_Bool, still work
// with the other operators.
template <EPropertyType N>
struct ComparatorValueOf<N, EComparisonOperator::In>
{
    using Type = typename PropertyType<N>::InCollection;
};

// Compares one property of one rule component with the value written in a rule. One class per
// property type and operator (63 combinations, isSupportedComparison), so the typed getter and the
// test are chosen when the comparison is built, never per event.
template <EPropertyType N, EComparisonOperator Op>
class PropertyComparator final : public ConditionBaseCRT<PropertyComparator<N, Op>>
{
    // Stops an unsupported pair at compile time, with a readable message in place of errors from
    // deep inside the comparison templates.
    static_assert(isSupportedComparison(N, Op), "no comparator exists for this property type and operator");

public:
    using Value = typename ComparatorValueOf<N, Op>::Type;
    using View = PropertyTypeView<N>;

    // The provider is borrowed; `cacheable` is asked of it now.
    PropertyComparator(IPropertiesProvider* provider, unsigned propertyIndex, Value value)
        : m_provider(provider),
          m_propertyIndex(propertyIndex),
          m_value(std::move(value)),
          m_cacheable(provider->isPropertyCacheable(propertyIndex))
    {
    }

    unsigned propertyIndex() const noexcept { return m_propertyIndex; }
    const Value& value() const noexcept { return m_value; }
    bool cacheable() const noexcept { return m_cacheable; }
    // The property value the latest evaluation that bound the provider read.
    const std::optional<View>& lastValue() const noexcept { return m_lastValue; }

    // Copies the index and value but not the last value read; the constructor asks the new
    // provider afresh whether the property is cacheable.
    std::unique_ptr<ICondition> clone(IPropertiesProvider* provider) const override
    {
        return std::make_unique<PropertyComparator>(provider, m_propertyIndex, m_value);
    }

    IPropertiesProvider* propertiesProvider() const override { return m_provider; }

    ConditionResult evaluate(IConditionEvaluationCtx& context) override
    {
        const bool bound = m_provider->bind(context);
        // Recorded on the provider, not here, so comparators sharing a provider see the outcome of
        // whichever evaluated last.
        m_provider->bound = bound;
        // An unbound provider gives Unknown even for IsEmpty, and m_lastValue keeps what an
        // earlier evaluation read.
        if (!bound)
            return {ConditionValue::Unknown, m_cacheable};

        View view;
        // A property that cannot be read counts as empty: IsEmpty is True, while other operators
        // get Unknown, not False, so that a negation above does not turn a missing value into a
        // match.
        if (!typedBase().getProperty(m_propertyIndex, &view))
        {
            m_lastValue.reset();
            return {Op == EComparisonOperator::IsEmpty ? ConditionValue::True : ConditionValue::Unknown, m_cacheable};
        }
        m_lastValue = std::move(view);
        // The comparison reads the stored copy because the local view has just been moved from.
        const bool match = comparisonMatches<N, Op>(m_lastValue->value, m_value);
        return {match ? ConditionValue::True : ConditionValue::False, m_cacheable};
    }

    // Reads the property again from the provider instead of using m_lastValue. An empty optional
    // means unbound or unreadable, which describe renders as "!set".
    std::optional<std::u16string> currentValueText() const override
    {
        if (!m_provider->bound)
            return std::nullopt;
        View view;
        if (!typedBase().getProperty(m_propertyIndex, &view))
            return std::nullopt;
        return propertyViewText<N>(view.value);
    }

    // With component C, property P, current value a and rule value b, the text is C::P "a", the
    // operator word, then "b". Without a current value it is C::P !set.
    std::u16string describe(const std::optional<std::u16string>& currentValue) const override
    {
        const std::u16string_view component = m_provider->componentName();
        const std::u16string_view property = propertyNameView();
        std::u16string out;
        out.append(component).append(u"::").append(property);
        if (!currentValue)
        {
            out.append(u" !set");
            return out;
        }
        out.append(u" ");
        if constexpr (Op == EComparisonOperator::IsEmpty)
        {
            // IsEmpty has no rule value worth showing, so the operator word comes before the
            // current value and nothing follows it.
            out.append(comparisonOperatorWord(Op)).append(u" \"").append(*currentValue).append(u"\"");
        }
        else
        {
            out.append(u"\"").append(*currentValue).append(u"\" ").append(comparisonOperatorWord(Op));
            out.append(u" \"").append(valueText()).append(u"\"");
        }
        return out;
    }

    bool equals(const ICondition& other) const override
    {
        // Yields null when the other condition is of another class, which covers a different
        // property type or operator.
        const PropertyComparator* same = ConditionBaseCRT<PropertyComparator>::sameClass(other);
        // Providers are compared by address, so a clone made for another provider is not equal to
        // its source.
        if (same == nullptr || same->m_provider != m_provider || same->m_propertyIndex != m_propertyIndex)
            return false;
        // The value held by an IsEmpty test plays no part, so two such tests on one property are
        // equal whatever they hold.
        if constexpr (Op == EComparisonOperator::IsEmpty)
            return true;
        else if constexpr (Op == EComparisonOperator::In)
            return collectionsEqual<N>(m_value, same->m_value);
        else
            return valuesEqual<N>(m_value, same->m_value);
    }

    bool isPropertyComparison() const override { return true; }

    RuleSqlStatements convertToSqlStatements(const ConditionTable& table, EOperationType operation,
                                             const ISqlTranslationContext* context) const override
    {
        (void)table;
        RuleSqlStatements result;
        const std::unique_ptr<IRulesPropertiesProvidersSQLTranslator> translator =
            m_provider->createSqlTranslator(context);
        // Without a translator the result has neither joins nor conditions.
        if (!translator)
            return result;
        result.joins = translator->getPropertyTableJoinStatement(m_propertyIndex, operation);
        // The lambda captures this, so it may run only while the comparator lives. The
        // compile-time branch keeps toSqlInList from being required of types that do not declare
        // it.
        const SqlComparatorCallback comparator = [this](const SQLPropertyAccessStatement& access) {
            if constexpr (Op == EComparisonOperator::In)
                return PropertyType<N>::toSqlInList(m_value, access);
            else
                return PropertyType<N>::toSqlComparator(m_value, Op, access);
        };
        result.conditions.push_back(translator->getPropertyConditionStatement(m_propertyIndex, comparator, operation));
        return result;
    }

    void print(const ConditionTable& table, std::size_t level, std::u16string& out) const override
    {
        (void)table;
        out.append(2 * level + 2, u' ');
        out.append(m_provider->componentName()).append(u"::").append(propertyNameView());
        out.append(u" ").append(comparisonOperatorWord(Op)).append(u" \"").append(valueText()).append(u"\"\n");
    }

    // The condition value as condition texts write it: one value in its type's form, a collection
    // of In as "(a, b, ...)".
    std::u16string valueText() const
    {
        if constexpr (Op == EComparisonOperator::In)
        {
            // Elements 1 and 2 give "(1, 2)" and an empty collection gives "()". Types that keep
            // In values in a hash set have no fixed element order here.
            std::u16string out = u"(";
            bool first = true;
            for (const auto& element : m_value)
            {
                if (!first)
                    out.append(u", ");
                first = false;
                out.append(conditionValueText<N>(element));
            }
            out.append(u")");
            return out;
        }
        else
        {
            return conditionValueText<N>(m_value);
        }
    }

private:
    // Converting to the base for N selects the getProperty that fills this type's view.
    IPropertiesProviderBase<N>& typedBase() const { return *m_provider; }

    std::u16string_view propertyNameView() const
    {
        const char16_t* name = m_provider->propertyName(m_propertyIndex);
        // Building a view from a null pointer is undefined, so a property without a name becomes
        // an empty text.
        return name != nullptr ? std::u16string_view(name) : std::u16string_view();
    }

    // Not owned and dereferenced without a check: it must be non-null and outlive the comparator.
    IPropertiesProvider* m_provider;
    unsigned m_propertyIndex;
    Value m_value;
    // Fixed at construction and attached to each result, whatever its value.
    bool m_cacheable;
    // Empty until a first successful read, and again after a bound provider fails to supply the
    // property.
    std::optional<View> m_lastValue;
};

}  // namespace rules
