/*
 * Supplies the fixed word lists of the rule editor: comparison operators by value type, and the
 * element names to indent. Each list is built on the first call and then shared by reference.
 */
#include "common/vocabulary/rules/RuleSyntaxVocabulary.h"

namespace rules::xmlEditorUtils
{

const RuleSyntaxOperators& ruleSyntaxOperators()
{
    // A function-local static is initialised once even when threads race to the first call. The
    // operator lists keep their order, but iterating the map visits the value types in no defined
    // order.
    static const RuleSyntaxOperators operators{
        {u"string",
         {u"is", u"isnot", u"starts", u"notstarts", u"contains", u"notcontains", u"ends", u"notends", u"isempty",
          u"isnotempty", u"in", u"notin"}},
        {u"int",
         {u"is", u"isnot", u"less", u"greaterOrEqual", u"greater", u"lessOrEqual", u"isempty", u"isnotempty",
          u"contains", u"in", u"notin"}},
        {u"bool", {u"isempty", u"isnotempty", u"is", u"isnot"}},
        {u"value", {u"is", u"isnot", u"isempty", u"isnotempty", u"in", u"notin"}},
        {u"date",
         {u"isempty", u"isnotempty", u"is", u"isnot", u"less", u"greaterOrEqual", u"greater", u"lessOrEqual", u"in",
          u"notin"}},
    };
    return operators;
}

const std::vector<std::u16string>& ruleSyntaxIndentTags()
{
    static const std::vector<std::u16string> tags{
        u"rule",      u"definition", u"process",     u"parentprocess", u"operations",
        u"operation", u"operator",   u"description", u"ancestor",
    };
    return tags;
}

}  // namespace rules::xmlEditorUtils
