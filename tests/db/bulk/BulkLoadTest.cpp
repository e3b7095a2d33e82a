#include <gtest/gtest.h>

#include <fstream>

#include "db/bulk/BulkLoadFile.h"
#include "db/bulk/SqlBulkSerializationException.h"
#include "db/bulk/SqlDailyEventsWriter.h"
#include "db/mysql/DriverImpl.h"
#include "support/MariaDbFixture.h"
#include "support/MariaDbSchema.h"
#include "support/RecordingReporter.h"
#include "tests/support/RealTime.h"

namespace
{

class BulkLoadTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        database = std::make_unique<vqtest::MariaDbDatabase>("bulk");
        driver = std::make_unique<dbc::my_sql::DriverImpl>();
        catalogue = vqtest::shippedMySqlCatalogue();
    }
    static void TearDownTestSuite()
    {
        driver.reset();
        database.reset();
        catalogue.reset();
    }
    void SetUp() override { connection = driver->createConnection(database->settings(), reporter, vqtest::realTime()); }
    void run(const std::string& sql)
    {
        connection->createStatement()->execute(dbc::SqlRequest(dbc::sqlStatement<"MISC">(), sql));
    }

    static std::unique_ptr<vqtest::MariaDbDatabase> database;
    static std::unique_ptr<dbc::my_sql::DriverImpl> driver;
    static std::unique_ptr<dbc::SqlStatementsHandler> catalogue;
    vqtest::RecordingReporter reporter;
    dbc::ConnectionPtr connection;
};

std::unique_ptr<vqtest::MariaDbDatabase> BulkLoadTest::database;
std::unique_ptr<dbc::my_sql::DriverImpl> BulkLoadTest::driver;
std::unique_ptr<dbc::SqlStatementsHandler> BulkLoadTest::catalogue;

TEST_F(BulkLoadTest, AwkwardValuesRoundTripThroughARealTable)
{
    run("CREATE TABLE bulk_t (id INT, txt TEXT, bin BLOB, at DATETIME(3), d DATE)");
    const std::vector<std::optional<std::string>> values = {
        "tab\there",
        "new\nline",
        "cr\rreturn",
        "back\\slash",
        "\\N",
        "quote ' and \"",
        std::nullopt,
        "",
        "caf\xC3\xA9 \xF0\x9F\x98\x80",
        "end\\",
        "\\t literal",
    };
    const auto when = utils::TimePoint(utils::Ticks(1709212455LL * utils::kTicksPerSecond + 1'230'000));
    dbc::BulkLoadFile file(*catalogue, nullptr);
    file.write([&](dbc::SqlBulkSerializer* s) {
        for (std::size_t i = 0; i < values.size(); ++i)
        {
            s->writeInt(static_cast<std::int64_t>(i), 4, false);
            if (values[i])
            {
                s->writeString(*values[i], true);
                s->writeBytes(values[i]->data(), values[i]->size());
            }
            else
            {
                s->writeNull(dbc::BulkColumnType_WString);
                s->writeNull(dbc::BulkColumnType_Binary);
            }
            s->setDateTime(when);
            s->writeDateTime(false);
            s->setDate(when);
            s->writeDate(false);
            s->endRow();
        }
        return true;
    });
    const auto path = file.filePath();
    file.loadIntoTable(connection.get(), "bulk_t", "id, txt, bin, at, d");

    auto query = connection->prepareStatement(
        dbc::SqlRequest(dbc::sqlStatement<"MISC">(), "SELECT txt, bin, at, d FROM bulk_t WHERE id = ?"));
    for (std::size_t i = 0; i < values.size(); ++i)
    {
        query->setInt32(0, static_cast<std::int32_t>(i));
        auto rs = query->executeQuery();
        ASSERT_TRUE(rs && rs->next()) << i;
        EXPECT_EQ(rs->isNull(0), !values[i]) << i;
        EXPECT_EQ(rs->isNull(1), !values[i]) << i;
        if (values[i])
        {
            EXPECT_EQ(rs->getString(0), *values[i]) << i;
            EXPECT_EQ(rs->getString(1), *values[i]) << i;
        }
    }
    EXPECT_EQ(database->query("SELECT DISTINCT at, d FROM bulk_t"), "2024-02-29 13:14:15.123\t2024-02-29\n");
    EXPECT_EQ(database->query("SELECT COUNT(*) FROM bulk_t"), std::to_string(values.size()) + "\n");
    EXPECT_TRUE(std::filesystem::exists(path));
}

TEST_F(BulkLoadTest, TheFileIsDeletedWithItsBatch)
{
    std::filesystem::path path;
    {
        dbc::BulkLoadFile file(*catalogue, nullptr);
        file.write([](dbc::SqlBulkSerializer*) { return true; });
        path = file.filePath();
        EXPECT_TRUE(std::filesystem::exists(path));
    }
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(BulkLoadTest, WriterFailureAndBadTableAreReported)
{
    dbc::BulkLoadFile file(*catalogue, nullptr);
    try
    {
        file.write([](dbc::SqlBulkSerializer*) { return false; });
        FAIL();
    }
    catch (const dbc::SqlBulkSerializationException& e)
    {
        EXPECT_EQ(std::string(e.what()),
                  "Failed to serialize data in file '" + file.directory().string() + "' for bulk insertion");
        EXPECT_FALSE(e.isRecoverable());
    }
    EXPECT_THROW(file.loadIntoTable(connection.get(), "bulk_t; DROP TABLE config", "id"), std::invalid_argument);
}

TEST_F(BulkLoadTest, TheClientSendsNoFileOutsideThePrivateDirectory)
{
    run("CREATE TABLE stolen (line TEXT)");
    const auto outside = std::filesystem::temp_directory_path() / ("vq-not-bulk-" + std::to_string(::getpid()));
    std::ofstream(outside) << "secret\n";
    EXPECT_THROW(run("LOAD DATA LOCAL INFILE '" + outside.string() + "' INTO TABLE stolen"), dbc::SQLException);
    std::filesystem::remove(outside);
    EXPECT_EQ(database->query("SELECT COUNT(*) FROM stolen"), "0\n");
    // The session stays usable after the refusal.
    EXPECT_NO_THROW(run("SELECT 1"));
}

TEST_F(BulkLoadTest, DailyCountersMergeIntoStoredCounts)
{
    vqtest::createShippedMySqlSchema(*connection);
    const std::int64_t day = 19782LL * utils::kTicksPerDay;  // 2024-02-29
    auto t = [](std::int64_t ticks) { return utils::TimePoint(utils::Ticks(ticks)); };
    dbc::SqlDailyEventsWriter writer(7);
    // Two items of one day, one flagged: all 2, stored 1. Either side of midnight: two days.
    writer.add(t(day + 10), 1, 1);
    writer.add(t(day + 20), 0, 1);
    writer.add(t(day + utils::kTicksPerDay - 1), 1, 1);
    writer.add(t(day + utils::kTicksPerDay), 1, 1);
    auto taken = writer.writeAndTake(*connection, *catalogue);
    EXPECT_EQ(taken.size(), 2u);
    EXPECT_TRUE(writer.days().empty());
    writer.writeAll(*connection, *catalogue);  // nothing left to write
    EXPECT_EQ(database->query("SELECT client_id, day, all_events, stored_events FROM daily_events ORDER BY day"),
              "7\t2024-02-29\t3\t2\n7\t2024-03-01\t1\t1\n");

    dbc::SqlDailyEventsSyncWriter sync(7);
    sync.add(t(day), 5, 6);
    sync.flush(*connection, *catalogue);
    EXPECT_TRUE(sync.days().empty());
    EXPECT_EQ(database->query("SELECT all_events, stored_events FROM daily_events WHERE day = '2024-02-29'"), "9\t7\n");
    EXPECT_EQ(dbc::SqlDailyEventsWriter::dayStart(t(-1)), -utils::kTicksPerDay);
}

TEST_F(BulkLoadTest, FailedFlushKeepsTheCounts)
{
    auto missingTable = dbc::SqlStatementsHandler::fromText(
        dbc::EDbmsType_MySQL, R"json({"macros": {}, "statements": {"START_TRANSACTION": "START TRANSACTION",
        "COMMIT": "COMMIT", "ROLLBACK": "ROLLBACK",
        "UPDATE_DAILY_EVENTS": "INSERT INTO no_such_table VALUES (?, ?, ?, ?)"}})json");
    dbc::SqlDailyEventsSyncWriter sync(3);
    sync.add(utils::TimePoint(utils::Ticks(0)), 1, 2);
    EXPECT_THROW(sync.flush(*connection, *missingTable), dbc::SQLException);
    ASSERT_EQ(sync.days().size(), 1u);
    EXPECT_EQ(sync.days().begin()->second, dbc::SqlDailyEventsWriter::Counters(1, 2));
}

}  // namespace
