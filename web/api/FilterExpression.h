#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/filters/Filter.h"

namespace dbc
{
class PreparedStatement;
}

namespace filter_parsers
{
class BasicFilter;
}

namespace api_helper
{

// "$filter" of the public API. The text is upper-cased as a whole (quoted values included) and parsed
// by the list-filter grammar, which takes only the known comparison operators and the fields the list
// allows. A comparison over a field the list does not have is utils::JsonError, as the grid answers a
// column it does not know (the stock 400 page); any other refusal is ApiError 400 with message 18, whose
// detail (for the log only) says what the parser found.

// Parses with one of the grammar's parsers (the audit, detection or incident list, say).
using FilterParser = std::function<std::unique_ptr<filter_parsers::Filter>(std::string_view)>;
std::unique_ptr<filter_parsers::Filter> parseFilterWith(std::string_view text, const FilterParser& parser);

// Parses plain comparisons over the given fields (upper-case names).
std::unique_ptr<filter_parsers::Filter> parseFilter(std::string_view text, std::span<const std::string_view> fields);

// The filter tree of a grid request, or an empty text for an empty filter.
std::string filterToJson(std::string_view text, std::span<const std::string_view> fields);

// How one filter field reaches SQL: the column expression (server text, never from the client) and
// the values to compare it with, each bound as a parameter. Several values match any of them.
struct TranslatedColumn
{
    std::string sql;
    std::vector<filter_parsers::FilterValue> values;
};

// One field that a rendered filter may name (matched without regard to case) and its translation.
struct ColumnTranslator
{
    std::string name;
    std::function<TranslatedColumn(const filter_parsers::BasicFilter&)> translate;
};

// A WHERE condition with '?' placeholders and the values for them, in order.
struct SqlCondition
{
    std::string text;
    std::vector<filter_parsers::FilterValue> parameters;
};

// Renders a parsed tree. A field without a translator, or a translation without values, is
// ApiError 400 with message 18.
SqlCondition renderFilterSql(const filter_parsers::Filter& filter, std::span<const ColumnTranslator> translators);

// Parses and renders a "$filter" whose fields are the translators' names; an empty text gives an empty
// condition.
SqlCondition filterToSql(std::string_view text, std::span<const ColumnTranslator> translators);

// Binds the condition's values to the statement's parameters firstIndex, firstIndex + 1, ...; times
// as UTC date-times. Returns the index after the last one bound.
std::uint32_t bindSqlCondition(dbc::PreparedStatement& statement, std::uint32_t firstIndex,
                               const SqlCondition& condition);

}  // namespace api_helper
