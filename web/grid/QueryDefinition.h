#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/utils/Ticks.h"
#include "web/grid/ColumnsManager.h"

namespace json_generator
{

// One statement template of `queries.cfg` and the line of its JSON element.
struct StatementText
{
    std::string text;
    std::int64_t line = 0;

    bool operator==(const StatementText&) const = default;
};

// One grid query of `queries.cfg`, read-only once loaded and shared by every request that runs it.
struct QueryDefinition
{
    std::string name;
    ColumnsManager columns;
    bool debug = false;
    std::string sessionTableCreate;
    std::int64_t sessionTableCreateLine = 0;
    std::vector<StatementText> selectIntoSession;
    // "fetchUsingSession" of a session query, "statements" of any other.
    std::vector<StatementText> fetch;
    std::vector<StatementText> applyAction;
    std::map<std::string, std::string> userAliases;
    // Table and column of the id on which paging by maximum id works.
    std::optional<std::pair<std::string, std::string>> mainColumn;
    utils::Ticks maxExecutionHintTime{3'000'000'000};
};

}  // namespace json_generator
