#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/vocabulary/search/SearchVocabulary.h"
#include "db/statements/SqlStatementId.h"

class IReporting;

namespace search_task
{

// Exact, case-sensitive names; empty for an unknown name.
std::optional<Lookup> lookupFromName(std::string_view name);
std::optional<std::int32_t> attributeFromName(Lookup lookup, std::string_view name);

}  // namespace search_task

namespace tasks
{

enum class SearchKind : std::int32_t
{
    None = 0,
    Basic = 1,
    Advanced = 2,
};

struct SearchDefinition
{
    ESqlStatement resultsStatement = dbc::sqlStatement<"UPDATE_SEARCH_TASK_RESULTS_DEFAULT">();
    std::string value;
    std::int32_t attribute = 0;
    search_task::Lookup lookup = search_task::Lookup::Computers;
    SearchKind kind = SearchKind::None;
};

// Reads a stored search definition. A broken definition is logged and keeps what was read before the fault,
// with the defaults for the rest; a definition whose kind stays None finds nothing.
SearchDefinition parseSearchTaskDefinition(const std::string& text, IReporting& reporting);

// The statement that counts the results as the "display" kind presents them.
ESqlStatement searchResultsStatement(search_task::Lookup display, search_task::Lookup lookup, std::int32_t attribute);

}  // namespace tasks
