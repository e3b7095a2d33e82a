#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/utils/Ticks.h"
#include "db/access/BasicEventInfo.h"
#include "db/access/SearchResultRow.h"

enum class ESqlStatement : std::int32_t;

namespace da
{

// The searches of stored events: the search tasks' steps and the rule matching selections. The calling rules are
// those of DataAreas.
class IEventSearchData
{
public:
    using time_point = utils::TimePoint;

    virtual ~IEventSearchData() = default;

    // Runs a rule matching selection on the thread's connection and gives its rows. A lost connection
    // is retried; any other database error reaches the caller, which then matches in memory.
    virtual std::vector<sql_common::BasicEventInfo> getEventsMatchingQuery(const std::string& query) = 0;

    // Search tasks. The search statements insert what they find into the connection's temporary table
    // "background_task_search_buffer", which the task then moves into its stored results.
    // One basic search step of the statement over [firstId, firstId + step): the text as exact, leading and
    // anywhere LIKE patterns, each bound repeats[i] times per part i. Runs on this thread's connection without
    // retry: a database error reaches the caller.
    virtual void searchActionsDirect(ESqlStatement statement, const std::vector<std::int32_t>& repeats,
                                     std::int32_t taskId, std::int64_t firstId, const std::string& text,
                                     std::int32_t step) = 0;
    // How many results the task has stored; none when the count gives no row.
    virtual std::optional<std::int64_t> getSearchRowsFound(std::int32_t taskId) = 0;
    // Runs the task's results statement; the rows it changed.
    virtual std::uint64_t updateBackgroundTaskSearchResults(std::int32_t taskId, ESqlStatement statement) = 0;
    // Moves the search buffer of this thread's connection into the stored results.
    virtual void copySearchBufferToSearchResults() = 0;
    // A name for a new advanced search: the prefix and the next free number; none when none comes back.
    virtual std::optional<std::string> getNewAdvancedSearchQueryName(std::string_view prefix) = 0;

    // Searches of stored events. Each runs one search statement over the ids [from, to) of the table it
    // walks and inserts at most limit of the events it finds into the connection's search buffer (see
    // searchActionsDirect); a limit of 0 or less runs nothing. matchKind: 0 exact, 1 leading, 2 middle,
    // 3 joined path or argument. The patterns are LIKE patterns escaped with '@'.
    // The statement binds the pattern patternCount times.
    virtual void searchActions(ESqlStatement statement, std::int32_t taskId, std::int32_t matchKind, std::int64_t from,
                               std::int64_t to, const std::string& pattern, std::int32_t patternCount,
                               std::int64_t limit) = 0;
    virtual void searchActionsByJoinedDirectoryFile(std::int32_t taskId, std::int32_t matchKind, std::int64_t from,
                                                    std::int64_t to, const std::string& directory,
                                                    const std::string& file, std::int64_t limit) = 0;
    // mountPoint is the location kind the events keep beside their directory.
    virtual void searchActionsByJoinedMountPointDirectoryFile(std::int32_t taskId, std::int32_t matchKind,
                                                              std::int64_t from, std::int64_t to,
                                                              std::uint32_t mountPoint, const std::string& directory,
                                                              const std::string& file, std::int64_t limit) = 0;
    virtual void searchActionsByJoinedMountPointDirectory(std::int32_t taskId, std::int32_t matchKind,
                                                          std::int64_t from, std::int64_t to, std::uint32_t mountPoint,
                                                          const std::string& directory, std::int64_t limit) = 0;
    // Inserts the results of an advanced search into the connection's search buffer.
    virtual void populateAdvancedSearchResults(const std::vector<SearchResultRow>& rows) = 0;
};

}  // namespace da
