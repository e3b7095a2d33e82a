#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "common/utils/ITimeSource.h"
#include "common/utils/Ticks.h"
#include "db/access/DataAccessRecords.h"

class IReporting;

namespace tasks
{

// Turns the purge procedures' progress rows of the database debug table ("purge_log:" key ":" argument)
// into "purge_stats:" lines of the server log. The owner hands it the rows written since the last one it
// accepted, in the order the database delivers them; starts and ends may come in different runs.
class PurgeLogger
{
public:
    // now: the time of construction, the lower bound of the first query.
    PurgeLogger(IReporting& reporting, utils::TimePoint now);

    void process(const da::DebugTableEntry& entry);

    // The lower time bound of the owner's next query: the time of the last accepted row.
    utils::TimePoint entryTime() const noexcept { return m_entryTime; }
    std::int64_t lastEntryId() const noexcept { return m_lastEntryId; }

private:
    using Handler = std::function<void(const std::string& argument)>;

    // Whole seconds from `start` to the current row, as the lines write them.
    std::uint32_t secondsSince(utils::TimePoint start) const;
    std::string timeText(utils::TimePoint time) const;

    IReporting& m_reporting;
    std::int64_t m_lastEntryId = 0;
    utils::TimePoint m_entryTime;
    std::optional<utils::TimePoint> m_purgeStart;
    std::unordered_map<std::string, utils::TimePoint> m_procStarts;
    std::unordered_map<std::string, Handler> m_handlers;
    std::optional<utils::TimePoint> m_dropStart;
    std::string m_dropTable;
    std::uint64_t m_dropCount = 0;
    std::optional<utils::TimePoint> m_deleteStart;
    std::string m_deleteTable;
    std::optional<utils::TimePoint> m_fillStart;
    std::string m_fillTable;
};

}  // namespace tasks
