#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/json/JsonValue.h"
#include "web/grid/ColumnsManager.h"
#include "web/grid/SessionPhase.h"

class IReporting;

namespace json_generator
{

// One element of a grid request's "selection": a group (groupColumn, groupValue) or the whole list,
// the ids picked in it, and whether the rest of it is selected.
struct SelectionItem
{
    std::string groupColumn;
    bool hasGroupValue = false;
    std::int64_t groupValue = 0;
    std::string column;
    std::vector<std::int64_t> uniqueIds;
    bool selectAll = false;
};

// One selection item made ready for SQL.
struct SelectionClause
{
    std::string groupCondition;
    std::string columnReference;
    std::vector<std::int64_t> ids;
    bool selectAll = false;
};

// The items of the request's "selection"; an absent member or one that is not an array gives none.
// Wrongly typed members are logged at Error level and read as absent; an element that is not an object
// throws utils::JsonParserError.
std::vector<SelectionItem> parseSelection(const utils::JsonValuePtr& request, IReporting& reporting);

// Names the columns of the items (usage bit kWhere); an unknown column throws JsonGeneratorError.
std::vector<SelectionClause> buildSelectionClauses(const std::vector<SelectionItem>& items, ColumnsManager& columns,
                                                   SessionPhase phase);

// The WHERE condition of the selection, "(...) " with its trailing space, or empty when it selects all.
// The first clause sets the mode: with selectAll everything except what the clauses name.
std::string selectionCondition(const std::vector<SelectionClause>& clauses);

}  // namespace json_generator
