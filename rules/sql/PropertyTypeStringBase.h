#pragma once

#include <string>
#include <string_view>

#include "rules/conditions/EComparisonOperator.h"

namespace rules
{

class ISqlTranslationContext;
struct SQLPropertyAccessStatement;

// The SQL comparison of a text property (plain, case-sensitive, and the chosen text of a dual text).
// Values are quoted by the context's connection; in LIKE patterns '%', '_', '[' and '@' are escaped
// with '@', so a rule's value never changes what the statement does.
struct PropertyTypeStringBase
{
    // `value` against a text column: operators is, starts, contains, ends and isempty; the
    // case-sensitive form adds the connection's case-sensitive collation to the compared literal.
    static std::string toSqlComparator(std::u16string_view value, EComparisonOperator op, const std::string& column,
                                       const std::string& valueTemplate, const ISqlTranslationContext& context,
                                       bool caseSensitive);

    // As above for a text access (kind 0 or 1); any other kind is refused as an invalid argument.
    static std::string toSqlComparator(std::u16string_view value, EComparisonOperator op,
                                       const SQLPropertyAccessStatement& access, bool caseSensitive);
};

// A '@' before every '%', '_', '[' and '@'; all other bytes unchanged.
std::string escapeSqlLikeText(std::string_view utf8);

// The access's translation context; refuses an access that has none.
const ISqlTranslationContext& translationContextOf(const SQLPropertyAccessStatement& access);

}  // namespace rules
