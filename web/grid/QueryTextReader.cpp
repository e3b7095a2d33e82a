#include "web/grid/QueryTextReader.h"

#include <boost/algorithm/string/trim.hpp>
#include <fmt/format.h>

#include "common/json/JsonArray.h"
#include "common/json/JsonObject.h"
#include "common/json/JsonValue.h"
#include "db/EDbmsType.h"
#include "db/statements/ISqlStatementsHandler.h"
#include "web/grid/JsonGeneratorError.h"
#include "web/grid/LoadTimeMacros.h"

namespace json_generator
{
namespace query_text_reader_detail
{

[[noreturn]] void throwWrongKind(const utils::JsonValue& value, std::string_view property)
{
    throw JsonGeneratorError("The element must be a string, array, or object", value.line(), std::string(property));
}

// Appends a phase's piece to what earlier array elements gave: one space between, trimmed.
void mergePart(std::string& merged, const std::string& piece)
{
    merged += ' ';
    merged += piece;
    boost::algorithm::trim(merged);
}

}  // namespace query_text_reader_detail

QueryTextReader::QueryTextReader(const dbc::ISqlStatementsHandler& catalogue)
    : m_catalogue(catalogue), m_dialect(dbc::dbmsTypeName(catalogue.getDbmsType()))
{
}

std::string QueryTextReader::rawStatementText(const utils::JsonValue& value, std::string_view property) const
{
    if (value.isString())
        return boost::algorithm::trim_copy(value.text());
    if (value.isArray())
    {
        std::string joined;
        for (const utils::JsonValuePtr& element : value.asArray().elements())
        {
            joined += rawStatementText(*element, property);
            joined += ' ';
        }
        return joined;
    }
    if (value.isObject())
    {
        const utils::JsonValuePtr forDialect = value.asObject().find(m_dialect);
        return forDialect ? rawStatementText(*forDialect, property) : std::string();
    }
    query_text_reader_detail::throwWrongKind(value, property);
}

std::string QueryTextReader::statementText(const utils::JsonValue& value, bool expand, std::string_view property) const
{
    std::string text = rawStatementText(value, property);
    return expand ? expandLoadTimeMacros(text, m_catalogue) : text;
}

PhasedText QueryTextReader::phasedText(const utils::JsonValue& value, bool expand, std::string_view property) const
{
    PhasedText phased;
    if (value.isString())
    {
        phased.base = statementText(value, expand, property);
        return phased;
    }
    if (value.isObject())
    {
        const utils::JsonObject& object = value.asObject();
        const auto read = [&](const char* member) {
            const utils::JsonValuePtr found = object.find(member);
            return found ? statementText(*found, expand, property) : std::string();
        };
        phased.base = read(m_dialect);
        phased.selectPart = read("selectPhase");
        phased.fetchPart = read("fetchPhase");
        return phased;
    }
    if (value.isArray())
    {
        for (const utils::JsonValuePtr& element : value.asArray().elements())
        {
            const PhasedText piece = phasedText(*element, expand, property);
            query_text_reader_detail::mergePart(phased.base, piece.base);
            query_text_reader_detail::mergePart(phased.selectPart, piece.selectPart);
            query_text_reader_detail::mergePart(phased.fetchPart, piece.fetchPart);
        }
        return phased;
    }
    query_text_reader_detail::throwWrongKind(value, property);
}

std::vector<StatementText> QueryTextReader::statementList(const utils::JsonValue& value,
                                                          const std::string& member) const
{
    if (!value.isArray())
        throw JsonGeneratorError(fmt::format("'{0}' must be an array!", member), value.line(), member);
    const auto& elements = value.asArray().elements();
    if (elements.empty())
        throw JsonGeneratorError(fmt::format("'{0}' array cannot be empty!", member), value.line(), member);
    std::vector<StatementText> statements;
    statements.reserve(elements.size());
    for (const utils::JsonValuePtr& element : elements)
    {
        std::string text = statementText(*element, true, member);
        if (text.empty())
            throw JsonGeneratorError("Statement can't be empty", element->line(), member);
        statements.push_back(StatementText{std::move(text), static_cast<std::int64_t>(element->line())});
    }
    return statements;
}

std::optional<std::pair<std::string, std::string>> splitTableColumn(std::string_view text)
{
    const auto point = text.find('.');
    if (point == std::string_view::npos || point == 0 || point + 1 == text.size())
        return std::nullopt;
    const std::string_view column = text.substr(point + 1);
    if (column.find_first_of("\r\n") != std::string_view::npos)
        return std::nullopt;
    return std::make_pair(std::string(text.substr(0, point)), std::string(column));
}

}  // namespace json_generator
