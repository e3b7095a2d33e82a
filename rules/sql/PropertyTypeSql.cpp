// The SQL comparisons of the property types (their toSqlComparator and toSqlInList).
#include <cstdint>
#include <variant>

#include <fmt/format.h>

#include "common/utils/TextConversion.h"
#include "db/statements/ISqlStatementsHandler.h"
#include "rules/conditions/AddressText.h"
#include "rules/conditions/PropertyType.h"
#include "rules/conditions/UnsupportedRuleSyntax.h"
#include "rules/sql/ISqlTranslationContext.h"
#include "rules/sql/PathConditionBuilder.h"
#include "rules/sql/PropertyTypeIntegerBase.h"
#include "rules/sql/PropertyTypeStringBase.h"
#include "rules/sql/SQLPropertyAccessStatement.h"
#include "rules/sql/SqlInList.h"

namespace rules
{
namespace
{

[[noreturn]] void refusePropertyTypeSql(const char* typeName)
{
    throw UnsupportedRuleSyntax(fmt::format("PropertyType<{}>: toSqlComparator not implemented!", typeName));
}

[[noreturn]] void refusePropertyTypeAccess(const char* typeName)
{
    throw UnsupportedRuleSyntax(fmt::format("PropertyType<{}>::toSqlComparator invalid argument!", typeName));
}

}  // namespace

// Text.

std::string PropertyType<PT_String>::toSqlComparator(const Value& value, EComparisonOperator op,
                                                     const SQLPropertyAccessStatement& access)
{
    return PropertyTypeStringBase::toSqlComparator(value, op, access, false);
}

std::string PropertyType<PT_String>::toSqlInList(const InCollection& values, const SQLPropertyAccessStatement& access)
{
    return sqlInList<PropertyType<PT_String>>(values, access);
}

std::string PropertyType<PT_CaseSensitiveString>::toSqlComparator(const Value& value, EComparisonOperator op,
                                                                  const SQLPropertyAccessStatement& access)
{
    return PropertyTypeStringBase::toSqlComparator(value, op, access, true);
}

std::string PropertyType<PT_CaseSensitiveString>::toSqlInList(const InCollection& values,
                                                              const SQLPropertyAccessStatement& access)
{
    return sqlInList<PropertyType<PT_CaseSensitiveString>>(values, access);
}

std::string PropertyType<PT_DualString>::toSqlComparator(const Value& value, EComparisonOperator op,
                                                         const SQLPropertyAccessStatement& access)
{
    if (std::holds_alternative<CaseSensitiveTextAccess>(access.access))
        return PropertyTypeStringBase::toSqlComparator(value.effective(), op, access, true);
    if (std::holds_alternative<CaseInsensitiveTextAccess>(access.access))
        return PropertyTypeStringBase::toSqlComparator(value.lowered, op, access, false);
    refusePropertyTypeAccess("PT_DualString");
}

std::string PropertyType<PT_DualString>::toSqlInList(const InCollection& values,
                                                     const SQLPropertyAccessStatement& access)
{
    return sqlInList<PropertyType<PT_DualString>>(values, access);
}

// Integers.

std::string PropertyType<PT_Integer>::toSqlComparator(const Value& value, EComparisonOperator op,
                                                      const SQLPropertyAccessStatement& access)
{
    return PropertyTypeIntegerBase::toSqlComparator(value, op, access);
}

std::string PropertyType<PT_Integer>::toSqlInList(const InCollection& values, const SQLPropertyAccessStatement& access)
{
    return sqlInList<PropertyType<PT_Integer>>(values, access);
}

std::string PropertyType<PT_UnsignedInteger>::toSqlComparator(const Value& value, EComparisonOperator op,
                                                              const SQLPropertyAccessStatement& access)
{
    return PropertyTypeIntegerBase::toSqlComparator(value, op, access);
}

std::string PropertyType<PT_UnsignedInteger>::toSqlInList(const InCollection& values,
                                                          const SQLPropertyAccessStatement& access)
{
    return sqlInList<PropertyType<PT_UnsignedInteger>>(values, access);
}

// Flags.

std::string PropertyType<PT_Bool>::toSqlComparator(const Value& value, EComparisonOperator op,
                                                   const SQLPropertyAccessStatement& access)
{
    const int flag = value ? 1 : 0;
    const bool accepted = std::holds_alternative<ScalarAccess>(access.access) ||
                          std::holds_alternative<PredicateAccess>(access.access) ||
                          std::holds_alternative<AlwaysTrueAccess>(access.access) ||
                          std::holds_alternative<AlwaysFalseAccess>(access.access);
    if (!accepted || op != EComparisonOperator::Is)
        refusePropertyTypeAccess("PT_Bool");
    if (const auto* scalar = std::get_if<ScalarAccess>(&access.access))
        return fmt::format("{} = {}", scalar->column, flag);
    if (const auto* predicate = std::get_if<PredicateAccess>(&access.access))
        return value ? predicate->expression : fmt::format("NOT ({})", predicate->expression);
    if (std::holds_alternative<AlwaysTrueAccess>(access.access))
        return fmt::format("1 = {}", flag);
    return fmt::format("0 = {}", flag);
}

// Paths.

std::string PropertyType<PT_Path>::toSqlComparator(const Value& value, EComparisonOperator op,
                                                   const SQLPropertyAccessStatement& access)
{
    const auto* path = std::get_if<PathAccess>(&access.access);
    if (path == nullptr)
        refusePropertyTypeAccess("PT_Path");
    if (op != EComparisonOperator::Is && op != EComparisonOperator::Starts && op != EComparisonOperator::Contains &&
        op != EComparisonOperator::Ends)
        refusePropertyTypeSql("PT_Path");
    return PathConditionBuilder(value, *path, translationContextOf(access)).build(op);
}

std::string PropertyType<PT_Path>::toSqlInList(const InCollection& values, const SQLPropertyAccessStatement& access)
{
    return sqlInList<PropertyType<PT_Path>>(values, access);
}

// Hashes.

std::string PropertyType<PT_Hash>::toSqlComparator(const Value& value, EComparisonOperator op,
                                                   const SQLPropertyAccessStatement& access)
{
    const auto* binary = std::get_if<BinaryAccess>(&access.access);
    if (binary == nullptr)
        refusePropertyTypeAccess("PT_Hash");
    if (op != EComparisonOperator::Is)
        refusePropertyTypeSql("PT_Hash");
    std::string digits;
    digits.reserve(value.size() * 2);
    for (const char byte : value)
        fmt::format_to(std::back_inserter(digits), "{:02X}", static_cast<unsigned char>(byte));
    return fmt::format("{} = 0x{}", binary->column, digits);
}

std::string PropertyType<PT_Hash>::toSqlInList(const InCollection& values, const SQLPropertyAccessStatement& access)
{
    return sqlInList<PropertyType<PT_Hash>>(values, access);
}

// Addresses.

std::string PropertyType<PT_IpAddressV4>::toSqlComparator(const Value& value, EComparisonOperator op,
                                                          const SQLPropertyAccessStatement& access)
{
    const auto* ip = std::get_if<IpV4Access>(&access.access);
    if (ip == nullptr)
        refusePropertyTypeAccess("PT_IpAddressV4");
    if (op != EComparisonOperator::Is)
        refusePropertyTypeSql("PT_IpAddressV4");
    const std::string pattern = translationContextOf(access).expandMacros(
        "#FUNCTION.CALL{IS_IPV4}({0}) = 1 AND #FUNCTION.CALL{INET_ATON}({0}) & {1:#x} = "
        "#FUNCTION.CALL{INET_ATON}('{2}') & {1:#x}");
    const unsigned prefixLength = value.prefixLength > 32 ? 32 : value.prefixLength;
    const std::uint32_t mask = prefixLength == 0 ? 0u : 0xFFFFFFFFu << (32 - prefixLength);
    return fmt::format(fmt::runtime(pattern), ip->column, mask, utils::toUtf8(networkText(value, false, true)));
}

std::string PropertyType<PT_IpAddressV4>::toSqlInList(const InCollection& values,
                                                      const SQLPropertyAccessStatement& access)
{
    return sqlInList<PropertyType<PT_IpAddressV4>>(values, access);
}

std::string PropertyType<PT_IpAddressV6>::toSqlComparator(const Value& value, EComparisonOperator op,
                                                          const SQLPropertyAccessStatement& access)
{
    const auto* ip = std::get_if<IpV6Access>(&access.access);
    if (ip == nullptr)
        refusePropertyTypeAccess("PT_IpAddressV6");
    const ISqlTranslationContext& context = translationContextOf(access);
    if (context.statementsHandler().getDbmsType() == dbc::EDbmsType_MicrosoftSQL)
        throw UnsupportedRuleSyntax("PropertyType<PT_IpAddressV6>: toSqlComparator not implemented for MicrosoftSQL!");
    if (op != EComparisonOperator::Is)
        refusePropertyTypeSql("PT_IpAddressV6");
    const unsigned length = ipV6PrefixLength(value.mask);
    const std::uint64_t ones = ~std::uint64_t{0};
    const std::uint64_t high = length == 0 ? 0 : length >= 64 ? ones : ones << (64 - length);
    const std::uint64_t low = length <= 64 ? 0 : length >= 128 ? ones : ones << (128 - length);
    const std::string mask = fmt::format("0x{:016x}{:016x}", high, low);
    const std::string pattern = context.expandMacros("#FUNCTION.CALL{fnCompareIPv6}({0}, '{1}', {2}) = 1");
    return fmt::format(fmt::runtime(pattern), ip->column, utils::toUtf8(networkText(value, false, true)), mask);
}

std::string PropertyType<PT_IpAddressV6>::toSqlInList(const InCollection& values,
                                                      const SQLPropertyAccessStatement& access)
{
    return sqlInList<PropertyType<PT_IpAddressV6>>(values, access);
}

// Types without an SQL form: every comparison refuses the rule; only an empty in-list gives a text.

std::string PropertyType<PT_DateTime>::toSqlComparator(const Value&, EComparisonOperator,
                                                       const SQLPropertyAccessStatement&)
{
    refusePropertyTypeSql("PT_DateTime");
}

std::string PropertyType<PT_DateTime>::toSqlInList(const InCollection& values, const SQLPropertyAccessStatement& access)
{
    return sqlInList<PropertyType<PT_DateTime>>(values, access);
}

std::string PropertyType<PT_StringsSet>::toSqlComparator(const Value&, EComparisonOperator,
                                                         const SQLPropertyAccessStatement&)
{
    refusePropertyTypeSql("PT_StringsSet");
}

std::string PropertyType<PT_IpV4AddressesSet>::toSqlComparator(const Value&, EComparisonOperator,
                                                               const SQLPropertyAccessStatement&)
{
    refusePropertyTypeSql("PT_IpV4AddressesSet");
}

std::string PropertyType<PT_IpV6AddressesSet>::toSqlComparator(const Value&, EComparisonOperator,
                                                               const SQLPropertyAccessStatement&)
{
    refusePropertyTypeSql("PT_IpV6AddressesSet");
}

std::string PropertyType<PT_DnsResponseTypeSet>::toSqlComparator(const Value&, EComparisonOperator,
                                                                 const SQLPropertyAccessStatement&)
{
    refusePropertyTypeSql("PT_DnsResponseTypeSet");
}

std::string PropertyType<PT_Uuid>::toSqlComparator(const Value&, EComparisonOperator, const SQLPropertyAccessStatement&)
{
    refusePropertyTypeSql("PT_Uuid");
}

std::string PropertyType<PT_Uuid>::toSqlInList(const InCollection& values, const SQLPropertyAccessStatement& access)
{
    return sqlInList<PropertyType<PT_Uuid>>(values, access);
}

}  // namespace rules
