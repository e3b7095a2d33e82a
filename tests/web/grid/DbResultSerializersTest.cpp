#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "common/json/JsonObject.h"
#include "common/json/JsonParserError.h"
#include "common/json/JsonValue.h"
#include "common/utils/SystemTimeSource.h"
#include "common/utils/UuidText.h"
#include "db/Connection.h"
#include "db/access/IConsoleUsersData.h"
#include "db/mysql/DriverImpl.h"
#include "support/Eventually.h"
#include "support/MariaDbFixture.h"
#include "support/RecordingReporter.h"
#include "support/ShippedDataAccess.h"
#include "support/SqlRequests.h"
#include "support/TempDir.h"
#include "web/access/VirtualUsersManager.h"
#include "web/grid/CsvExporter.h"
#include "web/grid/DbResultCsvSerializer.h"
#include "web/grid/DbResultJsonSerializer.h"
#include "web/grid/DbResultTotalCountSerializer.h"
#include "web/grid/JsonGeneratorError.h"
#include "web/grid/SingleDbResultJsonSerializer.h"
#include "web/grid/postprocessors/DetailLinkSerializationPostProcessor.h"
#include "web/grid/postprocessors/JsonParamsSource.h"

namespace
{

using json_generator::ColumnInfo;
using json_generator::FrontendType;

ColumnInfo gridColumn(std::string id, FrontendType type = FrontendType::Plain)
{
    ColumnInfo column;
    column.frontendId = std::move(id);
    column.frontendType = type;
    return column;
}

std::vector<const ColumnInfo*> pointers(const std::vector<ColumnInfo>& columns)
{
    std::vector<const ColumnInfo*> list;
    for (const auto& column : columns)
        list.push_back(&column);
    return list;
}

std::string readCsvWithPython(const std::filesystem::path& file)
{
    const std::string command =
        "/usr/bin/python3 -c \"import csv, json, sys; "
        "print(json.dumps(list(csv.reader(open(sys.argv[1], newline='', encoding='utf-8')))))\" '" +
        file.string() + "'";
    std::string output;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr)
        return output;
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        output.append(buffer, n);
    ::pclose(pipe);
    return output;
}

}  // namespace

class DbResultSerializersTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        database = std::make_unique<vqtest::MariaDbDatabase>("gridserial");
        database->query(
            "CREATE TABLE cells (id INT, flag VARCHAR(8), created DATETIME, day VARCHAR(20), uid VARBINARY(16), "
            "raw VARBINARY(4), mask BIGINT, cname VARCHAR(20), doc VARCHAR(40), note VARCHAR(10), tags VARCHAR(20))");
        database->query("INSERT INTO cells VALUES "
                        "(1, '1', '2024-05-06 07:08:09', '2024-05-06', UNHEX('0F1E2D3C00004000800000000000000A'), "
                        "UNHEX('00AB10'), 255, 'host', '{\"b\": 1, \"a\": [2]}', NULL, 'a&#1;b'), "
                        "(2, '0', NULL, '2024-05-06 01:02:03', UNHEX('00000000000000000000000000000001'), "
                        "UNHEX(''), -1, 'x\"y', ' 5 ', 'n', NULL), "
                        "(3, '2', NULL, NULL, UNHEX('0F1E2D3C00004000800000000000'), NULL, 0, NULL, NULL, NULL, "
                        "NULL)");
        driver = std::make_unique<dbc::my_sql::DriverImpl>();
    }
    static void TearDownTestSuite()
    {
        driver.reset();
        database.reset();
    }

    dbc::ResultSetPtr query(const std::string& sql)
    {
        if (!connection)
            connection = driver->createConnection(database->settings(), reporter);
        return connection->createStatement()->executeQuery(vqtest::misc(sql));
    }

    // Every kind of cell, nested members among them.
    std::vector<ColumnInfo> cellColumns() const
    {
        return {gridColumn("id"),
                gridColumn("computer/name"),
                gridColumn("flag", FrontendType::Boolean),
                gridColumn("created"),
                gridColumn("day", FrontendType::Timestamp),
                gridColumn("uid", FrontendType::Uuid),
                gridColumn("raw", FrontendType::Hex),
                gridColumn("mask", FrontendType::HexInt64),
                gridColumn("computer/mask", FrontendType::HexInt64),
                gridColumn("doc", FrontendType::Json),
                gridColumn("note"),
                gridColumn("alarm/tags")};
    }
    static constexpr const char* kCellSelect =
        "SELECT id, cname, flag, created, day, uid, raw, mask, mask, doc, note, tags FROM cells ORDER BY id";

    static std::unique_ptr<vqtest::MariaDbDatabase> database;
    static std::unique_ptr<dbc::my_sql::DriverImpl> driver;
    vqtest::RecordingReporter reporter;
    dbc::ConnectionPtr connection;
};

std::unique_ptr<vqtest::MariaDbDatabase> DbResultSerializersTest::database;
std::unique_ptr<dbc::my_sql::DriverImpl> DbResultSerializersTest::driver;

TEST_F(DbResultSerializersTest, JsonRowsWriteEachCellByItsTypeAndNestPrefixedColumnsLast)
{
    const auto columns = cellColumns();
    json_generator::DbResultJsonSerializer serializer({}, nullptr);
    auto rows = query(std::string(kCellSelect) + " LIMIT 2");
    serializer.process(*rows, pointers(columns));
    ASSERT_EQ(serializer.entities().size(), 2u);
    EXPECT_EQ(serializer.entities()[0],
              R"({"id": 1,"flag": true,"created": "2024-05-06T07:08:09Z","day": "2024-05-06Z",)"
              R"("uid": "0f1e2d3c-0000-4000-8000-00000000000a","raw": "00AB10","mask": "0xFF",)"
              R"("doc": {"a":[2],"b":1},"note": null,)"
              R"("alarm": {"tags": "a&#1;b"},"computer": {"name": "host","mask": "255"}})");
    EXPECT_EQ(serializer.entities()[1],
              R"({"id": 2,"flag": false,"created": null,"day": "2024-05-06T01:02:03Z",)"
              R"("uid": "00000000-0000-0000-0000-000000000001","raw": "","mask": "0xFFFFFFFFFFFFFFFF",)"
              R"("doc": 5,"note": "n","alarm": {"tags": null},"computer": {"name": "x\"y","mask": "-1"}})");
}

TEST_F(DbResultSerializersTest, BooleanCellsAreFalseOnlyForTheTextZero)
{
    const std::vector<ColumnInfo> columns = {gridColumn("b", FrontendType::Boolean)};
    json_generator::DbResultJsonSerializer serializer({}, nullptr);
    auto rows = query("SELECT '1' UNION ALL SELECT 'true' UNION ALL SELECT '2' UNION ALL SELECT '0' UNION ALL "
                      "SELECT '00' UNION ALL SELECT ''");
    serializer.process(*rows, pointers(columns));
    std::vector<std::string> expected;
    for (const char* value : {"true", "true", "true", "false", "true", "true"})
        expected.push_back(std::string(R"({"b": )") + value + "}");
    EXPECT_EQ(serializer.entities(), expected);
}

TEST_F(DbResultSerializersTest, JsonCellsAreEmbeddedAsJsonWhetherDocumentsOrBareValues)
{
    const std::vector<ColumnInfo> columns = {gridColumn("j", FrontendType::Json)};
    json_generator::DbResultJsonSerializer serializer({}, nullptr);
    auto rows = query(R"(SELECT '{"a": [1, "x"]}' UNION ALL SELECT '"text"' UNION ALL SELECT 'false' UNION ALL )"
                      R"(SELECT '-2.5')");
    serializer.process(*rows, pointers(columns));
    EXPECT_EQ(serializer.entities(), (std::vector<std::string>{R"({"j": {"a":[1,"x"]}})", R"({"j": "text"})",
                                                               R"({"j": false})", R"({"j": -2.5})"}));
    // Text that is no JSON at all is refused rather than written as something it is not.
    for (const char* text : {"'{\\\"a\\\": '", "'1, 2'", "'not json'"})
    {
        json_generator::DbResultJsonSerializer broken({}, nullptr);
        rows = query(std::string("SELECT ") + text);
        EXPECT_THROW(broken.process(*rows, pointers(columns)), utils::JsonParserError) << text;
    }
}

TEST_F(DbResultSerializersTest, FrontendFieldsChooseTheWrittenColumnsInAnyCase)
{
    const std::vector<ColumnInfo> columns = {gridColumn("id"), gridColumn("name"),
                                             gridColumn("uid", FrontendType::Uuid)};
    json_generator::DbResultJsonSerializer serializer({"NAME"}, nullptr);
    // The invisible Uuid column of the wrong size is still read but never written, so it cannot fail.
    auto rows = query("SELECT id, cname, UNHEX('00') FROM cells WHERE id = 1");
    serializer.process(*rows, pointers(columns));
    ASSERT_EQ(serializer.entities().size(), 1u);
    EXPECT_EQ(serializer.entities()[0], R"({"name": "host"})");
}

TEST_F(DbResultSerializersTest, AWrongUuidSizeStopsThePageAtThatRow)
{
    const auto columns = cellColumns();
    json_generator::DbResultJsonSerializer serializer({}, nullptr);
    auto rows = query(kCellSelect);
    try
    {
        serializer.process(*rows, pointers(columns));
        FAIL() << "the 14-byte UUID was written";
    }
    catch (const json_generator::JsonGeneratorError& e)
    {
        EXPECT_STREQ(e.what(), "Column defined as Uuid doesn't match uuid size");
    }
    EXPECT_EQ(serializer.entities().size(), 2u);
}

TEST_F(DbResultSerializersTest, AColumnCountMismatchIsRefused)
{
    const std::vector<ColumnInfo> columns = {gridColumn("id")};
    json_generator::DbResultJsonSerializer page({}, nullptr);
    auto rows = query("SELECT id, cname FROM cells");
    try
    {
        page.process(*rows, pointers(columns));
        FAIL();
    }
    catch (const json_generator::JsonGeneratorError& e)
    {
        EXPECT_STREQ(e.what(), "Number of columns returned from database (2) doesn't match number of frontend fields "
                               "used in select (1)");
    }
    json_generator::SingleDbResultJsonSerializer single;
    rows = query("SELECT id, cname FROM cells");
    EXPECT_THROW(single.process(*rows, pointers(columns)), json_generator::JsonGeneratorError);
}

TEST_F(DbResultSerializersTest, PageBodiesCarryTheCountHeaderTimeAndEntities)
{
    const std::vector<ColumnInfo> columns = {gridColumn("id")};
    json_generator::DbResultJsonSerializer page({}, nullptr);
    auto rows = query("SELECT id FROM cells WHERE id > 100");
    page.process(*rows, pointers(columns));
    json_generator::QueryResultSummary summary{12, true, 5, false};
    EXPECT_EQ(page.makeBody(summary),
              R"({"totalCount": 12,"isTotalCountReal": true,"maxId": 5,"totalTime": 0,"entities": []})");

    rows = query("SELECT id FROM cells ORDER BY id");
    page.process(*rows, pointers(columns));
    page.totalTime = 7;
    summary.maxId.reset();
    const auto reply = page.makeReply([&] { return page.makeBody(summary); });
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.getHeaderValues("Content-Type"), std::vector<std::string>{"application/json"});
    EXPECT_EQ(
        reply.joinedContent(),
        R"({"totalCount": 12,"isTotalCountReal": true,"totalTime": 7,"entities": [{"id": 1},{"id": 2},{"id": 3}]})");
    // The body is valid JSON for any reader.
    EXPECT_NO_THROW(utils::JsonValue::parseTextShared(reply.joinedContent(), true));

    json_generator::DbResultTotalCountSerializer count;
    EXPECT_TRUE(count.requiresFullSession());
    EXPECT_EQ(count.makeReply([&] {
                       return count.makeBody({3, false, -4, true});
                   })
                  .joinedContent(),
              R"({"totalCount": 3,"isTotalCountReal": false,"maxId": -4})");
}

TEST_F(DbResultSerializersTest, ASingleObjectIsTheFirstRowOrNothing)
{
    const std::vector<ColumnInfo> columns = {gridColumn("id"), gridColumn("computer/name")};
    json_generator::SingleDbResultJsonSerializer single;
    auto rows = query("SELECT id, cname FROM cells ORDER BY id");
    single.process(*rows, pointers(columns));
    EXPECT_EQ(single.makeBody({}), R"({"id": 1,"computer": {"name": "host"}})");
    rows = query("SELECT id, cname FROM cells WHERE id > 100");
    single.process(*rows, pointers(columns));
    EXPECT_EQ(single.makeReply([&] { return single.makeBody({}); }).joinedContent(), "");
}

TEST_F(DbResultSerializersTest, ACsvExportIsWrittenByTheExporterAndReadsBackWithPythonsCsvModule)
{
    vqtest::TempDir folder("grid-csv");
    const auto exportDirectory = folder.path() / "exports";
    utils::SystemTimeSource clock;
    json_generator::CsvExporter exporter(reporter, clock);
    const std::vector<ColumnInfo> columns = {
        gridColumn("id"),      gridColumn("computer/name"),           gridColumn("flag", FrontendType::Boolean),
        gridColumn("created"), gridColumn("doc", FrontendType::Json), gridColumn("tags"),
        gridColumn("note")};
    json_generator::DbResultCsvSerializer::PostProcessors processors;
    processors.push_back(std::make_unique<serialization_pp::DetailLinkSerializationPostProcessor>(
        serialization_pp::JsonParamsSource(utils::JsonValue::parseTextShared(
            R"({"columnName": "link", "urlTemplate": "/computers/{id}/{flag}"})", true))));
    auto serializer = std::make_shared<json_generator::DbResultCsvSerializer>(
        exportDirectory, std::move(processors),
        std::vector<std::string>{"id", "computer/name", "flag", "created", "DOC", "tags"}, reporter, exporter);

    // The exporter's thread runs the query on a connection of its own, as an export does.
    auto settings = database->settings();
    const auto reply = serializer->makeReply([&, serializer] {
        auto exportConnection = driver->createConnection(settings, reporter);
        auto rows = exportConnection->createStatement()->executeQuery(
            vqtest::misc("SELECT id, cname, flag, created, doc, tags, note FROM cells WHERE id < 3 ORDER BY id"));
        serializer->process(*rows, pointers(columns));
        return serializer->makeBody({});
    });
    ASSERT_EQ(reply.status, 200);
    const auto uuid = utils::parseUuid(
        utils::JsonValue::parseTextShared(reply.joinedContent(), true)->asObject().find("uuid")->asString());
    ASSERT_TRUE(
        vqtest::eventually([&] { return exporter.state(uuid) == json_generator::CsvExporter::State::Finished; }));
    const auto file = exportDirectory / utils::toUuidString(uuid);
    EXPECT_EQ(serializer->exportFile(), file);
    ASSERT_TRUE(std::filesystem::exists(file));
    // "computer/name" is one column here, the tags' separators become ';' and the link names the row;
    // the unwanted note column is not written.
    EXPECT_EQ(readCsvWithPython(file),
              R"([["id", "computer/name", "flag", "created", "doc", "tags", "link"], )"
              R"(["1", "host", "true", "2024-05-06T07:08:09Z", "{\"b\": 1, \"a\": [2]}", "a;b", "/computers/1/true"], )"
              R"(["2", "x\"y", "false", "null", " 5 ", "null", "/computers/2/false"]])"
              "\n");
}

TEST(DbResultSerializersSystemUserTest, MembersOfTheVirtualUserAreWrittenAsItInJsonPagesOnly)
{
    // Two system users of one name fold into the virtual user.
    vqtest::ShippedDataAccess db("gridsysuser");
    const std::string member = "00000000-0000-0000-7002-000000000010";
    db.query("INSERT INTO console_user_names (user_uuid, name) VALUES "
             "(UNHEX('00000000000000007002000000000010'), 'System'), "
             "(UNHEX('00000000000000007002000000000011'), 'System')");
    auto access = db.create(1);
    const web::VirtualUsersManager users(*access.area<da::IConsoleUsersData>(), db.log);
    ASSERT_EQ(users.members().size(), 2u);

    const std::vector<ColumnInfo> columns = {gridColumn("user", FrontendType::SystemUser)};
    const std::string select = "SELECT '" + member +
                               "' UNION ALL SELECT '5B0C1F6E3D554C1A9F0E2A7D6C9B8E01' UNION ALL "
                               "SELECT '00000000-0000-0000-0000-000000000000' UNION ALL SELECT 'not a uuid'";
    dbc::my_sql::DriverImpl driver;
    auto connection = driver.createConnection(db.database().settings(), db.log);

    json_generator::DbResultJsonSerializer page({}, &users);
    auto rows = connection->createStatement()->executeQuery(vqtest::misc(select));
    page.process(*rows, pointers(columns));
    EXPECT_EQ(page.entities(), (std::vector<std::string>{R"({"user": "d110642b-0f19-4167-8b96-e5fd291e6fb2"})",
                                                         R"({"user": "5b0c1f6e-3d55-4c1a-9f0e-2a7d6c9b8e01"})",
                                                         R"({"user": "00000000-0000-0000-0000-000000000000"})",
                                                         R"({"user": "not a uuid"})"}));

    json_generator::SingleDbResultJsonSerializer single;
    rows = connection->createStatement()->executeQuery(vqtest::misc(select));
    single.process(*rows, pointers(columns));
    EXPECT_EQ(single.makeBody({}), R"({"user": ")" + member + R"("})");
}
