#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "db/statements/SqlStatementId.h"

namespace dbc
{

// What every statement call carries: the statement's number (keys statistics, throttling and logs)
// and the UTF-8 text that is executed. Text issued by the database layer on its own carries MISC.
struct SqlRequest
{
    std::int32_t statementId = 0;
    std::string text;

    SqlRequest() = default;
    SqlRequest(std::int32_t id, std::string sql) : statementId(id), text(std::move(sql)) {}
    SqlRequest(ESqlStatement id, std::string sql) : statementId(static_cast<std::int32_t>(id)), text(std::move(sql)) {}

    ESqlStatement statement() const noexcept { return static_cast<ESqlStatement>(statementId); }
};

}  // namespace dbc
