#include "db/statements/SqlStatementId.h"

#include <algorithm>
#include <mutex>

#include "db/statements/ESqlStatement.h"

namespace dbc
{
namespace
{

struct NotedNames
{
    std::mutex mutex;
    std::vector<std::string> names;
};

// Filled during static initialisation, from any unit in any order: built at its first use.
NotedNames& notedNames()
{
    static NotedNames noted;
    return noted;
}

}  // namespace

ESqlStatement resolveSqlStatement(std::string_view name) noexcept
{
    return findSqlStatement(name).value_or(ESqlStatement::MISC);
}

bool noteSqlStatementName(std::string_view name) noexcept
{
    try
    {
        NotedNames& noted = notedNames();
        const std::lock_guard<std::mutex> lock(noted.mutex);
        noted.names.emplace_back(name);
    }
    catch (...)
    {
        // Only the start-up check misses the name; the statement itself still resolves.
    }
    return true;
}

std::vector<std::string> unlistedSqlStatements()
{
    std::vector<std::string> unlisted;
    {
        NotedNames& noted = notedNames();
        const std::lock_guard<std::mutex> lock(noted.mutex);
        for (const std::string& name : noted.names)
            if (!findSqlStatement(name))
                unlisted.push_back(name);
    }
    std::sort(unlisted.begin(), unlisted.end());
    unlisted.erase(std::unique(unlisted.begin(), unlisted.end()), unlisted.end());
    return unlisted;
}

}  // namespace dbc
