/*
 * Checks that a cache of id ranges turns a table's smallest and largest id into a half-open range
 * and asks the server no more often than needed. The cache gets its server data through a
 * callable, here one that returns a fake shared with the test. The test can thus change the fake's
 * ids between calls and count its questions.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/FakeDatabaseServerData.h"
#include "tasks/search/IdRangeCache.h"

namespace
{

// The smallest and largest ids of the tables it knows; remembers what it was asked for.
class TableIds : public vqtest::FakeDatabaseServerData
{
public:
    std::optional<std::pair<std::int64_t, std::int64_t>> getMinMax(std::string_view table,
                                                                   std::string_view column) override
    {
        // Recorded before the lookup, so a question about an unknown table counts too; the failure
        // test relies on this for its count of two.
        asked.emplace_back(std::string(table) + "." + std::string(column));
        const auto found = ids.find(std::string(table));
        if (found == ids.end())
            return std::nullopt;
        return found->second;
    }

    std::map<std::string, std::pair<std::int64_t, std::int64_t>> ids;
    std::vector<std::string> asked;
};

TEST(IdRangeCacheTest, ATableIsReadOnceItsPositionIsKnownAndAgainAfterAClear)
{
    const auto tables = std::make_shared<TableIds>();
    tables->ids = {{"files", {4, 9}}, {"dns", {0, 0}}};
    tasks::IdRangeCache cache([tables]() -> std::shared_ptr<da::IDatabaseServerData> { return tables; });

    tasks::IdRange& files = cache.get("files", "id");
    EXPECT_EQ(files.begin, 4);
    EXPECT_EQ(files.end, 10) << "one past the largest id";
    EXPECT_EQ(files.position, -1) << "the position is the search's to set";
    // Written through the reference into the cached range: a second read would show as a lost 7 or
    // as an extra entry in the list of questions.
    files.position = 7;

    // The parts of one search over the same table share the one range.
    EXPECT_EQ(&cache.get("files", "id"), &files);
    EXPECT_EQ(files.position, 7);
    const tasks::IdRange& dns = cache.get("dns", "event_id");
    EXPECT_EQ(dns.begin, 0);
    EXPECT_EQ(dns.end, 1);
    EXPECT_EQ(tables->asked, (std::vector<std::string>{"files.id", "dns.event_id"}));

    cache.clear();
    EXPECT_EQ(cache.get("files", "id").position, -1);
    // The third question is the one for files after the clear, following one each for files and
    // dns.
    EXPECT_EQ(tables->asked.size(), 3u);
}

TEST(IdRangeCacheTest, ATableWhoseRangeCannotBeReadIsAnErrorAndIsAskedAgainNextTime)
{
    const auto tables = std::make_shared<TableIds>();
    tasks::IdRangeCache cache([tables]() -> std::shared_ptr<da::IDatabaseServerData> { return tables; });
    try
    {
        cache.get("processes", "id");
        FAIL() << "no range for a table the server cannot tell";
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_STREQ(e.what(), "Cannot read the id range of processes");
    }
    // The same cache is kept: had the failure left an entry behind, the end would not be 20 + 1 =
    // 21.
    tables->ids["processes"] = {10, 20};
    EXPECT_EQ(cache.get("processes", "id").end, 21);
    EXPECT_EQ(tables->asked.size(), 2u);
}

}  // namespace
