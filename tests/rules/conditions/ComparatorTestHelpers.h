#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "FakeConditionContext.h"
#include "FakePropertiesProvider.h"
#include "rules/conditions/PropertyComparator.h"

namespace vqtest
{

// A condition value of type N from rule text through the generic conversion; fails the test when
// the text is refused.
template <rules::EPropertyType N>
typename rules::PropertyType<N>::Value ruleValue(std::u16string_view text, std::uint32_t platform = 0)
{
    typename rules::PropertyType<N>::Value value = rules::emptyValue<N>();
    EXPECT_TRUE(rules::PropertyType<N>::parseValue(text, value, platform)) << "refused rule value";
    return value;
}

// Evaluates a comparator of type N and operator Op with the value over a provider that supplies the
// property value `view` (through a real bind and getProperty).
template <rules::EPropertyType N, rules::EComparisonOperator Op>
rules::ConditionValue compare(typename rules::ComparatorValueOf<N, Op>::Type value,
                              typename rules::PropertyTypeView<N>::Type view)
{
    FakePropertiesProvider provider(u"Component", {{u"Property", N}});
    provider.set<N>(0, std::move(view));
    rules::PropertyComparator<N, Op> comparator(&provider, 0, std::move(value));
    rules::ConditionTable table;
    FakeConditionContext context(table);
    return comparator.evaluate(context).value;
}

// True / False as the comparator's answer for a present property.
template <rules::EPropertyType N, rules::EComparisonOperator Op>
bool matches(typename rules::ComparatorValueOf<N, Op>::Type value, typename rules::PropertyTypeView<N>::Type view)
{
    const rules::ConditionValue result = compare<N, Op>(std::move(value), std::move(view));
    EXPECT_NE(result, rules::ConditionValue::Unknown);
    return result == rules::ConditionValue::True;
}

}  // namespace vqtest
