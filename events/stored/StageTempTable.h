#pragma once

#include "events/sql/TempTableHandler.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace da
{

struct ReadingContext;

// A temporary table of a reading stage on the reader's connection, created when the connection lacks
// it and filled with `count` rows, at most 1,000 to an INSERT; the guard empties it when the stage
// ends. row(i) gives the values of row i, without parentheses.
std::unique_ptr<sql_common::TempTableHandler> fillStageTempTable(const ReadingContext& context,
                                                                 std::string_view tableName, std::string_view columns,
                                                                 std::size_t count,
                                                                 const std::function<std::string(std::size_t)>& row);

}  // namespace da
