#pragma once

#include <memory>
#include <type_traits>
#include <utility>

#include "rules/conditions/ComparisonRules.h"
#include "rules/conditions/EComparisonOperator.h"
#include "rules/conditions/EPropertyType.h"
#include "rules/conditions/PropertyComparator.h"
#include "rules/language/IExpressionParserSite.h"

// From the property type and operator known at run time to the comparator class of that pair.
namespace rules::dispatch
{

template <EPropertyType N>
using TypeTag = std::integral_constant<EPropertyType, N>;
template <EComparisonOperator Op>
using OperatorTag = std::integral_constant<EComparisonOperator, Op>;

// Calls f with the tag of the type; the result of f for PT_String when the number is out of range
// never happens: callers pass types a provider answered, which are in the enumeration.
template <class F>
decltype(auto) withPropertyType(EPropertyType type, F&& f)
{
    switch (type)
    {
    case PT_CaseSensitiveString:
        return f(TypeTag<PT_CaseSensitiveString>{});
    case PT_DualString:
        return f(TypeTag<PT_DualString>{});
    case PT_Integer:
        return f(TypeTag<PT_Integer>{});
    case PT_UnsignedInteger:
        return f(TypeTag<PT_UnsignedInteger>{});
    case PT_Bool:
        return f(TypeTag<PT_Bool>{});
    case PT_Path:
        return f(TypeTag<PT_Path>{});
    case PT_Hash:
        return f(TypeTag<PT_Hash>{});
    case PT_IpAddressV4:
        return f(TypeTag<PT_IpAddressV4>{});
    case PT_IpAddressV6:
        return f(TypeTag<PT_IpAddressV6>{});
    case PT_DateTime:
        return f(TypeTag<PT_DateTime>{});
    case PT_StringsSet:
        return f(TypeTag<PT_StringsSet>{});
    case PT_IpV4AddressesSet:
        return f(TypeTag<PT_IpV4AddressesSet>{});
    case PT_IpV6AddressesSet:
        return f(TypeTag<PT_IpV6AddressesSet>{});
    case PT_DnsResponseTypeSet:
        return f(TypeTag<PT_DnsResponseTypeSet>{});
    case PT_Uuid:
        return f(TypeTag<PT_Uuid>{});
    case PT_String:
        break;
    }
    return f(TypeTag<PT_String>{});
}

template <class F>
decltype(auto) withComparisonOperator(EComparisonOperator op, F&& f)
{
    switch (op)
    {
    case EComparisonOperator::Starts:
        return f(OperatorTag<EComparisonOperator::Starts>{});
    case EComparisonOperator::Contains:
        return f(OperatorTag<EComparisonOperator::Contains>{});
    case EComparisonOperator::Less:
        return f(OperatorTag<EComparisonOperator::Less>{});
    case EComparisonOperator::Greater:
        return f(OperatorTag<EComparisonOperator::Greater>{});
    case EComparisonOperator::Ends:
        return f(OperatorTag<EComparisonOperator::Ends>{});
    case EComparisonOperator::IsEmpty:
        return f(OperatorTag<EComparisonOperator::IsEmpty>{});
    case EComparisonOperator::In:
        return f(OperatorTag<EComparisonOperator::In>{});
    case EComparisonOperator::Is:
        break;
    }
    return f(OperatorTag<EComparisonOperator::Is>{});
}

// Registers the comparator of the pair with the value moved in; no condition for a pair that has
// no comparator.
template <EPropertyType N, EComparisonOperator Op, class Value>
ConditionId registerComparator(IExpressionParserSite& site, IPropertiesProvider& provider, unsigned propertyIndex,
                               Value&& value)
{
    if constexpr (isSupportedComparison(N, Op))
        return site.addCondition(
            std::make_unique<PropertyComparator<N, Op>>(&provider, propertyIndex, std::forward<Value>(value)));
    else
        return kNoConditionId;
}

}  // namespace rules::dispatch
