#pragma once

#include <string>

namespace json_generator
{

// The SQL fragments made from a grid request; statements insert them with the patterns #GROUPING,
// #SELECTION, #FILTERS.WHERE, #REQUESTED.GROUPBY, #FILTERS.HAVING and #REQUESTED.ORDER.
struct QueryFilterClauses
{
    std::string groupingCondition;
    std::string selectionCondition;
    std::string filtersWhere;
    std::string requestedGroupBy;
    std::string filtersHaving;
    std::string requestedOrder;
};

}  // namespace json_generator
