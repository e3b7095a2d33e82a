#pragma once

#include <cstdint>
#include <map>
#include <sstream>
#include <string>

namespace vqtest
{

// The statement that counts the stored event rows of each process pid: what tells that every admitted bundle
// was stored exactly once. In the named database, or the connection's own when the name is empty.
inline std::string eventRowsByPidSql(const std::string& database = "")
{
    const std::string prefix = database.empty() ? "" : database + ".";
    return "SELECT p.systemPid, COUNT(*) FROM " + prefix + "events e JOIN " + prefix +
           "processes p ON p.processId = e.process GROUP BY p.systemPid";
}

// The statement's answer, as the mariadb client prints its rows ("pid count"), by pid.
inline std::map<std::uint32_t, int> eventRowsByPid(const std::string& rows)
{
    std::map<std::uint32_t, int> counts;
    std::istringstream lines(rows);
    std::uint32_t pid = 0;
    int count = 0;
    while (lines >> pid >> count)
        counts[pid] = count;
    return counts;
}

}  // namespace vqtest
