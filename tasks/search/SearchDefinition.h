#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "db/statements/ESqlStatement.h"

class IReporting;

namespace search_task
{

enum class Lookup : std::int32_t
{
    Computers = 0,
    Executables = 1,
    Processes = 2,
    Alarms = 3,
    Events = 4,
    Scripts = 5,
};

enum class Computers : std::int32_t
{
    Name = 0,
    Description = 1,
    IpAddress = 2,
    MacAddress = 3,
    Comment = 4,
};

enum class Executables : std::int32_t
{
    Name = 0,
    Sha1 = 1,
    Signer = 2,
    VersionInfo = 3,
    Origins = 4,
    DropperSha1 = 5,
    DropperSha256 = 6,
    Comment = 7,
    Sha256 = 8,
    MD5 = 9,
};

enum class Processes : std::int32_t
{
    CommandLine = 0,
    Comment = 1,
    Name = 2,
};

enum class Alarms : std::int32_t
{
    RuleName = 0,
    Comment = 1,
};

enum class Events : std::int32_t
{
    Argument = 0,
    Complex = 1,
};

enum class Scripts : std::int32_t
{
    CommandLine = 0,
};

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
    ESqlStatement resultsStatement = ESqlStatement::UPDATE_SEARCH_TASK_RESULTS_DEFAULT;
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
