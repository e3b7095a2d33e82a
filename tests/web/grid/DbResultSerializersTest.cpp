/*
 * Checks how database rows become reply bodies: pages of JSON entities, a single JSON object, a
 * bare count, and CSV files written in the background. Fake result sets supply the rows, and a
 * list of column descriptions, matched to the result by position, says how each cell is written. A
 * serializer first takes the rows in process(), then builds the text in makeBody(), which
 * makeReply() wraps into an HTTP reply. The CSV serializer differs in that its reply names an
 * export that another thread carries out.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/json/JsonObject.h"
#include "common/json/JsonParserError.h"
#include "common/json/JsonValue.h"
#include "common/utils/HexText.h"
#include "common/utils/SystemTimeSource.h"
#include "common/utils/UuidText.h"
#include "support/Eventually.h"
#include "support/FakeConsoleUsersData.h"
#include "support/FakeResultSet.h"
#include "support/RecordingReporter.h"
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

// Sets just the id and the type and leaves the other members at their defaults. A slash in the id,
// as in computer/name, makes JSON output nest the value.
ColumnInfo gridColumn(std::string id, FrontendType type = FrontendType::Plain)
{
    ColumnInfo column;
    column.frontendId = std::move(id);
    column.frontendType = type;
    return column;
}

// The pointers lead into the given vector, so it must outlive their use and must not grow in the
// meantime.
std::vector<const ColumnInfo*> pointers(const std::vector<ColumnInfo>& columns)
{
    std::vector<const ColumnInfo*> list;
    for (const auto& column : columns)
        list.push_back(&column);
    return list;
}

// Gives the parsed file as JSON text, a list of rows, so that quoting is judged by an independent
// reader. If the command cannot be started or the script fails, the text comes back empty or
// incomplete and the caller's comparison fails. The path stands in single quotes for the shell and
// must not contain one itself.
std::string readCsvWithPython(const std::filesystem::path& file)
{
    // newline='' turns off Python's newline translation, so the csv module sees the line ends as
    // they were written. print() adds the final newline that the caller has to expect.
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
    // Reads until nothing more arrives. The length is passed to append(), so the buffer needs no
    // terminator.
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        output.append(buffer, n);
    ::pclose(pipe);
    return output;
}

// The cells the tests read, as the server returns them: every kind of stored column, NULLs among them, and bytes
// with embedded zeros.
const std::vector<vqtest::FakeResultSet::Column> kStoredCellColumns = {
    {"id", dbc::ColumnType_Long},          {"cname", dbc::ColumnType_VarString}, {"flag", dbc::ColumnType_VarString},
    {"created", dbc::ColumnType_DateTime}, {"day", dbc::ColumnType_VarString},   {"uid", dbc::ColumnType_VarString},
    {"raw", dbc::ColumnType_VarString},    {"mask", dbc::ColumnType_LongLong},   {"doc", dbc::ColumnType_VarString},
    {"note", dbc::ColumnType_VarString},   {"tags", dbc::ColumnType_VarString}};

// Cells stand in the order of kStoredCellColumns, eleven to a row. The third row's uid is 14 bytes
// long instead of 16, on purpose: tests that want a clean page take two rows, and the one for the
// size error takes all three.
const std::vector<vqtest::FakeResultSet::Row> kStoredCellRows = {
    {"1", "host", "1", "2024-05-06 07:08:09", "2024-05-06", utils::fromHexString("0F1E2D3C00004000800000000000000A"),
     utils::fromHexString("00AB10"), "255", R"({"b": 1, "a": [2]})", std::nullopt, "a&#1;b"},
    {"2", "x\"y", "0", std::nullopt, "2024-05-06 01:02:03", utils::fromHexString("00000000000000000000000000000001"),
     "", "-1", " 5 ", "n", std::nullopt},
    {"3", std::nullopt, "2", std::nullopt, std::nullopt, utils::fromHexString("0F1E2D3C00004000800000000000"),
     std::nullopt, "0", std::nullopt, std::nullopt, std::nullopt}};

// The named cell columns (a name may come twice) of the first rowCount rows, in row order.
std::unique_ptr<vqtest::FakeResultSet> storedCells(const std::vector<std::string>& names,
                                                   std::size_t rowCount = kStoredCellRows.size())
{
    // Positions in kStoredCellColumns, used again below to pick the same cells from each row.
    std::vector<std::size_t> picked;
    std::vector<vqtest::FakeResultSet::Column> columns;
    // A name that matches no stored column is skipped without an error, so the result simply has
    // fewer columns.
    for (const auto& name : names)
        for (std::size_t i = 0; i < kStoredCellColumns.size(); ++i)
            if (kStoredCellColumns[i].name == name)
            {
                picked.push_back(i);
                columns.push_back(kStoredCellColumns[i]);
            }
    std::vector<vqtest::FakeResultSet::Row> rows;
    // rowCount may be at most the number of stored rows, as the index is not checked. Zero gives a
    // result with columns but no rows.
    for (std::size_t r = 0; r < rowCount; ++r)
    {
        vqtest::FakeResultSet::Row row;
        for (const std::size_t i : picked)
            row.push_back(kStoredCellRows[r][i]);
        rows.push_back(std::move(row));
    }
    return std::make_unique<vqtest::FakeResultSet>(std::move(columns), std::move(rows));
}

// One text column of these values.
std::unique_ptr<vqtest::FakeResultSet> textCells(const char* name, std::vector<std::optional<std::string>> values)
{
    // values was taken by value, so its strings can be moved into the rows. An empty optional
    // stands for NULL.
    std::vector<vqtest::FakeResultSet::Row> rows;
    for (auto& value : values)
        rows.push_back({std::move(value)});
    return std::make_unique<vqtest::FakeResultSet>(vqtest::FakeResultSet::textColumns({name}), std::move(rows));
}

// Goes with cellColumns() position by position, twelve entries each. mask is listed twice because
// it is written once at the top level and once inside computer.
const std::vector<std::string> kCellSelect = {"id",  "cname", "flag", "created", "day",  "uid",
                                              "raw", "mask",  "mask", "doc",     "note", "tags"};

}  // namespace

// The test framework builds a new fixture for each test, so log entries do not carry over from one
// to the next.
class DbResultSerializersTest : public ::testing::Test
{
protected:
    // Every kind of cell, nested members among them.
    std::vector<ColumnInfo> cellColumns() const
    {
        // The order must follow kCellSelect, since result columns are paired by position and not
        // by name: cname is written as computer/name.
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

    vqtest::RecordingReporter reporter;
};

// Flat members keep the order of the select and nested groups follow them. alarm comes before
// computer although its column is the last one selected.
TEST_F(DbResultSerializersTest, JsonRowsWriteEachCellByItsTypeAndNestPrefixedColumnsLast)
{
    const auto columns = cellColumns();
    json_generator::DbResultJsonSerializer serializer({}, nullptr);
    auto rows = storedCells(kCellSelect, 2);
    serializer.process(*rows, pointers(columns));
    ASSERT_EQ(serializer.entities().size(), 2u);
    // The mask 255 becomes "0xFF" at the top level but stays the decimal text "255" inside
    // computer. A day without a time gets just the Z. The document is parsed and written anew,
    // which drops its spaces and puts a before b.
    EXPECT_EQ(serializer.entities()[0],
              R"({"id": 1,"flag": true,"created": "2024-05-06T07:08:09Z","day": "2024-05-06Z",)"
              R"("uid": "0f1e2d3c-0000-4000-8000-00000000000a","raw": "00AB10","mask": "0xFF",)"
              R"("doc": {"a":[2],"b":1},"note": null,)"
              R"("alarm": {"tags": "a&#1;b"},"computer": {"name": "host","mask": "255"}})");
    // -1 shows all 64 bits set, hence sixteen F digits. The JSON cell " 5 " loses its blanks and
    // becomes the number 5. NULL is written as null, while the empty raw cell stays an empty
    // string.
    EXPECT_EQ(serializer.entities()[1],
              R"({"id": 2,"flag": false,"created": null,"day": "2024-05-06T01:02:03Z",)"
              R"("uid": "00000000-0000-0000-0000-000000000001","raw": "","mask": "0xFFFFFFFFFFFFFFFF",)"
              R"("doc": 5,"note": "n","alarm": {"tags": null},"computer": {"name": "x\"y","mask": "-1"}})");
}

// The text is compared, not its numeric value, so "00" and even an empty cell come out as true.
TEST_F(DbResultSerializersTest, BooleanCellsAreFalseOnlyForTheTextZero)
{
    const std::vector<ColumnInfo> columns = {gridColumn("b", FrontendType::Boolean)};
    json_generator::DbResultJsonSerializer serializer({}, nullptr);
    auto rows = textCells("b", {"1", "true", "2", "0", "00", ""});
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
    auto rows = textCells("j", {R"({"a": [1, "x"]})", R"("text")", "false", "-2.5"});
    serializer.process(*rows, pointers(columns));
    EXPECT_EQ(serializer.entities(), (std::vector<std::string>{R"({"j": {"a":[1,"x"]}})", R"({"j": "text"})",
                                                               R"({"j": false})", R"({"j": -2.5})"}));
    // Text that is no JSON at all is refused rather than written as something it is not.
    for (const char* text : {R"({"a": )", "1, 2", "not json"})
    {
        // A new serializer for each text, so that a failed page cannot influence the next one. "1,
        // 2" starts with a valid value, but the whole cell must be a single one.
        json_generator::DbResultJsonSerializer broken({}, nullptr);
        rows = textCells("j", {text});
        EXPECT_THROW(broken.process(*rows, pointers(columns)), utils::JsonParserError) << text;
    }
}

TEST_F(DbResultSerializersTest, FrontendFieldsChooseTheWrittenColumnsInAnyCase)
{
    const std::vector<ColumnInfo> columns = {gridColumn("id"), gridColumn("name"),
                                             gridColumn("uid", FrontendType::Uuid)};
    // The names given here limit what is written; the empty list used by other tests writes every
    // column. The full column list still goes to process(), because its size must match the
    // result.
    json_generator::DbResultJsonSerializer serializer({"NAME"}, nullptr);
    // The invisible Uuid column of the wrong size is still read but never written, so it cannot fail.
    auto rows = std::make_unique<vqtest::FakeResultSet>(
        std::vector<vqtest::FakeResultSet::Column>{
            {"id", dbc::ColumnType_Long}, {"cname", dbc::ColumnType_VarString}, {"uid", dbc::ColumnType_VarString}},
        std::vector<vqtest::FakeResultSet::Row>{{"1", "host", std::string(1, '\0')}});
    serializer.process(*rows, pointers(columns));
    ASSERT_EQ(serializer.entities().size(), 1u);
    EXPECT_EQ(serializer.entities()[0], R"({"name": "host"})");
}

TEST_F(DbResultSerializersTest, AWrongUuidSizeStopsThePageAtThatRow)
{
    const auto columns = cellColumns();
    json_generator::DbResultJsonSerializer serializer({}, nullptr);
    // Takes all three stored rows, the last of which has the short UUID.
    auto rows = storedCells(kCellSelect);
    try
    {
        serializer.process(*rows, pointers(columns));
        // Reached only if process() returns normally.
        FAIL() << "the 14-byte UUID was written";
    }
    catch (const json_generator::JsonGeneratorError& e)
    {
        EXPECT_STREQ(e.what(), "Column defined as Uuid doesn't match uuid size");
    }
    // The rows converted before the error stay in the serializer, and nothing of the failing row
    // is added.
    EXPECT_EQ(serializer.entities().size(), 2u);
}

// Cells are paired with column descriptions by position, so a result with a different number of
// columns is refused before values could end up under the wrong names.
TEST_F(DbResultSerializersTest, AColumnCountMismatchIsRefused)
{
    const std::vector<ColumnInfo> columns = {gridColumn("id")};
    json_generator::DbResultJsonSerializer page({}, nullptr);
    auto rows = storedCells({"id", "cname"});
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
    // The single-object serializer makes the same check, although it writes just one row.
    json_generator::SingleDbResultJsonSerializer single;
    rows = storedCells({"id", "cname"});
    EXPECT_THROW(single.process(*rows, pointers(columns)), json_generator::JsonGeneratorError);
}

TEST_F(DbResultSerializersTest, PageBodiesCarryTheCountHeaderTimeAndEntities)
{
    const std::vector<ColumnInfo> columns = {gridColumn("id")};
    json_generator::DbResultJsonSerializer page({}, nullptr);
    auto rows = storedCells({"id"}, 0);
    page.process(*rows, pointers(columns));
    // The first three values are the total count, whether it is real, and the highest id, as the
    // body below shows.
    json_generator::QueryResultSummary summary{12, true, 5, false};
    // An empty page still has its entities array, and totalTime is 0 until someone sets it.
    EXPECT_EQ(page.makeBody(summary),
              R"({"totalCount": 12,"isTotalCountReal": true,"maxId": 5,"totalTime": 0,"entities": []})");

    rows = storedCells({"id"});
    page.process(*rows, pointers(columns));
    page.totalTime = 7;
    // An absent maxId leaves the member out of the body altogether rather than writing null.
    summary.maxId.reset();
    const auto reply = page.makeReply([&] { return page.makeBody(summary); });
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.getHeaderValues("Content-Type"), std::vector<std::string>{"application/json"});
    EXPECT_EQ(
        reply.joinedContent(),
        R"({"totalCount": 12,"isTotalCountReal": true,"totalTime": 7,"entities": [{"id": 1},{"id": 2},{"id": 3}]})");
    // The body is valid JSON for any reader.
    EXPECT_NO_THROW(utils::JsonValue::parseTextShared(reply.joinedContent(), true));

    // Writes the count members alone, without totalTime or entities, and needs no process() call
    // before makeBody().
    json_generator::DbResultTotalCountSerializer count;
    EXPECT_TRUE(count.requiresFullSession());
    EXPECT_EQ(count.makeReply([&] {
                       return count.makeBody({3, false, -4, true});
                   })
                  .joinedContent(),
              R"({"totalCount": 3,"isTotalCountReal": false,"maxId": -4})");
}

// Of the three rows given first, just the one with id 1 is written, and the summary passed to
// makeBody() leaves no trace in the text.
TEST_F(DbResultSerializersTest, ASingleObjectIsTheFirstRowOrNothing)
{
    const std::vector<ColumnInfo> columns = {gridColumn("id"), gridColumn("computer/name")};
    json_generator::SingleDbResultJsonSerializer single;
    auto rows = storedCells({"id", "cname"});
    single.process(*rows, pointers(columns));
    EXPECT_EQ(single.makeBody({}), R"({"id": 1,"computer": {"name": "host"}})");
    // The same serializer is used again on purpose: a result without rows must clear the object
    // kept from before, giving an empty body rather than the old host.
    rows = storedCells({"id", "cname"}, 0);
    single.process(*rows, pointers(columns));
    EXPECT_EQ(single.makeReply([&] { return single.makeBody({}); }).joinedContent(), "");
}

// Cells differ from those of a JSON page: the document keeps its original spacing and key order,
// and NULL is written as the text null. The link is built from converted cells, so {flag} gives
// true where the database holds 1.
TEST_F(DbResultSerializersTest, ACsvExportIsWrittenByTheExporterAndReadsBackWithPythonsCsvModule)
{
    // Declared before the exporter and therefore destroyed after it, so the folder is still there
    // while the exporter waits for a running export.
    vqtest::TempDir folder("grid-csv");
    // The test does not create this subfolder; the export has to do so before it can write.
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
    // Held by a shared_ptr because the export runs on another thread. The copy captured in the
    // lambda below keeps the serializer alive for as long as the task exists.
    auto serializer = std::make_shared<json_generator::DbResultCsvSerializer>(
        exportDirectory, std::move(processors),
        std::vector<std::string>{"id", "computer/name", "flag", "created", "DOC", "tags"}, reporter, exporter);

    // The exporter's thread reads the rows itself, as an export does on a connection of its own.
    const auto reply = serializer->makeReply([&, serializer] {
        auto rows = storedCells({"id", "cname", "flag", "created", "doc", "tags", "note"}, 2);
        serializer->process(*rows, pointers(columns));
        return serializer->makeBody({});
    });
    // The reply reports that the export was accepted, not that it is done. Its body carries the
    // uuid by which the task's state is asked for.
    ASSERT_EQ(reply.status, 200);
    const auto uuid = utils::parseUuid(
        utils::JsonValue::parseTextShared(reply.joinedContent(), true)->asObject().find("uuid")->asString());
    // The file is read only after the state is Finished, since before that it may be missing or
    // half written.
    ASSERT_TRUE(
        vqtest::eventually([&] { return exporter.state(uuid) == json_generator::CsvExporter::State::Finished; }));
    // The file is named by the task's uuid alone, without an extension.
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
    // Two system users of one name, as the console users' area lists them, fold into the virtual user.
    const std::string member = "00000000-0000-0000-7002-000000000010";
    vqtest::FakeConsoleUsersData stored;
    // The answer is scripted before the manager is built, so it is in place whenever the manager
    // asks for the users.
    stored.script.answer(
        "getWebConsoleUsers",
        std::vector<da::WebConsoleUserEx>{{utils::parseUuid(member), "System", 2},
                                          {utils::parseUuid("00000000-0000-0000-7002-000000000011"), "System", 2}});
    vqtest::RecordingReporter log;
    const web::VirtualUsersManager users(stored, log);
    // Both users must have been recognised as members, or the page below would write the id
    // unchanged for the wrong reason.
    ASSERT_EQ(users.members().size(), 2u);

    const std::vector<ColumnInfo> columns = {gridColumn("user", FrontendType::SystemUser)};
    // Builds a new result set on each call, so both serializers read the same cells from the
    // start.
    const auto select = [&] {
        return textCells(
            "user", {member, "5B0C1F6E3D554C1A9F0E2A7D6C9B8E01", "00000000-0000-0000-0000-000000000000", "not a uuid"});
    };

    json_generator::DbResultJsonSerializer page({}, &users);
    auto rows = select();
    page.process(*rows, pointers(columns));
    // The member's id is replaced by that of the virtual user. An id that is no member is merely
    // rewritten in lower case with dashes, and text that is no UUID passes through as it is.
    EXPECT_EQ(page.entities(), (std::vector<std::string>{R"({"user": "d110642b-0f19-4167-8b96-e5fd291e6fb2"})",
                                                         R"({"user": "5b0c1f6e-3d55-4c1a-9f0e-2a7d6c9b8e01"})",
                                                         R"({"user": "00000000-0000-0000-0000-000000000000"})",
                                                         R"({"user": "not a uuid"})"}));

    // Has no users manager to consult, so the member keeps its own id. Only the first of the four
    // rows is written.
    json_generator::SingleDbResultJsonSerializer single;
    rows = select();
    single.process(*rows, pointers(columns));
    EXPECT_EQ(single.makeBody({}), R"({"user": ")" + member + R"("})");
}
