/*
 * Builds the SQL text that compares a text column with a rule's value. The overload taking a
 * property access picks out the column and value template and passes them to the overload that
 * writes the comparison: a null-or-empty test, a plain equality, or a LIKE whose pattern is
 * escaped first and wrapped afterwards. Operators and accesses with no such form end in
 * UnsupportedRuleSyntax rather than in a looser condition.
 */
#include "rules/sql/PropertyTypeStringBase.h"

#include <variant>

#include <fmt/format.h>

#include "common/utils/TextConversion.h"
#include "db/Connection.h"
#include "rules/conditions/UnsupportedRuleSyntax.h"
#include "rules/sql/ISqlTranslationContext.h"
#include "rules/sql/SQLPropertyAccessStatement.h"

namespace rules
{
namespace
{

constexpr char kStringBaseNotImplemented[] = "PropertyTypeStringBase: toSqlComparator not implemented!";
constexpr char kStringBaseInvalidArgument[] = "PropertyTypeStringBase::toSqlComparator invalid argument!";
constexpr char kStringBaseLikeEscape = '@';

// Is also yields nullptr because it has no wildcards, so the caller has to test for Is before it
// reads nullptr as an unsupported operator.
const char* stringBaseLikePatternOf(EComparisonOperator op) noexcept
{
    switch (op)
    {
    case EComparisonOperator::Starts:
        return "{}%";
    case EComparisonOperator::Contains:
        return "%{}%";
    case EComparisonOperator::Ends:
        return "%{}";
    default:
        return nullptr;
    }
}

}  // namespace

std::string escapeSqlLikeText(std::string_view utf8)
{
    std::string escaped;
    escaped.reserve(utf8.size());
    for (const char c : utf8)
    {
        // The escape character is escaped too, so "a@b" becomes "a@@b" and still matches one '@'.
        // Going byte by byte is sound in UTF-8, where the bytes of a multi-byte character are 0x80
        // or above and equal none of these four.
        if (c == '%' || c == '_' || c == '[' || c == kStringBaseLikeEscape)
            escaped.push_back(kStringBaseLikeEscape);
        escaped.push_back(c);
    }
    return escaped;
}

const ISqlTranslationContext& translationContextOf(const SQLPropertyAccessStatement& access)
{
    if (access.context == nullptr)
        throw UnsupportedRuleSyntax("SQL property access without a translation context");
    return *access.context;
}

std::string PropertyTypeStringBase::toSqlComparator(std::u16string_view value, EComparisonOperator op,
                                                    const std::string& column, const std::string& valueTemplate,
                                                    const ISqlTranslationContext& context, bool caseSensitive)
{
    if (op == EComparisonOperator::IsEmpty)
    {
        // A template wraps the value inside a longer stored text, so an empty column would not
        // show that the wrapped value is empty.
        if (!valueTemplate.empty())
            throw UnsupportedRuleSyntax(kStringBaseNotImplemented);
        return fmt::format("{0} IS NULL OR {0} = ''", column);
    }
    const char* wildcards = stringBaseLikePatternOf(op);
    if (op != EComparisonOperator::Is && wildcards == nullptr)
        throw UnsupportedRuleSyntax(kStringBaseNotImplemented);

    const std::string text = utils::toUtf8(value);
    dbc::Connection& connection = context.connection();
    // The collation goes right after the compared literal: written after an ESCAPE clause it would
    // only apply to the escape character and leave the comparison case-insensitive.
    const std::string collation =
        caseSensitive ? fmt::format(" COLLATE {}", connection.getCaseSensitiveCollation()) : std::string();

    if (op == EComparisonOperator::Is && valueTemplate.empty())
        return fmt::format("{} = {}{}", column, connection.quoteString(text, '\''), collation);

    // Escaping comes before both wrapping steps, so wildcards from the template and the operator
    // stay active while those in the value are literal. For Contains without a template, "50%"
    // becomes "50@%" and then "%50@%%".
    std::string pattern = escapeSqlLikeText(text);
    if (!valueTemplate.empty())
        pattern = fmt::format(fmt::runtime(valueTemplate), pattern);
    if (wildcards != nullptr)
        pattern = fmt::format(fmt::runtime(wildcards), pattern);
    return fmt::format("{} LIKE {}{} ESCAPE '{}'", column, connection.quoteString(pattern, '\''), collation,
                       kStringBaseLikeEscape);
}

std::string PropertyTypeStringBase::toSqlComparator(std::u16string_view value, EComparisonOperator op,
                                                    const SQLPropertyAccessStatement& access, bool caseSensitive)
{
    // The context is looked up only once a text access is found, so any other kind is reported as
    // an invalid argument even when its context is null.
    if (const auto* sensitive = std::get_if<CaseSensitiveTextAccess>(&access.access))
        return toSqlComparator(value, op, sensitive->column, sensitive->valueTemplate, translationContextOf(access),
                               caseSensitive);
    if (const auto* insensitive = std::get_if<CaseInsensitiveTextAccess>(&access.access))
        return toSqlComparator(value, op, insensitive->column, insensitive->valueTemplate, translationContextOf(access),
                               caseSensitive);
    throw UnsupportedRuleSyntax(kStringBaseInvalidArgument);
}

}  // namespace rules
