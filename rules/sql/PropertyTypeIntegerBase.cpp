#include "rules/sql/PropertyTypeIntegerBase.h"

#include <variant>

#include <fmt/format.h>

#include "rules/conditions/UnsupportedRuleSyntax.h"
#include "rules/sql/SQLPropertyAccessStatement.h"

namespace rules
{
namespace
{

template <typename T>
std::string integerSqlComparator(T value, EComparisonOperator op, const SQLPropertyAccessStatement& access)
{
    const auto* scalar = std::get_if<ScalarAccess>(&access.access);
    if (scalar == nullptr)
        throw UnsupportedRuleSyntax("PropertyTypeStringBase::toSqlComparator invalid argument!");
    switch (op)
    {
    case EComparisonOperator::Is:
        return fmt::format("{} = {}", scalar->column, value);
    case EComparisonOperator::Less:
        return fmt::format("{} < {}", scalar->column, value);
    case EComparisonOperator::Greater:
        return fmt::format("{} > {}", scalar->column, value);
    case EComparisonOperator::IsEmpty:
        // In memory an integer is empty when it is 0; a stored row may also have no value at all.
        return fmt::format("({0} IS NULL OR {0} = 0)", scalar->column);
    default:
        throw UnsupportedRuleSyntax("PropertyTypeIntegerBase: toSqlComparator not implemented!");
    }
}

}  // namespace

std::string PropertyTypeIntegerBase::toSqlComparator(std::int64_t value, EComparisonOperator op,
                                                     const SQLPropertyAccessStatement& access)
{
    return integerSqlComparator(value, op, access);
}

std::string PropertyTypeIntegerBase::toSqlComparator(std::uint64_t value, EComparisonOperator op,
                                                     const SQLPropertyAccessStatement& access)
{
    return integerSqlComparator(value, op, access);
}

}  // namespace rules
