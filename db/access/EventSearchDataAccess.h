#pragma once

#include <memory>
#include <utility>

#include "db/access/DataAccessArea.h"
#include "db/access/IEventSearchData.h"

namespace da
{

// IEventSearchData on the calling thread's connection of the shared core.
class EventSearchDataAccess : public virtual DataAccessArea, public virtual IEventSearchData
{
public:
    using time_point = utils::TimePoint;

    explicit EventSearchDataAccess(std::shared_ptr<DataAccessCore> core) : DataAccessArea(std::move(core)) {}

    std::vector<sql_common::BasicEventInfo> getEventsMatchingQuery(const std::string& query) override;
    void searchActionsDirect(ESqlStatement statement, const std::vector<std::int32_t>& repeats, std::int32_t taskId,
                             std::int64_t firstId, const std::string& text, std::int32_t step) override;
    std::optional<std::int64_t> getSearchRowsFound(std::int32_t taskId) override;
    std::uint64_t updateBackgroundTaskSearchResults(std::int32_t taskId, ESqlStatement statement) override;
    void copySearchBufferToSearchResults() override;
    std::optional<std::string> getNewAdvancedSearchQueryName(std::string_view prefix) override;
    void searchActions(ESqlStatement statement, std::int32_t taskId, std::int32_t matchKind, std::int64_t from,
                       std::int64_t to, const std::string& pattern, std::int32_t patternCount,
                       std::int64_t limit) override;
    void searchActionsByJoinedDirectoryFile(std::int32_t taskId, std::int32_t matchKind, std::int64_t from,
                                            std::int64_t to, const std::string& directory, const std::string& file,
                                            std::int64_t limit) override;
    void searchActionsByJoinedMountPointDirectoryFile(std::int32_t taskId, std::int32_t matchKind, std::int64_t from,
                                                      std::int64_t to, std::uint32_t mountPoint,
                                                      const std::string& directory, const std::string& file,
                                                      std::int64_t limit) override;
    void searchActionsByJoinedMountPointDirectory(std::int32_t taskId, std::int32_t matchKind, std::int64_t from,
                                                  std::int64_t to, std::uint32_t mountPoint,
                                                  const std::string& directory, std::int64_t limit) override;
    void populateAdvancedSearchResults(const std::vector<da::SearchResultRow>& rows) override;
};

}  // namespace da
