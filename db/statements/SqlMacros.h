#pragma once

#include <string>
#include <string_view>

namespace dbc
{

class ISqlStatementsHandler;

}  // namespace dbc

namespace dbc
{

// One expansion: the macro's key (its name with "." replaced by "_"), its argument (already expanded)
// and the catalogue under construction; returns the replacement text.
using SqlMacroFunction = std::string (*)(const std::string& key, const std::string& argument,
                                         const ISqlStatementsHandler& catalogue);

struct SqlMacro
{
    std::string_view name;
    SqlMacroFunction expand;
};

// The dialect macros of the statement catalogue.
struct SqlMacroTable
{
    const SqlMacro* begin;
    const SqlMacro* end;
    SqlMacroFunction find(std::string_view name) const noexcept;
};
const SqlMacroTable& catalogueMacros() noexcept;

// Replaces every "#NAME" or "#NAME{argument}" of a known macro, innermost first. Unknown names stay as
// written (the macros inside their braces are still expanded).
std::string expandSqlMacros(std::string_view text, const ISqlStatementsHandler& catalogue,
                            const SqlMacroTable& table = catalogueMacros());

// The expansion functions, shared with the grid query engine's own macro table.
namespace macros
{
std::string fragment(const std::string& key, const std::string& argument, const ISqlStatementsHandler& catalogue);
std::string formattedFragment(const std::string& key, const std::string& argument,
                              const ISqlStatementsHandler& catalogue);
std::string limit(const std::string& key, const std::string& argument, const ISqlStatementsHandler& catalogue);
std::string procedureCall(const std::string& key, const std::string& argument, const ISqlStatementsHandler& catalogue);
std::string hex(const std::string& key, const std::string& argument, const ISqlStatementsHandler& catalogue);
std::string groupConcat(const std::string& key, const std::string& argument, const ISqlStatementsHandler& catalogue);
std::string updateJoin(const std::string& key, const std::string& argument, const ISqlStatementsHandler& catalogue);
std::string dateAdd(const std::string& key, const std::string& argument, const ISqlStatementsHandler& catalogue);
}  // namespace macros

}  // namespace dbc
