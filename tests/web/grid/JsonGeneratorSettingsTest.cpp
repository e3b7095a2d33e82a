// What the grid generator decides before and around its statements: its settings, the requests it refuses,
// how a failed fetch leaves, and which queries depend on the computer groups. The session statements it
// writes run on MariaDB in JsonGeneratorTest; here a scripted session stands in.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/config/ConfigurationManager.h"
#include "common/utils/Ticks.h"
#include "db/mysql/MySQLException.h"
#include "db/statements/SqlStatementsHandler.h"
#include "support/FakeConnection.h"
#include "support/FakeGroupsManager.h"
#include "support/FakeResultSet.h"
#include "support/FakeTimeSource.h"
#include "support/FileText.h"
#include "support/RecordingReporter.h"
#include "support/ShippedCatalogue.h"
#include "support/TempDir.h"
#include "web/grid/JGInputFilters.h"
#include "web/grid/JsonGenerator.h"
#include "web/grid/JsonGeneratorError.h"
#include "web/grid/JsonGeneratorQueryWrapper.h"
#include "web/grid/SessionDataCache.h"

namespace json_generator_settings_test
{

using json_generator::JGInputFilters;
using json_generator::JsonGenerator;

// gsItems pages items by id; gsBroken fetches from a table that does not exist.
const char* const kSettingsQueries = R"cfg({"queryItems": [
  {"name": "gsItems",
   "columnMap": [
     {"frontendId": "id", "dbColumnId": "gs_items.id"},
     {"frontendId": "name", "dbColumnId": "gs_items.name"}],
   "selectIntoSession": ["#SESSION.SELECT{gs_items.id} FROM gs_items #JOINS #WHERE{#FILTERS.WHERE, #SELECTION} #ORDERBY{#REQUESTED.ORDER} #ORDERBY.DEFAULT{gs_items.id}"],
   "fetchUsingSession": ["#SESSION.FETCH{#REQUESTED.COLUMNS, s} INNER JOIN gs_items ON gs_items.id = s.ID #JOINS #ORDERBY{#REQUESTED.ORDER} #ORDERBY.DEFAULT{gs_items.id}"]},
  {"name": "gsBroken",
   "columnMap": [{"mapInheritedFrom": "gsItems"}],
   "selectIntoSession": ["#SESSION.SELECT{gs_items.id} FROM gs_items #WHERE{#FILTERS.WHERE} #ORDERBY.DEFAULT{gs_items.id}"],
   "fetchUsingSession": ["#SESSION.FETCH{#REQUESTED.COLUMNS, s} INNER JOIN gs_no_such_table ON gs_no_such_table.id = s.ID"]}
]})cfg";

// Keeps column 0 of every row it is given.
class SettingsRecordingProcessor : public json_generator::DbResultProcessor
{
public:
    void process(dbc::ResultSet& rows, const std::vector<const json_generator::ColumnInfo*>&) override
    {
        while (rows.next())
            ids.push_back(rows.getInt64(0));
    }
    std::vector<std::int64_t> ids;
};

class JsonGeneratorSettingsTest : public ::testing::Test
{
protected:
    // An ini with nothing but its section leaves the settings at their defaults.
    void SetUp() override { makeGenerator("[Server]\n"); }

    void makeGenerator(const std::string& ini)
    {
        // A test may call this again to change the settings. The generator was built on the
        // configuration, so it goes first, and the configuration is released before its file is
        // rewritten. The cache, the clock and the groups stay the same objects.
        generator.reset();
        configuration.reset();
        vqtest::writeFile(folder / "server.ini", ini);
        configuration = std::make_unique<utils::ConfigurationManager>(reporter, folder / "server.ini",
                                                                      utils::ConfigurationManager::Role::Server);
        generator = std::make_unique<JsonGenerator>(reporter, groups, *configuration, *catalogue, nullptr, cache, time,
                                                    kSettingsQueries);
    }

    static web::SessionKey sessionOf(unsigned char user)
    {
        web::SessionKey key;
        // The session id is the same for each user number, so two keys from here differ only in
        // the last byte of the user id.
        key.sessionId.data[0] = 1;
        boost::uuids::uuid userId{};
        userId.data[15] = user;
        key.userId = json_generator::UserUuid(userId);
        return key;
    }

    json_generator::QueryResultSummary produce(SettingsRecordingProcessor& processor, const std::string& name)
    {
        JGInputFilters inputs;
        inputs.add(json_generator::input::Range{0, 10});
        // The page is asked for as user 1. A test that plants something in the cache under
        // sessionOf(1) and the query's name therefore hits the entry this call looks up.
        const web::SessionKey key = sessionOf(1);
        return generator->produceWithSession(processor, name, connection, inputs, key.userId, key, {});
    }

    // The order of these members matters. They are destroyed from the last to the first, so the
    // generator goes before the configuration, cache, groups, clock, reporter and catalogue it was
    // built with. The clock also has to exist before the cache that takes it.
    std::unique_ptr<dbc::SqlStatementsHandler> catalogue = vqtest::shippedMySqlCatalogue();
    vqtest::TempDir folder{"gridsettings"};
    vqtest::RecordingReporter reporter;
    // The fake clock starts at 365 * 50 = 18250 days in ticks. The cache and the generator are
    // given this same object, so both go by one time.
    vqtest::FakeTimeSource time{utils::TimePoint(utils::Ticks(utils::kTicksPerDay * 365 * 50))};
    vqtest::FakeGroupsManager groups;
    web::SessionDataCache cache{utils::Ticks(3 * utils::kTicksPerHour), time};
    std::unique_ptr<utils::ConfigurationManager> configuration;
    std::unique_ptr<JsonGenerator> generator;
    vqtest::FakeConnection connection;
};

TEST_F(JsonGeneratorSettingsTest, SettingsHaveTheirDefaultsAndTheSessionSizeItsFloor)
{
    EXPECT_EQ(generator->sessionExpiration(), utils::Ticks(180 * utils::kTicksPerSecond));
    EXPECT_EQ(generator->sessionSize(), 1000u);
    // A size of 10 lies below the floor and becomes 100. The expiration is read in seconds and 5
    // is taken as it is, although it is far below the default of 180.
    makeGenerator("[Server]\nQuerySessionSize=10\nJGSessionExpirationTime=5\n");
    EXPECT_EQ(generator->sessionSize(), 100u);
    EXPECT_EQ(generator->sessionExpiration(), utils::Ticks(5 * utils::kTicksPerSecond));
}

TEST_F(JsonGeneratorSettingsTest, UnknownQueriesAndForeignCacheValuesAreRefused)
{
    SettingsRecordingProcessor processor;
    try
    {
        produce(processor, "gsMissing");
        FAIL() << "an unknown query was answered";
    }
    catch (const json_generator::JsonGeneratorError& e)
    {
        EXPECT_STREQ(e.what(), "The gsMissing jsonGenerator handler definition not found in config file!");
    }
    // A plain int stands under the exact key and name that produce() uses. The generator must
    // notice the wrong type, and neither read the value as a session nor quietly replace it.
    cache.put(sessionOf(1), "gsItems", 42);
    try
    {
        produce(processor, "gsItems");
        FAIL() << "a foreign cache value was taken for a session";
    }
    catch (const json_generator::JsonGeneratorError& e)
    {
        EXPECT_STREQ(e.what(), "Wrong session context type! ");
    }
    // Neither reached the database.
    EXPECT_TRUE(connection.statements().empty());
}

TEST_F(JsonGeneratorSettingsTest, AFailedFetchIsLoggedAndPassedToTheCaller)
{
    // The session's one key; the fetch meets the error the server gives for a missing table.
    connection.onQuery = [](const vqtest::FakeConnection::Statement& s) -> dbc::ResultSetPtr {
        // Only the fetch of gsBroken names this table; its fill reads gs_items and succeeds. The
        // error therefore strikes after the session has been made.
        if (s.text.find("gs_no_such_table") != std::string::npos)
            throw dbc::my_sql::MySQLException("Table 'vq.gs_no_such_table' doesn't exist", "42S02", 1146, s.text);
        return std::make_unique<vqtest::FakeResultSet>(vqtest::FakeResultSet::textColumns({"id"}),
                                                       std::vector<vqtest::FakeResultSet::Row>{{"1"}});
    };
    // A page with rows missing must not be answered as if it were whole.
    SettingsRecordingProcessor processor;
    try
    {
        produce(processor, "gsBroken");
        FAIL() << "the failed fetch was swallowed";
    }
    catch (const std::runtime_error& e)
    {
        // The caller still sees the database's own message, with the table name in it.
        EXPECT_NE(std::string(e.what()).find("gs_no_such_table"), std::string::npos) << e.what();
    }
    EXPECT_TRUE(reporter.contains("The exception in fetchResults() for query item: gsBroken. "));
    // The error came in place of a result set, so the processor was never given a row.
    EXPECT_TRUE(processor.ids.empty());
    // The fetch ran once, after the session was filled.
    int fetches = 0;
    // The record also holds the statements of the fill, so only texts with the missing table are
    // counted. A silent second try of the fetch would make it 2.
    for (const auto& text : connection.texts())
        fetches += text.find("gs_no_such_table") != std::string::npos ? 1 : 0;
    EXPECT_EQ(fetches, 1);
}

TEST(GridSessionWrapperTest, GroupDependentQueriesAreNamedInFileOrderAndAFaultKeepsTheNamesBeforeIt)
{
    vqtest::RecordingReporter reporter;
    struct Case
    {
        const char* text;
        std::vector<std::string> names;
        bool logged;
    };
    // In the first case the marker is found in a plain string and in a list alike, and the names
    // come out as b, a, not sorted. In the second the item without a name ends the reading, so b
    // is kept and c is lost. A name that is a number and a text that is not JSON give no names at
    // all.
    const Case cases[] = {
        {R"({"queryItems": [{"name": "b", "s": "#SUBGROUPS.JOIN{x}"}, {"name": "plain", "s": "x"},
                           {"name": "a", "s": ["WHERE g = #GROUP.ID"]}]})",
         {"b", "a"},
         false},
        {R"({"queryItems": [{"name": "b", "s": "#GROUP.ID"}, {"s": "#GROUP.ID"}, {"name": "c", "s": "#GROUP.ID"}]})",
         {"b"},
         true},
        {R"({"queryItems": [{"name": 5, "s": "#GROUP.ID"}]})", {}, true},
        {"{not json", {}, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        // The reporter is shared by the cases, so a message left from one would be taken for the
        // next one's.
        reporter.clear();
        // A fault does not throw: the caller gets the names found so far, and the log is the only
        // sign that the list may be short.
        EXPECT_EQ(json_generator::JsonGeneratorQueryWrapper::readGroupDependentQueries(reporter, c.text), c.names);
        EXPECT_EQ(reporter.contains("JsonGenerator::getGroupDependentQueries"), c.logged);
    }
}

}  // namespace json_generator_settings_test
