#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "support/FakeEventSearchData.h"

namespace vqtest
{

// The searches' area with the task's stored results as a count: every search statement asked for is kept
// with its arguments, and finds as many rows as `finds` says for it (at most its limit, none for a limit of
// 0 or less, as the statements insert them), which the next copy of the buffer adds to the stored results.
// Safe to use from the tasks' threads and the test at once.
class FoundSearchRows : public FakeEventSearchData
{
public:
    struct Search
    {
        std::string operation;
        ESqlStatement statement{};
        std::vector<std::int32_t> repeats;
        std::int32_t taskId = 0;
        std::int32_t matchKind = 0;
        std::int64_t from = 0;
        std::int64_t to = 0;  // firstId + step of a direct search
        std::string text;     // the value, pattern, or directory and file joined by '|'
        std::int64_t limit = 0;
    };

    std::function<std::int64_t(const Search&)> finds = [](const Search&) { return 0; };

    std::vector<Search> searches() const
    {
        std::lock_guard lock(m_mutex);
        return m_searches;
    }
    std::int64_t stored() const
    {
        std::lock_guard lock(m_mutex);
        return m_stored;
    }

    void searchActionsDirect(ESqlStatement statement, const std::vector<std::int32_t>& repeats, std::int32_t taskId,
                             std::int64_t firstId, const std::string& text, std::int32_t step) override
    {
        script.call<void>("searchActionsDirect");
        keep({"searchActionsDirect", statement, repeats, taskId, 0, firstId, firstId + step, text, 0}, false);
    }
    void searchActions(ESqlStatement statement, std::int32_t taskId, std::int32_t matchKind, std::int64_t from,
                       std::int64_t to, const std::string& pattern, std::int32_t patternCount,
                       std::int64_t limit) override
    {
        script.call<void>("searchActions");
        keep({"searchActions", statement, {patternCount}, taskId, matchKind, from, to, pattern, limit}, true);
    }
    void searchActionsByJoinedDirectoryFile(std::int32_t taskId, std::int32_t matchKind, std::int64_t from,
                                            std::int64_t to, const std::string& directory, const std::string& file,
                                            std::int64_t limit) override
    {
        script.call<void>("searchActionsByJoinedDirectoryFile");
        keep({"searchActionsByJoinedDirectoryFile", {}, {}, taskId, matchKind, from, to, directory + "|" + file, limit},
             true);
    }
    void searchActionsByJoinedMountPointDirectoryFile(std::int32_t taskId, std::int32_t matchKind, std::int64_t from,
                                                      std::int64_t to, std::uint32_t mountPoint,
                                                      const std::string& directory, const std::string& file,
                                                      std::int64_t limit) override
    {
        script.call<void>("searchActionsByJoinedMountPointDirectoryFile");
        keep({"searchActionsByJoinedMountPointDirectoryFile",
              {},
              {static_cast<std::int32_t>(mountPoint)},
              taskId,
              matchKind,
              from,
              to,
              directory + "|" + file,
              limit},
             true);
    }
    void searchActionsByJoinedMountPointDirectory(std::int32_t taskId, std::int32_t matchKind, std::int64_t from,
                                                  std::int64_t to, std::uint32_t mountPoint,
                                                  const std::string& directory, std::int64_t limit) override
    {
        script.call<void>("searchActionsByJoinedMountPointDirectory");
        keep({"searchActionsByJoinedMountPointDirectory",
              {},
              {static_cast<std::int32_t>(mountPoint)},
              taskId,
              matchKind,
              from,
              to,
              directory,
              limit},
             true);
    }
    void copySearchBufferToSearchResults() override
    {
        script.call<void>("copySearchBufferToSearchResults");
        std::lock_guard lock(m_mutex);
        m_stored += m_buffer;
        m_buffer = 0;
    }
    // The stored count; none while refuseCount is set.
    std::optional<std::int64_t> getSearchRowsFound(std::int32_t) override
    {
        script.call<void>("getSearchRowsFound");
        std::lock_guard lock(m_mutex);
        if (refuseCount)
            return std::nullopt;
        return m_stored;
    }

    // The count of the stored results gives no row.
    std::atomic<bool> refuseCount{false};

private:
    // A direct search has no limit.
    void keep(Search search, bool limited)
    {
        const std::int64_t found = finds(search);
        std::lock_guard lock(m_mutex);
        if (!limited)
            m_buffer += found;
        else if (search.limit > 0)
            m_buffer += std::min(found, search.limit);
        m_searches.push_back(std::move(search));
    }

    mutable std::mutex m_mutex;
    std::vector<Search> m_searches;
    std::int64_t m_buffer = 0;
    std::int64_t m_stored = 0;
};

}  // namespace vqtest
