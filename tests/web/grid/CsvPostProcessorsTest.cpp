/*
 * Checks the steps that rewrite or extend CSV rows on their way out: links built from a template,
 * codes turned into names, audit notes and action masks. A processor is configured from JSON
 * parameters or has a fixed column, is given the header first where it depends on column names,
 * and then gets the rows through the same process() call. It changes the items in place or appends
 * one, and its result tells whether it did its work. The test with CsvSerializer runs several of
 * them in a chain.
 */
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "common/json/JsonValue.h"
#include "common/serialization/CsvSerializer.h"
#include "web/grid/postprocessors/AuditNotesSerializationPostProcessor.h"
#include "web/grid/postprocessors/DetailLinkSerializationPostProcessor.h"
#include "web/grid/postprocessors/EffectiveActionsPostProcessor.h"
#include "web/grid/postprocessors/JsonParamsSource.h"
#include "web/grid/postprocessors/StringifyEnumSerializationPostProcessor.h"

namespace
{

using serialization_pp::SerializedItem;
using Items = std::vector<SerializedItem>;

serialization_pp::JsonParamsSource params(const char* json)
{
    return serialization_pp::JsonParamsSource(utils::JsonValue::parseTextShared(json, true));
}

// A header is a row whose items have names but empty values.
Items headerOf(const std::vector<std::string>& names)
{
    Items items;
    for (const auto& name : names)
        items.push_back(SerializedItem{name, "", true});
    return items;
}

// Needs at least as many values as names; the index into values is not checked.
Items rowOf(const std::vector<std::string>& names, const std::vector<std::string>& values)
{
    Items items;
    for (std::size_t i = 0; i < names.size(); ++i)
        items.push_back(SerializedItem{names[i], values[i], true});
    return items;
}

}  // namespace

// A wrong type does not throw and is not converted: the number 5 reads as an empty string. One bad
// element empties the whole list or map, so ["a", 1] gives nothing rather than just "a".
TEST(CsvPostProcessorsParamsTest, MissingOrMistypedParametersReadAsEmpty)
{
    const auto source = params(R"({"s": "text", "n": 5, "list": ["a", "b"], "mixed": ["a", 1],)"
                               R"( "map": {"k": "v"}, "badMap": {"k": 2}})");
    EXPECT_EQ(source.getString("s"), "text");
    EXPECT_EQ(source.getString("n"), "");
    EXPECT_EQ(source.getString("absent"), "");
    EXPECT_EQ(source.getStringList("list"), (std::vector<std::string>{"a", "b"}));
    EXPECT_TRUE(source.getStringList("mixed").empty());
    EXPECT_TRUE(source.getStringList("s").empty());
    EXPECT_EQ(source.getStringMap("map").at("k"), "v");
    EXPECT_TRUE(source.getStringMap("badMap").empty());
    EXPECT_TRUE(source.getStringMap("list").empty());
    // Parameters that are no object at all.
    serialization_pp::JsonParamsSource none(utils::JsonValue::parseTextShared("[3]", true));
    EXPECT_EQ(none.getString("s"), "");
}

// No header is passed here: the link is built from the names in the row itself. For the cell
// "a""b" with the json format, the outer quotes go first, the doubled quote becomes one, and
// escaping then turns a"b into a%22b.
TEST(CsvPostProcessorsDetailLinkTest, TokensTakeEscapedCellsAndTheTemplateStaysAsWritten)
{
    struct Case
    {
        const char* urlTemplate;
        Items row;
        std::string expected;
    };
    const std::vector<Case> cases = {
        // A json token loses the cell's quotes; an unknown column leaves its bare name.
        {"/computers/{computerUuid:json}?{tab}", rowOf({"computerUuid"}, {"\"0f1e2d3c-0000-4000-8000-000000000001\""}),
         "/computers/0f1e2d3c-0000-4000-8000-000000000001?tab"},
        // Only the part of the cell before its '?' is escaped.
        {"/x/{name}", rowOf({"name"}, {"a b?c d"}), "/x/a%20b?c d"},
        // Spaces of the template itself are kept; names match in any case.
        {"/a b/{NAME}", rowOf({"name"}, {"x<y"}), "/a b/x%3Cy"},
        // Without the json format the quotes are part of the cell and are escaped.
        {"/{name}", rowOf({"name"}, {"\"q\""}), "/%22q%22"},
        // Doubled inner quotes of a json cell become single ones.
        {"/{name:json}", rowOf({"name"}, {"\"a\"\"b\""}), "/a%22b"},
        // A format other than json takes the cell as it stands.
        {"/{name:raw}", rowOf({"name"}, {"\"v\""}), "/%22v%22"},
    };
    for (const auto& c : cases)
    {
        // The template is pasted into the JSON text as it is, so a template in the table must not
        // contain quotes or backslashes.
        const std::string json = std::string(R"({"columnName": "link", "urlTemplate": ")") + c.urlTemplate + "\"}";
        serialization_pp::DetailLinkSerializationPostProcessor processor(params(json.c_str()));
        // process() appends to the row it gets, so it works on a copy and the case keeps the
        // original size for the comparison.
        Items row = c.row;
        EXPECT_TRUE(processor.process(row)) << c.urlTemplate;
        ASSERT_EQ(row.size(), c.row.size() + 1) << c.urlTemplate;
        EXPECT_EQ(row.back().name, "link");
        EXPECT_EQ(row.back().value, c.expected) << c.urlTemplate;
    }
}

// Both parameters are needed. With either one missing the row must stay as it was, or it would
// have a cell more than the header names.
TEST(CsvPostProcessorsDetailLinkTest, WithoutItsParametersItAppendsNothing)
{
    for (const char* json : {R"({"columnName": "link"})", R"({"urlTemplate": "/x"})", "{}"})
    {
        serialization_pp::DetailLinkSerializationPostProcessor processor(params(json));
        Items row = rowOf({"a"}, {"1"});
        EXPECT_FALSE(processor.process(row)) << json;
        EXPECT_EQ(row.size(), 1u) << json;
    }
}

TEST(CsvPostProcessorsStringifyEnumTest, CodesBecomeQuotedNames)
{
    // The table named for kind does not exist. That must not spoil the two other columns, so the
    // header is still accepted and sign, which comes after kind, is still translated.
    serialization_pp::StringifyEnumSerializationPostProcessor processor(params(
        R"({"enumTransformations": {"status": "ModuleStatus", "kind": "NoSuchTable", "sign": "ProcessSignType"}})"));
    Items header = headerOf({"id", "status", "kind", "sign"});
    EXPECT_TRUE(processor.process(header));

    struct Case
    {
        std::string status;
        std::string expected;
    };
    // A leading space or a trailing x does not keep a cell from being read as a code. A code
    // without a name, a cell that is already quoted, an empty cell and null all pass through
    // unchanged.
    const std::vector<Case> cases = {
        {"2", "\"Warning\""}, {" 3", "\"Threat\""}, {"0x", "\"OK\""}, {"7", "7"}, {"\"2\"", "\"2\""}, {"", ""},
        {"null", "null"},
    };
    for (const auto& c : cases)
    {
        Items row = rowOf({"id", "status", "kind", "sign"}, {"1", c.status, "2", "75"});
        processor.process(row);
        EXPECT_EQ(row[1].value, c.expected) << c.status;
        EXPECT_EQ(row[2].value, "2") << "an unknown table leaves the column alone";
        EXPECT_EQ(row[3].value, "\"Adhoc\"");
    }
}

// Column names are compared with case here, unlike the tokens of a link template or the source
// columns of the audit notes, so Status leaves the column status alone.
TEST(CsvPostProcessorsStringifyEnumTest, KeysMatchExactlyAndShortRowsAreReported)
{
    serialization_pp::StringifyEnumSerializationPostProcessor processor(
        params(R"({"enumTransformations": {"Status": "ModuleStatus", "safe": "ModuleSafe"}})"));
    Items header = headerOf({"status", "safe"});
    processor.process(header);
    Items row = rowOf({"status", "safe"}, {"1", "1"});
    EXPECT_TRUE(processor.process(row));
    EXPECT_EQ(row[0].value, "1") << "the key Status does not name the column status";
    EXPECT_EQ(row[1].value, "\"Safe\"");
    // The header had the column safe and this row does not, which process() reports with false.
    Items shortRow = rowOf({"status"}, {"1"});
    EXPECT_FALSE(processor.process(shortRow));
}

// The same value can mean different things: 5 is "Removed" in context 80 but has no note in
// context 10. A pair without a note still appends an empty cell and returns true, which keeps the
// row as long as the header.
TEST(CsvPostProcessorsAuditNotesTest, TheNoteDependsOnTheContext)
{
    struct Case
    {
        std::string context;
        std::string value;
        std::string note;
    };
    const std::vector<Case> cases = {
        {"60", "8", "\"Isolate\""}, {"60", "11", "\"Log out\""},
        {"80", "5", "\"Removed\""}, {"10", "5", ""},
        {"60", "99", ""},           {"80", "x", ""},
    };
    serialization_pp::AuditNotesSerializationPostProcessor processor(
        params(R"({"contextSource": "operation", "valueSource": "detail", "columnName": "note"})"));
    // The parameter says operation and the header OPERATION, so the source columns are found in
    // any case.
    Items header = headerOf({"OPERATION", "detail"});
    EXPECT_TRUE(processor.process(header));
    EXPECT_EQ(header.back().name, "note");
    for (const auto& c : cases)
    {
        Items row = rowOf({"OPERATION", "detail"}, {c.context, c.value});
        EXPECT_TRUE(processor.process(row));
        // Must stop the test on failure, since the next line indexes the third item.
        ASSERT_EQ(row.size(), 3u);
        EXPECT_EQ(row[2].value, c.note) << c.context << "/" << c.value;
    }
}

// Without the column detail the header gets no note column. Appending a note to a later row would
// then shift it out of line with the header.
TEST(CsvPostProcessorsAuditNotesTest, AMissingSourceColumnKeepsItInactiveForTheExport)
{
    serialization_pp::AuditNotesSerializationPostProcessor processor(
        params(R"({"contextSource": "operation", "valueSource": "detail", "columnName": "note"})"));
    Items header = headerOf({"operation"});
    EXPECT_FALSE(processor.process(header));
    // A later row that happens to carry the column changes nothing: the lookup is settled.
    Items row = rowOf({"operation", "detail"}, {"60", "8"});
    EXPECT_FALSE(processor.process(row));
    EXPECT_EQ(row.size(), 2u);
}

// The cell is read as a signed 32-bit mask and the names of its set bits are joined by spaces. 5
// is 4 + 1 and gives two names; 1073741824 is bit 30 alone; -2147483648 is bit 31 alone and leaves
// an empty cell.
TEST(CsvPostProcessorsEffectiveActionsTest, TheMaskBecomesActionNames)
{
    struct Case
    {
        std::string cell;
        // False means the cell was no usable mask and was left alone: 99999999999 does not fit
        // into 32 bits. A mask of 0 does count as changed, though its cell becomes empty.
        bool changed;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"5", true, "TriggerDetection HideCommandLine"},
        {"0", true, ""},
        {"1073741824", true, "DropProcess"},
        // Bit 31 is no action.
        {"-2147483648", true, ""},
        {"abc", false, "abc"},
        {"99999999999", false, "99999999999"},
    };
    for (const auto& c : cases)
    {
        // Takes no parameters: the column it works on is found by the fixed name EffectiveActions.
        serialization_pp::EffectiveActionsPostProcessor processor;
        Items header = headerOf({"id", "EffectiveActions"});
        processor.process(header);
        Items row = rowOf({"id", "EffectiveActions"}, {"1", c.cell});
        EXPECT_EQ(processor.process(row), c.changed) << c.cell;
        EXPECT_EQ(row[1].value, c.expected) << c.cell;
    }
}

TEST(CsvPostProcessorsCsvTest, AppendedColumnsAreNamedInTheHeaderInTheOrderTheyRun)
{
    // The serializer takes ownership below. This plain pointer is kept to read the text and is
    // valid only while the serializer lives, which is why the final check sits inside the inner
    // block.
    auto* text = new std::ostringstream;
    utils::CsvSerializer::PostProcessors processors;
    processors.push_back(std::make_unique<serialization_pp::AuditNotesSerializationPostProcessor>(
        params(R"({"contextSource": "op", "valueSource": "detail", "columnName": "note"})")));
    processors.push_back(std::make_unique<serialization_pp::DetailLinkSerializationPostProcessor>(
        params(R"({"columnName": "link", "urlTemplate": "/audit/{id}"})")));
    processors.push_back(std::make_unique<serialization_pp::EffectiveActionsPostProcessor>());
    {
        utils::CsvSerializer out(std::unique_ptr<std::ostream>(text), ',', processors);
        out.beginObject();
        // The first object carries names without values and becomes the header line.
        for (const char* name : {"id", "op", "detail"})
            out.writeName(name);
        out.endObject();
        out.beginObject();
        out.writeName("id");
        out.writeNumber(7);
        out.writeName("op");
        out.writeRaw("80");
        out.writeName("detail");
        out.writeRaw("3");
        out.endObject();
        // The notes processor runs first, so note precedes link in both lines. Context 80 with
        // value 3 gives "Completed", and {id} takes the 7. The third processor finds no column of
        // its own and leaves no trace.
        EXPECT_EQ(text->str(), "id,op,detail,note,link\n7,80,3,\"Completed\",/audit/7\n");
    }
}

// Each column has its own table, so a code has no meaning by itself: 2 is "Failure" under
// AuditStatus but "Warning" under ModuleStatus. Codes absent from their table, here 6, 8 and 3,
// stay as numbers.
TEST(CsvPostProcessorsStringifyEnumTest, AuditCodesTakeTheActionHistoryNames)
{
    serialization_pp::StringifyEnumSerializationPostProcessor processor(params(
        R"({"enumTransformations": {"op": "AuditOperation", "target": "AuditTarget", "status": "AuditStatus"}})"));
    Items header = headerOf({"op", "target", "status"});
    EXPECT_TRUE(processor.process(header));
    Items row = rowOf({"op", "target", "status"}, {"114", "15", "2"});
    processor.process(row);
    EXPECT_EQ(row[0].value, "\"Rejected\"");
    EXPECT_EQ(row[1].value, "\"Notification\"");
    EXPECT_EQ(row[2].value, "\"Failure\"");
    Items unknown = rowOf({"op", "target", "status"}, {"6", "8", "3"});
    processor.process(unknown);
    EXPECT_EQ(unknown[0].value, "6");
    EXPECT_EQ(unknown[1].value, "8");
    EXPECT_EQ(unknown[2].value, "3");
}
