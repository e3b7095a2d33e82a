#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/json/JsonValue.h"

namespace da
{
class EventFilterSet;
}  // namespace da

namespace web
{

// Readers of the console grids' "localFilters" for the routes that read stored events: each finds a
// known column's conditions in the filter tree and turns them into what an event filter is made of.
// They take the request document (which may be absent) and never change it. A member of the wrong kind
// throws utils::JsonParserError (the request is answered 400); missing members and conditions that do
// not fit give the reader's default or nothing.

// The condition objects of a column: the elements of "localFilters"."filterTree"."AND" (and of an "AND"
// group nested one level in it) whose first member is the column, in order; without an "AND", the filter
// tree's first member when it is the column. Empty without a document, "localFilters" or "filterTree".
std::vector<utils::JsonValuePtr> findFilterConditions(const utils::JsonValuePtr& document, std::string_view column,
                                                      std::string_view groupKey = "AND");

// "includeSubprocesses": one condition with "EQ" (an integer, true when not 0); false otherwise.
bool readIncludeSubprocesses(const utils::JsonValuePtr& document);

// Operation types to keep (equal) or to leave out, each cut to its low 8 bits.
struct OperationTypes
{
    std::vector<std::uint8_t> types;
    bool equal = true;

    friend bool operator==(const OperationTypes&, const OperationTypes&) = default;
};

// "operationType": the first condition's "EQ" (else "NE") array of {"value": n}. An empty list with equal
// set when the column has no condition; nothing for a condition with neither operator or an empty array.
std::optional<OperationTypes> readOperationTypes(const utils::JsonValuePtr& document);

// A containment pattern and whether it must match (LIKE) or not (NOTLIKE).
struct LikeFilter
{
    std::string pattern;
    bool like = true;

    friend bool operator==(const LikeFilter&, const LikeFilter&) = default;
};

// "path" and "processName": exactly one condition with "LIKE" (else "NOTLIKE") holding a string.
std::optional<LikeFilter> readPathFilter(const utils::JsonValuePtr& document);
std::optional<LikeFilter> readProcessNameFilter(const utils::JsonValuePtr& document);

// "timestamp": one condition with "LE" (upper bound) or "GE" (lower bound), or two with "GE" then "LE";
// "yyyy-mm-dd hh:mm:ss" texts taken as written. Adds at most one date filter and sorts the set; an
// invalid date adds nothing.
void addTimestampFilter(da::EventFilterSet& filters, const utils::JsonValuePtr& document);

// "localFilters"."subgroups" when it is a boolean, else false.
bool readSubgroupsFlag(const utils::JsonValuePtr& document);

// The resolution date, "0001-01-01" by default: the top-level "resolved_bytime_timerange" string
// (topLevel), or the "GE" string of the one condition of that column in the filter tree.
std::string readResolutionDate(const utils::JsonValuePtr& document, bool topLevel);

}  // namespace web
