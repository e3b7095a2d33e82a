#include "web/api/FilterExpression.h"

#include <array>
#include <chrono>
#include <ctime>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

#include <fmt/format.h>

#include "common/filters/BasicFilter.h"
#include "common/filters/ComplexFilter.h"
#include "common/filters/FilterParsers.h"
#include "common/filters/FilterSyntaxError.h"
#include "common/json/JsonError.h"
#include "common/utils/TextConversion.h"
#include "db/PreparedStatement.h"
#include "web/api/ApiError.h"

namespace api_helper
{
namespace filter_expression_detail
{

// The grammar's operators and what each one is in SQL. The tree holds only these, but a renderer that
// met anything else would refuse it rather than write it.
constexpr std::array<std::pair<std::string_view, std::string_view>, 8> kSqlOperators{{
    {"EQ", "="},
    {"NE", "<>"},
    {"GT", ">"},
    {"GE", ">="},
    {"LT", "<"},
    {"LE", "<="},
    {"LIKE", "LIKE"},
    {"NOTLIKE", "NOT LIKE"},
}};

std::optional<std::string_view> sqlOperator(std::string_view op)
{
    for (const auto& [name, sql] : kSqlOperators)
        if (name == op)
            return sql;
    return std::nullopt;
}

std::string upperCased(std::string_view text)
{
    std::string upper(text);
    for (char& c : upper)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return upper;
}

// The client is told only that the filter is invalid; what the parser found stays in the log.
[[noreturn]] void refuseFilter(std::string_view detail)
{
    throw ApiError(400, api_message::FilterInvalid, nullptr, std::string(detail));
}

const ColumnTranslator* findTranslator(std::string_view column, std::span<const ColumnTranslator> translators)
{
    for (const auto& translator : translators)
        if (utils::equalsIgnoringAsciiCase(translator.name, column))
            return &translator;
    return nullptr;
}

void render(const filter_parsers::Filter& filter, std::span<const ColumnTranslator> translators, SqlCondition& out)
{
    if (const auto* combination = dynamic_cast<const filter_parsers::ComplexFilter*>(&filter))
    {
        const std::string_view keyword = combination->keyword();
        if (keyword != "AND" && keyword != "OR")
            refuseFilter(fmt::format("unknown combination '{}'", keyword));
        out.text += "(";
        bool first = true;
        for (const auto& child : combination->children())
        {
            if (!first)
                out.text += fmt::format(" {} ", keyword);
            first = false;
            render(*child, translators, out);
        }
        out.text += ")";
        return;
    }

    const auto* comparison = dynamic_cast<const filter_parsers::BasicFilter*>(&filter);
    if (comparison == nullptr)
        refuseFilter("unknown node");
    const ColumnTranslator* translator = findTranslator(comparison->column(), translators);
    if (translator == nullptr)
        refuseFilter(fmt::format("unknown field '{}'", comparison->column()));
    const auto op = sqlOperator(comparison->op());
    if (!op)
        refuseFilter(fmt::format("unsupported operator '{}'", comparison->op()));
    TranslatedColumn translated = translator->translate(*comparison);
    // No value would leave an operand out of the condition and break the SQL around it.
    if (translated.values.empty())
        refuseFilter(fmt::format("no value for field '{}'", comparison->column()));
    // Several values are one operand of the enclosing combination: without their own parentheses an
    // AND beside them would bind only the last one.
    const bool several = translated.values.size() > 1;
    if (several)
        out.text += "(";
    bool first = true;
    for (auto& value : translated.values)
    {
        if (!first)
            out.text += " or ";
        first = false;
        out.text += fmt::format("({} {} ?)", translated.sql, *op);
        out.parameters.push_back(std::move(value));
    }
    if (several)
        out.text += ")";
}

}  // namespace filter_expression_detail

std::unique_ptr<filter_parsers::Filter> parseFilterWith(std::string_view text, const FilterParser& parser)
{
    const std::string upper = filter_expression_detail::upperCased(text);
    try
    {
        auto filter = parser(upper);
        if (!filter)
            filter_expression_detail::refuseFilter("empty filter");
        return filter;
    }
    catch (const filter_parsers::FilterSyntaxError& e)
    {
        // A well-formed comparison over a column the list does not have is refused as the grid refuses
        // such a column: a malformed request (the stock 400 page), not an invalid filter.
        if (!e.unknownField().empty())
            throw utils::JsonError(
                fmt::format("Invalid filter type. '{}' doesn't exist in this context", e.unknownField()));
        filter_expression_detail::refuseFilter(e.detail());
    }
}

std::unique_ptr<filter_parsers::Filter> parseFilter(std::string_view text, std::span<const std::string_view> fields)
{
    return parseFilterWith(
        text, [fields](std::string_view upper) { return filter_parsers::parseGenericFilter(upper, fields); });
}

std::string filterToJson(std::string_view text, std::span<const std::string_view> fields)
{
    if (text.empty())
        return {};
    std::string json;
    parseFilter(text, fields)->appendJson(json);
    return json;
}

SqlCondition renderFilterSql(const filter_parsers::Filter& filter, std::span<const ColumnTranslator> translators)
{
    SqlCondition condition;
    filter_expression_detail::render(filter, translators, condition);
    return condition;
}

SqlCondition filterToSql(std::string_view text, std::span<const ColumnTranslator> translators)
{
    if (text.empty())
        return {};
    std::vector<std::string> names;
    names.reserve(translators.size());
    for (const auto& translator : translators)
        names.push_back(filter_expression_detail::upperCased(translator.name));
    const std::vector<std::string_view> fields(names.begin(), names.end());
    return renderFilterSql(*parseFilter(text, fields), translators);
}

std::uint32_t bindSqlCondition(dbc::PreparedStatement& statement, std::uint32_t firstIndex,
                               const SqlCondition& condition)
{
    std::uint32_t index = firstIndex;
    for (const auto& parameter : condition.parameters)
    {
        std::visit(
            [&](const auto& value) {
                using T = std::decay_t<decltype(value)>;
                if constexpr (std::is_same_v<T, bool>)
                    statement.setBool(index, value);
                else if constexpr (std::is_same_v<T, std::int64_t>)
                    statement.setInt64(index, value);
                else if constexpr (std::is_same_v<T, std::string>)
                    statement.setString(index, value);
                else
                {
                    const std::time_t seconds =
                        std::chrono::floor<std::chrono::seconds>(value.time_since_epoch()).count();
                    std::tm utc{};
                    gmtime_r(&seconds, &utc);
                    statement.setDateTime(index, utc, dbc::DateTimeKind_DateTime);
                }
            },
            parameter);
        ++index;
    }
    return index;
}

}  // namespace api_helper
