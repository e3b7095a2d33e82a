/*
 * Checks how a comma-separated column list becomes table positions, with a fake catalogue in place
 * of the server. The callback from FakeCatalogue logs each question as prefix|object|column, so a
 * test tells a cached answer from a fresh one by what is in asked.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <thread>
#include <vector>

#include "db/mssql/BulkColumnPositions.h"

namespace
{

using dbc::ms_sql::BulkColumnPositions;

// A table as the server's catalogue would answer for it.
struct FakeCatalogue
{
    std::map<std::string, std::int32_t> columns{{"Id", 1}, {"Name", 2}, {"Created", 3}};
    std::vector<std::string> asked;

    // The callback captures this, so the catalogue must outlive every use of it.
    BulkColumnPositions::Lookup lookup()
    {
        return [this](const std::string& prefix, const std::string& object, const std::string& column) {
            asked.push_back(prefix + "|" + object + "|" + column);
            const auto it = columns.find(column);
            return it == columns.end() ? -1 : it->second;
        };
    }
};

TEST(BulkColumnPositions, NamesMapToTablePositionsAndAreCached)
{
    BulkColumnPositions cache;
    FakeCatalogue catalogue;
    EXPECT_EQ(cache.positions("Events", "Created,Id", catalogue.lookup()), (std::vector<std::int32_t>{3, 1}));
    EXPECT_EQ(catalogue.asked, (std::vector<std::string>{"|Events|Created", "|Events|Id"}));

    catalogue.asked.clear();
    EXPECT_EQ(cache.positions("Events", "Created,Id", catalogue.lookup()), (std::vector<std::int32_t>{3, 1}));
    EXPECT_TRUE(catalogue.asked.empty());

    // Blanks give the same positions but the list text is its own cache key.
    EXPECT_EQ(cache.positions("Events", " Created ,\tId", catalogue.lookup()), (std::vector<std::int32_t>{3, 1}));
    // The log was cleared before the cached call, so both questions come from the list with
    // blanks.
    EXPECT_EQ(catalogue.asked.size(), 2u);
    EXPECT_EQ(cache.cachedLists(), 2u);
}

TEST(BulkColumnPositions, UnknownAndEmptyNamesGiveMinusOne)
{
    BulkColumnPositions cache;
    FakeCatalogue catalogue;
    // The trailing comma ends one more empty piece, so this list has four: Id, empty, Missing,
    // empty.
    EXPECT_EQ(cache.positions("Events", "Id,,Missing,", catalogue.lookup()),
              (std::vector<std::int32_t>{1, -1, -1, -1}));
    // Empty pieces never reach the server.
    EXPECT_EQ(catalogue.asked, (std::vector<std::string>{"|Events|Id", "|Events|Missing"}));
}

TEST(BulkColumnPositions, TemporaryTablesAreLookedUpInTempdb)
{
    BulkColumnPositions cache;
    FakeCatalogue catalogue;
    cache.positions("#Staging", "Name", catalogue.lookup());
    EXPECT_EQ(catalogue.asked, (std::vector<std::string>{"tempdb.|tempdb..#Staging|Name"}));
}

TEST(BulkColumnPositions, ConcurrentFirstLoadsAskOnce)
{
    BulkColumnPositions cache;
    FakeCatalogue catalogue;
    const auto lookup = catalogue.lookup();
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&] { cache.positions("Events", "Id,Name", lookup); });
    for (auto& t : threads)
        t.join();
    // One question for each of the two columns; if all eight threads had loaded the list, there
    // would be 16. FakeCatalogue has no lock of its own, so it relies on the cache not running
    // lookups in parallel.
    EXPECT_EQ(catalogue.asked.size(), 2u);
}

}  // namespace
