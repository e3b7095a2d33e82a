#pragma once

#include <cstdint>
#include <memory>

#include "db/ResultSet.h"
#include "db/SqlRequest.h"

namespace dbc
{

// Plain SQL text on one session.
class Statement
{
public:
    virtual ~Statement() = default;
    // Runs the text, which may hold several statements; true when one of its results has columns.
    virtual bool execute(const SqlRequest& request) = 0;
    virtual std::uint64_t executeUpdate(const SqlRequest& request) = 0;
    virtual ResultSetPtr executeQuery(const SqlRequest& request) = 0;
};

using StatementPtr = std::unique_ptr<Statement>;

}  // namespace dbc
