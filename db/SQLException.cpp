/*
 * Builds the readable text of an error from its stored fields. An empty statement counts as
 * unknown, so its clause is dropped even when asked for.
 */
#include "db/SQLException.h"

#include <fmt/format.h>

namespace dbc
{

std::string SQLException::describe(bool withStatement) const
{
    if (withStatement && !m_statement.empty())
        return fmt::format("Sql error {}. {} {}. Failing statement: '{}'", m_errorCode, m_sqlState, what(),
                           m_statement);
    return fmt::format("Sql error {}. {} {}", m_errorCode, m_sqlState, what());
}

}  // namespace dbc
