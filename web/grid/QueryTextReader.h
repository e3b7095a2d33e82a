#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "web/grid/PhasedText.h"
#include "web/grid/QueryDefinition.h"

namespace dbc
{
class ISqlStatementsHandler;
}  // namespace dbc
namespace utils
{
class JsonValue;
}

namespace json_generator
{

// Reads the text forms of `queries.cfg` in the dialect of the statement catalogue: statement texts
// (a string, an array of pieces, or an object keyed by dialect), phased texts and statement lists.
// Failures are JsonGeneratorError with the line of the offending value and the member being read.
class QueryTextReader
{
public:
    explicit QueryTextReader(const dbc::ISqlStatementsHandler& catalogue);

    // "MySQL" or "MicrosoftSQL": the member that object forms are read from.
    const char* dialectMember() const noexcept { return m_dialect; }

    // A string trimmed; an array's pieces each followed by one space; an object's dialect member (empty
    // without it). With expand, the load-time macros are replaced in the assembled text.
    std::string statementText(const utils::JsonValue& value, bool expand, std::string_view property) const;

    // The base, "selectPhase" and "fetchPhase" texts; an array merges its elements part by part.
    PhasedText phasedText(const utils::JsonValue& value, bool expand, std::string_view property) const;

    // A non-empty array of non-empty expanded statements, each with the line of its element.
    std::vector<StatementText> statementList(const utils::JsonValue& value, const std::string& member) const;

private:
    std::string rawStatementText(const utils::JsonValue& value, std::string_view property) const;

    const dbc::ISqlStatementsHandler& m_catalogue;
    const char* m_dialect;
};

// "table.column" split at its first point: a table of at least one character and a column of at least
// one character on a single line; nothing otherwise.
std::optional<std::pair<std::string, std::string>> splitTableColumn(std::string_view text);

}  // namespace json_generator
