/*
 * Runs the grid's paging generator against a MariaDB table of 2500 items and checks which rows
 * come back and whether a session was built, reused or topped up. A list's keys are selected into
 * a SessionData kept in the cache, and the fetch joins one page of those keys back to the items.
 * The base fixture calls the generator directly. The derived one calls the query wrapper, which
 * shares that cache and hands selected keys to a callback. Where two paths give equal rows, log
 * lines tell them apart.
 */
#include <gtest/gtest.h>

#include <any>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include <boost/uuid/uuid.hpp>

#include "common/config/ConfigurationManager.h"
#include "common/json/JsonValue.h"
#include "common/utils/Ticks.h"
#include "db/SQLException.h"
#include "db/mysql/DriverImpl.h"
#include "db/statements/SqlStatementsHandler.h"
#include "support/Eventually.h"
#include "support/FakeGroupsManager.h"
#include "support/FakeTimeSource.h"
#include "support/FileText.h"
#include "support/MariaDbFixture.h"
#include "support/RecordingReporter.h"
#include "support/ShippedCatalogue.h"
#include "support/TempDir.h"
#include "tests/support/RealTime.h"
#include "web/grid/JGInputFilters.h"
#include "web/grid/JsonGenerator.h"
#include "web/grid/JsonGeneratorQueryWrapper.h"
#include "web/grid/SessionData.h"
#include "web/grid/SessionDataCache.h"

namespace json_generator_test
{

using json_generator::JGInputFilters;
using json_generator::JsonGenerator;
using json_generator::SessionData;

// With 1001 keys taken per round, 2500 items need three rounds (1001, 2002, 2500), and a full
// session needs three inserts. Expected numbers below rest on this value.
constexpr std::int64_t kGridSessionItems = 2500;

// gsItems pages 2500 items by id; gsItemOwners maps items to their owners in its bulk action; gsPairs keeps
// two columns per session row; gsNothing matches no row; gsSlow sleeps in its fetch. The generator's settings,
// refusals and failed fetches are JsonGeneratorSettingsTest's.
const char* const kGridSessionQueries = R"cfg({"queryItems": [
  {"name": "gsItems",
   "columnMap": [
     {"frontendId": "id", "dbColumnId": "gs_items.id"},
     {"frontendId": "kind", "dbColumnId": "gs_items.kind"},
     {"frontendId": "name", "dbColumnId": "gs_items.name"}],
   "selectIntoSession": ["#SESSION.SELECT{gs_items.id} FROM gs_items #JOINS #WHERE{#FILTERS.WHERE, #SELECTION} #ORDERBY{#REQUESTED.ORDER} #ORDERBY.DEFAULT{gs_items.id}"],
   "fetchUsingSession": ["#SESSION.FETCH{#REQUESTED.COLUMNS, s} INNER JOIN gs_items ON gs_items.id = s.ID #JOINS #ORDERBY{#REQUESTED.ORDER} #ORDERBY.DEFAULT{gs_items.id}"]},
  {"name": "gsItemOwners",
   "columnMap": [{"mapInheritedFrom": "gsItems"}],
   "selectIntoSession": ["#SESSION.SELECT{gs_items.id} FROM gs_items #JOINS #WHERE{#FILTERS.WHERE, #SELECTION} #ORDERBY{#REQUESTED.ORDER} #ORDERBY.DEFAULT{gs_items.id}"],
   "fetchUsingSession": ["#SESSION.FETCH{#REQUESTED.COLUMNS, s} INNER JOIN gs_items ON gs_items.id = s.ID #JOINS #ORDERBY.DEFAULT{gs_items.id}"],
   "applyAction": ["SELECT gs_owners.owner_id FROM gs_owners WHERE gs_owners.item_id IN (#SESSION.IDS) ORDER BY gs_owners.owner_id"]},
  {"name": "gsPairs",
   "columnMap": [{"mapInheritedFrom": "gsItems"}],
   "sessionTableColumns": "ID BIGINT NOT NULL, kind INT NOT NULL, PRIMARY KEY (ID, kind)",
   "mainColumnId": "",
   "selectIntoSession": ["#SESSION.SELECT{gs_items.id, gs_items.kind} FROM gs_items #WHERE{gs_items.id <= 10, #FILTERS.WHERE} #ORDERBY.DEFAULT{gs_items.id}"],
   "fetchUsingSession": ["#SESSION.FETCH{#REQUESTED.COLUMNS, s} INNER JOIN gs_items ON gs_items.id = s.ID #ORDERBY.DEFAULT{gs_items.id}"]},
  {"name": "gsNothing",
   "columnMap": [{"mapInheritedFrom": "gsItems"}],
   "selectIntoSession": ["#SESSION.SELECT{gs_items.id} FROM gs_items #WHERE{gs_items.id < 0, #FILTERS.WHERE} #ORDERBY.DEFAULT{gs_items.id}"],
   "fetchUsingSession": ["#SESSION.FETCH{#REQUESTED.COLUMNS, s} INNER JOIN gs_items ON gs_items.id = s.ID"]},
  {"name": "gsSlow",
   "columnMap": [{"mapInheritedFrom": "gsItems"}],
   "selectIntoSession": ["#SESSION.SELECT{gs_items.id} FROM gs_items #WHERE{gs_items.id = 1, #FILTERS.WHERE} #ORDERBY.DEFAULT{gs_items.id}"],
   "fetchUsingSession": ["#SESSION.FETCH{#REQUESTED.COLUMNS, s} INNER JOIN gs_items ON gs_items.id = s.ID WHERE SLEEP(30) = 0"]}
]})cfg";

// Keeps column 0 of every row it is given, as the page's ids.
class GridSessionRecordingProcessor : public json_generator::DbResultProcessor
{
public:
    // With fullSession set, the generator selects the whole list: a page of 10 rows then leaves
    // 2500 keys in the session instead of 1001.
    explicit GridSessionRecordingProcessor(bool fullSession = false) : m_fullSession(fullSession) {}

    // Reads by position, so the id must be the first column fetched. Ids are appended, so the
    // tests take a new processor for each page.
    void process(dbc::ResultSet& rows, const std::vector<const json_generator::ColumnInfo*>&) override
    {
        // Counted before the rows are read: an empty fetch gives 1, a run without a fetch leaves
        // 0.
        ++calls;
        while (rows.next())
            ids.push_back(rows.getInt64(0));
    }
    bool requiresFullSession() const override { return m_fullSession; }

    std::vector<std::int64_t> ids;
    int calls = 0;

private:
    bool m_fullSession;
};

std::vector<std::int64_t> gridSessionIdRange(std::int64_t first, std::int64_t last)
{
    std::vector<std::int64_t> ids;
    for (std::int64_t id = first; id <= last; ++id)
        ids.push_back(id);
    return ids;
}

// The static members are made once for a suite, while the cache, clock, log and generator are new
// for each test, so no session outlives its test.
class GridSessionGeneratorTest : public ::testing::Test
{
protected:
    // Runs again for the derived suite, which inherits it. An item's kind is its id modulo 3, so
    // item 4 has kind 1. Item 9 has two owners, so four owned items give five owner ids.
    static void SetUpTestSuite()
    {
        database = std::make_unique<vqtest::MariaDbDatabase>("gridsession");
        database->query("CREATE TABLE gs_items (id BIGINT PRIMARY KEY, kind INT NOT NULL, name VARCHAR(32) NOT NULL)");
        database->query("CREATE TABLE gs_owners (item_id BIGINT NOT NULL, owner_id BIGINT NOT NULL)");
        // In chunks, as the client's statement length is limited.
        for (std::int64_t first = 1; first <= kGridSessionItems; first += 1000)
        {
            std::string values;
            // The second bound cuts the last chunk: the statements hold ids 1 to 1000, 1001 to
            // 2000 and 2001 to 2500.
            for (std::int64_t id = first; id < first + 1000 && id <= kGridSessionItems; ++id)
                values += (values.empty() ? "" : ",") + std::string("(") + std::to_string(id) + "," +
                          std::to_string(id % 3) + ",'item" + std::to_string(id) + "')";
            database->query("INSERT INTO gs_items VALUES " + values);
        }
        database->query("INSERT INTO gs_owners VALUES (4, 40), (7, 70), (9, 90), (9, 91), (12, 120)");
        driver = std::make_unique<dbc::my_sql::DriverImpl>();
        catalogue = vqtest::shippedMySqlCatalogue();
    }
    static void TearDownTestSuite()
    {
        catalogue.reset();
        driver.reset();
        database.reset();
    }

    void SetUp() override
    {
        connection = driver->createConnection(database->settings(), reporter, vqtest::realTime());
        makeGenerator("[Server]\nQueriesDebug=gsItems\n");
    }

    // A test calls this again to run with other settings. The cache is not touched, so sessions
    // stored earlier stay in it.
    void makeGenerator(const std::string& ini)
    {
        // The generator was built on the old configuration, so it is released first.
        generator.reset();
        configuration.reset();
        vqtest::writeFile(folder / "server.ini", ini);
        configuration = std::make_unique<utils::ConfigurationManager>(reporter, folder / "server.ini",
                                                                      utils::ConfigurationManager::Role::Server);
        generator = std::make_unique<JsonGenerator>(reporter, groups, *configuration, *catalogue, nullptr, cache, time,
                                                    kGridSessionQueries);
    }

    // The offset counts from zero, so page(3, 4) covers rows 4 to 7. A null request adds no grid
    // request at all, which is not the same as passing "{}".
    static JGInputFilters page(std::int64_t offset, std::int64_t count, const char* request = nullptr)
    {
        JGInputFilters inputs;
        inputs.add(json_generator::input::Range{offset, count});
        if (request != nullptr)
            inputs.add(json_generator::input::GridRequest{utils::JsonValue::parseTextDefault(request)});
        return inputs;
    }

    static web::SessionKey sessionOf(unsigned char user, unsigned char session = 1)
    {
        web::SessionKey key;
        key.sessionId.data[0] = session;
        boost::uuids::uuid userId{};
        userId.data[15] = user;
        key.userId = json_generator::UserUuid(userId);
        return key;
    }

    json_generator::QueryResultSummary produce(GridSessionRecordingProcessor& processor, const std::string& name,
                                               const JGInputFilters& inputs, unsigned char user = 1,
                                               const std::string& variant = {})
    {
        const web::SessionKey key = sessionOf(user);
        return generator->produceWithSession(processor, name, *connection, inputs, key.userId, key, variant);
    }

    // Gives the stored pointer itself, or null without an entry, so comparing two results shows
    // whether the cache entry was replaced.
    std::shared_ptr<SessionData> cached(const std::string& key, unsigned char user = 1)
    {
        const std::any value = cache.get(sessionOf(user), key, true);
        return value.has_value() ? std::any_cast<std::shared_ptr<SessionData>>(value) : nullptr;
    }

    int loggedCount(const std::string& fragment) const
    {
        int count = 0;
        for (const auto& [level, text] : reporter.lines())
            count += text.find(fragment) != std::string::npos ? 1 : 0;
        return count;
    }

    static std::unique_ptr<vqtest::MariaDbDatabase> database;
    static std::unique_ptr<dbc::my_sql::DriverImpl> driver;
    static std::unique_ptr<dbc::SqlStatementsHandler> catalogue;

    vqtest::TempDir folder{"gridsession"};
    vqtest::RecordingReporter reporter;
    vqtest::FakeTimeSource time{utils::TimePoint(utils::Ticks(utils::kTicksPerDay * 365 * 50))};
    vqtest::FakeGroupsManager groups;
    // Three hours is far more than the 180 seconds one test advances, so the rebuild there comes
    // from the session's own age.
    web::SessionDataCache cache{utils::Ticks(3 * utils::kTicksPerHour), time};
    std::unique_ptr<utils::ConfigurationManager> configuration;
    std::unique_ptr<JsonGenerator> generator;
    dbc::ConnectionPtr connection;
};

std::unique_ptr<vqtest::MariaDbDatabase> GridSessionGeneratorTest::database;
std::unique_ptr<dbc::my_sql::DriverImpl> GridSessionGeneratorTest::driver;
std::unique_ptr<dbc::SqlStatementsHandler> GridSessionGeneratorTest::catalogue;

// Follows one session as it grows from 1001 keys to 2002 and then 2500. Until the table runs out,
// the count is what is held so far, not the size of the list.
TEST_F(GridSessionGeneratorTest, FirstPageBuildsTheSessionAndLaterPagesTopUpACopy)
{
    GridSessionRecordingProcessor first;
    const auto built = produce(first, "gsItems", page(0, 50));
    EXPECT_TRUE(built.sessionRefreshed);
    EXPECT_EQ(first.ids, gridSessionIdRange(1, 50));
    // Limited to the session size, asking one row more: the count is not final.
    EXPECT_EQ(built.totalCount, 1001u);
    EXPECT_FALSE(built.isTotalCountReal);
    EXPECT_EQ(built.maxId, std::optional<std::int64_t>(kGridSessionItems));
    EXPECT_TRUE(reporter.contains("JsonGeneratorEngine query 'gsItems' not fulfilled from the session cache"));

    const std::shared_ptr<SessionData> held = cached("gsItems");
    ASSERT_NE(held, nullptr);
    // A copy by value, because held alone would also show a change made in place and the
    // comparison below would prove nothing.
    const SessionData before = *held;

    // A page inside the rows held is served from them as they are.
    GridSessionRecordingProcessor inside;
    const auto served = produce(inside, "gsItems", page(50, 50, R"({"forceRefresh": false})"));
    EXPECT_FALSE(served.sessionRefreshed);
    EXPECT_EQ(inside.ids, gridSessionIdRange(51, 100));
    EXPECT_EQ(served.totalCount, 1001u);
    EXPECT_EQ(cached("gsItems"), held);

    // A page past them tops the session up.
    GridSessionRecordingProcessor second;
    // The page ends at row 1050 but 1001 keys are held, so another round is selected: 1001 + 1001
    // = 2002. The rows already held are kept, so this is no refresh.
    const auto reused = produce(second, "gsItems", page(1000, 50, R"({"forceRefresh": false})"));
    EXPECT_FALSE(reused.sessionRefreshed);
    EXPECT_EQ(second.ids, gridSessionIdRange(1001, 1050));
    EXPECT_EQ(reused.totalCount, 2002u);
    EXPECT_TRUE(reporter.contains("JsonGeneratorEngine query 'gsItems'  fulfilled from the session cache"));

    // A reader of the old session sees it as it was; the cache holds the topped-up copy.
    EXPECT_EQ(held->rows, before.rows);
    EXPECT_EQ(held->totalCount, 1001u);
    // A new object with the old creation time: topping up replaces the entry but does not make the
    // session younger.
    const std::shared_ptr<SessionData> now = cached("gsItems");
    ASSERT_NE(now, held);
    EXPECT_EQ(now->totalCount, 2002u);
    EXPECT_EQ(now->createdAt, held->createdAt);

    GridSessionRecordingProcessor third;
    // The page would end at 2550, beyond the 2002 held, and the next round finds just 498 keys.
    // Falling short of its limit makes 2500 the real total.
    const auto complete = produce(third, "gsItems", page(2450, 100, R"({"forceRefresh": false})"));
    EXPECT_EQ(third.ids, gridSessionIdRange(2451, 2500));
    EXPECT_EQ(complete.totalCount, static_cast<std::uint64_t>(kGridSessionItems));
    EXPECT_TRUE(complete.isTotalCountReal);
}

// A grid request without forceRefresh counts as asking for a refresh, while no grid request at all
// reuses the session, as an explicit false does.
TEST_F(GridSessionGeneratorTest, AGridRequestRebuildsUnlessItSaysForceRefreshFalse)
{
    struct Case
    {
        const char* request;
        bool rebuilt;
    };
    const Case cases[] = {
        {nullptr, false}, {R"({"forceRefresh": false})", false}, {"{}", true}, {R"({"forceRefresh": true})", true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.request != nullptr ? c.request : "no grid request");
        // The first produce below sends no grid request and would otherwise reuse the session of
        // the previous case.
        cache.invalidateAll();
        GridSessionRecordingProcessor build;
        ASSERT_TRUE(produce(build, "gsItems", page(0, 10)).sessionRefreshed);
        GridSessionRecordingProcessor next;
        EXPECT_EQ(produce(next, "gsItems", page(0, 10, c.request)).sessionRefreshed, c.rebuilt);
        EXPECT_EQ(next.ids, gridSessionIdRange(1, 10));
    }
}

TEST_F(GridSessionGeneratorTest, AChangedListIsRebuiltEvenWhenTheRequestAsksForTheCachedSession)
{
    GridSessionRecordingProcessor build;
    produce(build, "gsItems", page(0, 5, R"({"forceRefresh": false})"));

    GridSessionRecordingProcessor sorted;
    // Starting at 2500 shows that the whole table was sorted: reversing the 1001 keys held would
    // have started at 1001.
    const auto resorted = produce(
        sorted, "gsItems", page(0, 5, R"({"forceRefresh": false, "sortOrders": [{"column": "id", "ascend": false}]})"));
    EXPECT_TRUE(resorted.sessionRefreshed);
    EXPECT_EQ(sorted.ids, (std::vector<std::int64_t>{2500, 2499, 2498, 2497, 2496}));

    GridSessionRecordingProcessor same;
    EXPECT_FALSE(produce(same, "gsItems",
                         page(5, 5, R"({"forceRefresh": false, "sortOrders": [{"column": "id", "ascend": false}]})"))
                     .sessionRefreshed);
    EXPECT_EQ(same.ids, (std::vector<std::int64_t>{2495, 2494, 2493, 2492, 2491}));
}

// With the setting at 10, the first page still gets 101 keys, more than the setting and the page
// need. The second ends at row 150 + 50 = 200 and gets 201. The last key is the extra one that
// shows more rows follow.
TEST_F(GridSessionGeneratorTest, ANewSessionHoldsAtLeastTheSessionSizeAndReachesThePageAskedFor)
{
    makeGenerator("[Server]\nQuerySessionSize=10\n");
    struct Case
    {
        std::int64_t offset;
        std::int64_t count;
        std::uint64_t held;
    };
    for (const Case& c : {Case{0, 50, 101}, Case{150, 50, 201}})
    {
        SCOPED_TRACE(c.offset);
        // With the first session still valid, the second case would top it up instead of building
        // a new one.
        cache.invalidateAll();
        GridSessionRecordingProcessor processor;
        const auto summary = produce(processor, "gsItems", page(c.offset, c.count));
        EXPECT_EQ(summary.totalCount, c.held);
        EXPECT_FALSE(summary.isTotalCountReal);
        EXPECT_EQ(processor.ids, gridSessionIdRange(c.offset + 1, c.offset + c.count));
    }
}

// An old session still serves later pages, so paging on stays within one set of rows. The later
// page must be asked for first here, because the first page renews the session.
TEST_F(GridSessionGeneratorTest, AnExpiredSessionIsRebuiltOnlyForTheFirstPage)
{
    GridSessionRecordingProcessor build;
    produce(build, "gsItems", page(0, 10));
    time.advance(utils::Ticks(180 * utils::kTicksPerSecond));

    GridSessionRecordingProcessor later;
    EXPECT_FALSE(produce(later, "gsItems", page(10, 10, R"({"forceRefresh": false})")).sessionRefreshed);
    EXPECT_EQ(later.ids, gridSessionIdRange(11, 20));

    GridSessionRecordingProcessor first;
    EXPECT_TRUE(produce(first, "gsItems", page(0, 10, R"({"forceRefresh": false})")).sessionRefreshed);
    EXPECT_EQ(cached("gsItems")->createdAt, time.now());
}

// The variant is stored under the list name, an underscore and the variant name. It counts the
// 2500 rows without calling the processor, and the list's own session keeps its partial count.
TEST_F(GridSessionGeneratorTest, TheCountVariantKeepsItsOwnEntryAndFetchesNoPage)
{
    GridSessionRecordingProcessor list;
    produce(list, "gsItems", page(0, 10));
    GridSessionRecordingProcessor count;
    const auto summary = produce(count, "gsItems", page(0, 10), 1, "totalCount");
    EXPECT_EQ(count.calls, 0);
    EXPECT_EQ(summary.totalCount, static_cast<std::uint64_t>(kGridSessionItems));
    EXPECT_TRUE(summary.isTotalCountReal);
    ASSERT_NE(cached("gsItems_totalCount"), nullptr);
    EXPECT_NE(cached("gsItems_totalCount"), cached("gsItems"));
    EXPECT_EQ(cached("gsItems")->totalCount, 1001u);
}

// Both users have the same session id and the second asks for the cached session, yet one is
// built, because the user is part of the key. A shared entry would show one user the rows selected
// for another.
TEST_F(GridSessionGeneratorTest, TwoUsersWithOneSessionIdGetSeparateSessions)
{
    GridSessionRecordingProcessor first;
    produce(first, "gsItems", page(0, 10), 1);
    GridSessionRecordingProcessor second;
    EXPECT_TRUE(produce(second, "gsItems", page(0, 10, R"({"forceRefresh": false})"), 2).sessionRefreshed);
    ASSERT_NE(cached("gsItems", 1), nullptr);
    ASSERT_NE(cached("gsItems", 2), nullptr);
    EXPECT_NE(cached("gsItems", 1), cached("gsItems", 2));
    EXPECT_EQ(cached("gsItems", 2)->userId, sessionOf(2).userId);
}

// The processor asks for the full session, so the usual limit does not apply and the count is real
// at once. The inserts hold 1000, 1000 and 500 keys.
TEST_F(GridSessionGeneratorTest, AFullSessionPageOf2500KeysIsInsertedInChunksOf1000)
{
    GridSessionRecordingProcessor full(true);
    const auto summary = produce(full, "gsItems", page(0, kGridSessionItems));
    EXPECT_EQ(summary.totalCount, static_cast<std::uint64_t>(kGridSessionItems));
    EXPECT_TRUE(summary.isTotalCountReal);
    EXPECT_EQ(full.ids, gridSessionIdRange(1, kGridSessionItems));
    EXPECT_EQ(loggedCount("JsonGenerator >>>INSERT INTO"), 3);

    // A page past the session's rows reads an empty session table.
    GridSessionRecordingProcessor beyond;
    produce(beyond, "gsItems", page(5000, 10, R"({"forceRefresh": false})"));
    EXPECT_EQ(beyond.calls, 1);
    EXPECT_TRUE(beyond.ids.empty());
}

TEST_F(GridSessionGeneratorTest, MultiColumnSessionRowsArePagedWithAllTheirColumns)
{
    GridSessionRecordingProcessor processor;
    const auto summary = produce(processor, "gsPairs", page(3, 4));
    EXPECT_EQ(summary.totalCount, 10u);
    EXPECT_TRUE(summary.isTotalCountReal);
    EXPECT_EQ(processor.ids, gridSessionIdRange(4, 7));
    const std::shared_ptr<SessionData> session = cached("gsPairs");
    ASSERT_NE(session, nullptr);
    // This list uses the form with several values per row. Index 3 is the fourth row: id 4 with
    // kind 4 % 3 = 1.
    const auto* rows = std::get_if<SessionData::Rows>(&session->rows);
    ASSERT_NE(rows, nullptr);
    EXPECT_EQ(rows->at(3), (std::vector<std::int64_t>{4, 1}));
}

// The main thread blocks in a fetch that sleeps for 30 seconds while a second thread ends it. The
// error must arrive as an interruption and not as an empty page.
TEST_F(GridSessionGeneratorTest, ACancelledFetchLeavesAsTheDatabaseInterruption)
{
    GridSessionRecordingProcessor build;
    produce(build, "gsItems", page(0, 10));

    // Polls until the sleeping statement shows up, since a kill sent earlier would hit nothing. It
    // goes through database because connection is busy with the fetch.
    std::thread killer([] {
        std::string id;
        const bool found = vqtest::eventually([&id] {
            // This query's own text contains SLEEP(30) too, so the second condition keeps it from
            // finding itself.
            id = database->query("SELECT ID FROM information_schema.PROCESSLIST WHERE INFO LIKE '%SLEEP(30)%' AND "
                                 "INFO NOT LIKE '%PROCESSLIST%'");
            return !id.empty();
        });
        if (found)
            database->query("KILL QUERY " + id);
    });
    GridSessionRecordingProcessor processor;
    try
    {
        produce(processor, "gsSlow", page(0, 1));
        ADD_FAILURE() << "the cancelled fetch was answered";
    }
    catch (const dbc::SQLException& e)
    {
        EXPECT_TRUE(e.isQueryInterrupted()) << e.what();
    }
    killer.join();
    EXPECT_TRUE(reporter.contains("JSONGenerator query has been cancelled/timed out for item: gsSlow"));
}

// The keys a bulk action gets, with the count and whether the callback ran.
struct GridSessionSelection
{
    // A count of -1 means forEachSelectedKey gave no value, and 0 that no row matched; any is
    // false for both.
    bool any = false;
    std::int64_t count = -1;
    std::vector<std::int64_t> keys;
    int calls = 0;
};

// The wrapper's generator stores its sessions in the base fixture's cache, so cached() sees what
// pageList builds and a test can prepare a complete, partial or stale session before selecting.
class GridSessionSelectionTest : public GridSessionGeneratorTest
{
protected:
    void SetUp() override
    {
        GridSessionGeneratorTest::SetUp();
        wrapperRoot = std::make_unique<vqtest::TempDir>("gridsessionroot");
        // The wrapper is given a folder and not the query text, so the file must be there before
        // it is built.
        vqtest::writeFile(wrapperRoot->path() / "queries.cfg", kGridSessionQueries);
        wrapper = std::make_unique<json_generator::JsonGeneratorQueryWrapper>(
            reporter, groups, *configuration, *catalogue, nullptr, cache, time, wrapperRoot->path());
    }

    // The page of 10 rows does not limit the selection: a bulk action covers the whole list, up to
    // 2500 keys here.
    GridSessionSelection select(const std::string& name, const char* request = R"({"forceRefresh": false})")
    {
        GridSessionSelection result;
        const web::SessionKey key = sessionOf(1);
        const std::optional<std::int64_t> handed = wrapper->forEachSelectedKey(
            name, *connection, page(0, 10, request), key.userId, key, [&result](std::vector<std::int64_t>& keys) {
                ++result.calls;
                result.keys = keys;
            });
        result.any = handed.value_or(0) > 0;
        result.count = handed.value_or(-1);
        return result;
    }

    // A session of the list as the wrapper's own generator pages it.
    void pageList(const std::string& name, bool full)
    {
        // With full set the session is complete although 10 rows are asked for; otherwise it stops
        // at 1001 keys. No grid request is sent, so a valid session would be reused.
        GridSessionRecordingProcessor processor(full);
        const web::SessionKey key = sessionOf(1);
        wrapper->generator().produceWithSession(processor, name, *connection, page(0, 10), key.userId, key, {});
    }

    std::unique_ptr<vqtest::TempDir> wrapperRoot;
    std::unique_ptr<json_generator::JsonGeneratorQueryWrapper> wrapper;
};

// A selection must cover the whole list. A session cut off at 1001 keys would leave out 1499 rows,
// so the keys are then selected anew.
TEST_F(GridSessionSelectionTest, ACompleteCachedSessionIsReusedAndAnIncompleteOneIsNot)
{
    pageList("gsItems", true);
    const GridSessionSelection fromSession = select("gsItems");
    EXPECT_TRUE(fromSession.any);
    EXPECT_EQ(fromSession.count, kGridSessionItems);
    EXPECT_EQ(fromSession.keys, gridSessionIdRange(1, kGridSessionItems));
    EXPECT_TRUE(reporter.contains("Action in 'gsItems' is performing for 2500 rows (data from session are used)"));

    // Both resets are needed: the log still holds the line checked for absence below, and pageList
    // would otherwise reuse the complete session.
    reporter.clear();
    cache.invalidateAll();
    pageList("gsItems", false);
    ASSERT_FALSE(cached("gsItems")->isTotalCountReal);
    const GridSessionSelection collected = select("gsItems");
    EXPECT_EQ(collected.count, kGridSessionItems);
    EXPECT_EQ(collected.keys, gridSessionIdRange(1, kGridSessionItems));
    EXPECT_TRUE(reporter.contains("Action in 'gsItems' is performing for 2500 rows"));
    EXPECT_FALSE(reporter.contains("(data from session are used)"));
    // The selection stored nothing: the cached session is still the incomplete one.
    EXPECT_FALSE(cached("gsItems")->isTotalCountReal);
}

// Invalidating leaves the session in the cache as stale. To use it, forceRefresh false is not
// enough and forceUseSessionCache is needed. The keys are the same either way, so the log shows
// the source.
TEST_F(GridSessionSelectionTest, AStaleSessionIsUsedOnlyWhenTheRequestForcesTheCache)
{
    pageList("gsItems", true);
    cache.invalidateAll();
    select("gsItems");
    EXPECT_FALSE(reporter.contains("(data from session are used)"));
    const GridSessionSelection forced = select("gsItems", R"({"forceRefresh": false, "forceUseSessionCache": true})");
    EXPECT_EQ(forced.count, kGridSessionItems);
    EXPECT_TRUE(reporter.contains("(data from session are used)"));
}

// The action replaces item ids by owner ids: of the 2500 items, 4, 7, 9 and 12 have owners, which
// gives five keys. The count is that of the keys handed over, not of the items selected.
TEST_F(GridSessionSelectionTest, TheBulkActionTurnsSelectedRowsIntoItsOwnKeys)
{
    // Without a session the selection statements feed the action as a subquery.
    const GridSessionSelection collected = select("gsItemOwners");
    EXPECT_EQ(collected.keys, (std::vector<std::int64_t>{40, 70, 90, 91, 120}));

    // A complete cached session hands its keys to the action as a list.
    pageList("gsItemOwners", true);
    reporter.clear();
    const GridSessionSelection fromSession = select("gsItemOwners");
    EXPECT_EQ(fromSession.keys, (std::vector<std::int64_t>{40, 70, 90, 91, 120}));
    EXPECT_EQ(fromSession.count, 5);
    EXPECT_TRUE(reporter.contains("(data from session are used)"));
}

// A list without matching rows answers 0, while one with two columns per row gives no value, as
// its rows are not single keys. The callback runs for neither.
TEST_F(GridSessionSelectionTest, NoRowOrMultiColumnRowsMeanNothingSelected)
{
    const GridSessionSelection none = select("gsNothing");
    EXPECT_FALSE(none.any);
    EXPECT_EQ(none.count, 0);
    EXPECT_EQ(none.calls, 0);

    const GridSessionSelection pairs = select("gsPairs");
    EXPECT_FALSE(pairs.any);
    EXPECT_EQ(pairs.count, -1);
    EXPECT_EQ(pairs.calls, 0);
}

// The callback may change the vector it gets. The cached session must keep its 2500 keys, or later
// pages and actions would work on the wrong rows.
TEST_F(GridSessionSelectionTest, TheCallbackCannotChangeTheCachedSession)
{
    pageList("gsItems", true);
    const web::SessionKey key = sessionOf(1);
    wrapper->forEachSelectedKey("gsItems", *connection, page(0, 10, R"({"forceRefresh": false})"), key.userId, key,
                                [](std::vector<std::int64_t>& keys) { keys.clear(); });
    EXPECT_EQ(cached("gsItems")->size(), static_cast<std::size_t>(kGridSessionItems));
}

}  // namespace json_generator_test
