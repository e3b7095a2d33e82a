#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The number of a statement of the list (db/statements/SqlStatementList.def). Only the code that reads the
// whole list includes db/statements/ESqlStatement.h with the enumerators; everywhere else a statement is named
// where it is used, with dbc::sqlStatement<"NAME">(), so that adding a statement to the list recompiles the
// list's own code and the code that runs the new statement, not every caller of the database.
enum class ESqlStatement : std::int32_t;

namespace dbc
{

// A statement's name as a template argument: the characters of the literal, without its terminating zero.
template <std::size_t N>
struct SqlStatementName
{
    consteval SqlStatementName(const char (&text)[N])
    {
        for (std::size_t i = 0; i < N; ++i)
            chars[i] = text[i];
    }
    constexpr std::string_view view() const noexcept { return std::string_view(chars, N - 1); }

    char chars[N];
};

// The listed statement of that name; ESqlStatement::MISC for a name the list does not have.
ESqlStatement resolveSqlStatement(std::string_view name) noexcept;
// Notes a name the code uses, for unlistedSqlStatements; answers true.
bool noteSqlStatementName(std::string_view name) noexcept;
// The names the program's code uses that the list does not have, sorted, each once; empty when every one is
// listed. The server refuses to start when it is not empty, so a misspelt name fails the start and the tests,
// not the call that runs it.
std::vector<std::string> unlistedSqlStatements();

template <SqlStatementName Name>
class DeclaredSqlStatement
{
public:
    // Resolved at the first call; the name is noted before main.
    static ESqlStatement id() noexcept
    {
        static const ESqlStatement value = resolveSqlStatement(Name.view());
        (void)kNoted;
        return value;
    }

private:
    // Instantiated with id(), so every name that some code can run is noted when the program starts.
    static inline const bool kNoted = noteSqlStatementName(Name.view());
};

// The statement of the list named NAME: dbc::sqlStatement<"SELECT_MACHINES">().
template <SqlStatementName Name>
ESqlStatement sqlStatement() noexcept
{
    return DeclaredSqlStatement<Name>::id();
}

}  // namespace dbc
