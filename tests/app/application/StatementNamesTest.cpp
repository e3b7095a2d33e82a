#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "db/statements/SqlStatementId.h"

namespace
{

// This program links the application with every library it wires: each statement their code names must be in
// the statement list, or the server refuses to start.
TEST(StatementNames, EveryStatementTheApplicationRunsIsListed)
{
    EXPECT_EQ(dbc::unlistedSqlStatements(), std::vector<std::string>{});
}

}  // namespace
