/*
 * Checks how the CSV serializer turns a stream of begin, name, value and end calls into lines of
 * text. The first object written gives the header, and each later object gives a data line whose
 * values go to the columns of that header. Most tests write through a shared fixture into a string
 * and compare the whole output, so separators, quoting and line ends are checked together. One
 * test writes a real file instead and lets Python's csv module read it back, as an independent
 * judge of the quoting.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "common/json/JsonArray.h"
#include "common/json/JsonValue.h"
#include "common/serialization/CsvSerializer.h"

namespace
{

// Keeps a view of the owned string stream so the test can read what was written.
struct CsvOutput
{
    // Points into the stream that the serializer owns, so it is usable only while the serializer
    // lives.
    std::ostringstream* text = nullptr;
    // Declared before the serializer so that it is destroyed after it. The serializer keeps
    // working with this very list: a processor pushed after construction still takes effect.
    utils::CsvSerializer::PostProcessors postProcessors;
    std::unique_ptr<utils::CsvSerializer> serializer;

    explicit CsvOutput(char separator = ',')
    {
        auto stream = std::make_unique<std::ostringstream>();
        // The pointer has to be taken before the move, because the unique_ptr is null afterwards.
        text = stream.get();
        serializer = std::make_unique<utils::CsvSerializer>(std::move(stream), separator, postProcessors);
    }
};

// Leaves the object open on purpose. The caller ends it, and until then can still change the
// collected columns, for example their include flags.
void header(utils::CsvSerializer& s, std::initializer_list<const char*> names)
{
    s.beginObject();
    for (const char* name : names)
        s.writeName(name);
}

TEST(CsvSerializerTest, HeaderRespectsIncludeFlags)
{
    CsvOutput out;
    auto& s = *out.serializer;
    header(s, {"id", "name"});
    // Cleared before endObject, so the header line already lacks the column. The flag also holds
    // for later lines: the string written for "name" below never reaches the output.
    s.columns()[1].include = false;
    s.endObject();
    EXPECT_EQ(out.text->str(), "id\n");

    s.beginObject();
    s.writeName("id");
    s.writeNumber(5);
    s.writeName("name");
    s.writeString("hidden");
    s.endObject();
    EXPECT_EQ(out.text->str(), "id\n5\n");
}

TEST(CsvSerializerTest, DataLines)
{
    CsvOutput out;
    auto& s = *out.serializer;
    header(s, {"a", "b"});
    s.endObject();

    // Raw text goes out without quotes, while a string is quoted and its inner quote doubled, so
    // xy"z becomes "xy""z".
    s.beginObject();
    s.writeName("a");
    s.writeRaw("5");
    s.writeName("b");
    s.writeString("xy\"z");
    s.endObject();

    s.beginObject();  // no value written: no line
    s.writeName("a");
    s.endObject();

    s.beginObject();  // fewer columns: the previous value of b repeats
    s.writeName("a");
    s.writeString("-1");
    s.endObject();
    EXPECT_EQ(out.text->str(), "a,b\n5,\"xy\"\"z\"\n\"'-1'\",\"xy\"\"z\"\n");
}

// The apostrophes go around the content but inside existing quotes, so "+1" with its quotes
// becomes "'+1'" and stays a well-formed CSV cell.
TEST(CsvSerializerTest, GuardCell)
{
    struct Case
    {
        const char* cell;
        const char* expected;
    };
    // Besides the leading characters = + - @, tab and carriage return, the table covers the edges:
    // a lone quote and empty cells pass unchanged, and an unquoted -5 or -1.5e-05 stays a number,
    // although +7 is guarded.
    const Case cases[] = {
        {"\"=SUM(A1)\"", "\"'=SUM(A1)'\""},
        {"\"+1\"", "\"'+1'\""},
        {"\"-1\"", "\"'-1'\""},
        {"\"@cmd\"", "\"'@cmd'\""},
        {"\"\t=1\"", "\"'\t=1'\""},
        {"\"\r=1\"", "\"'\r=1'\""},
        {"\"plain\"", "\"plain\""},
        {"\"\"", "\"\""},
        {"\"", "\""},
        {"=HYPERLINK(x)", "'=HYPERLINK(x)'"},
        {"@x", "'@x'"},
        {"\tx", "'\tx'"},
        {"-5", "-5"},
        {"-1.5e-05", "-1.5e-05"},
        {"+7", "'+7'"},
        {"5", "5"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(utils::CsvSerializer::guardCell(c.cell), c.expected) << c.cell;
}

// The guard works on header names and raw values too, not just on quoted strings. The number -3
// keeps its bare form next to them.
TEST(CsvSerializerTest, RawValueAndHeaderCellsAreGuarded)
{
    CsvOutput out(';');
    auto& s = *out.serializer;
    header(s, {"=name", "n"});
    s.endObject();
    s.beginObject();
    s.writeName("=name");
    s.writeRaw("=1+2");
    s.writeName("n");
    s.writeNumber(-3);
    s.endObject();
    EXPECT_EQ(out.text->str(), "'=name';n\n'=1+2';-3\n");
}

// The header fixes the number of columns at one, so the values for b and c vanish without adding
// cells, and the next line starts clean with 2.
TEST(CsvSerializerTest, ExtraColumnsAndStrayValuesAreDropped)
{
    CsvOutput out;
    auto& s = *out.serializer;
    s.writeString("before any column");  // no column yet: nothing to fill
    header(s, {"a"});
    s.endObject();
    s.beginObject();
    s.writeName("a");
    s.writeNumber(1);
    s.writeName("b");
    s.writeString("beyond the header");
    s.writeName("c");
    s.writeRaw("x");
    s.endObject();
    s.beginObject();
    s.writeName("a");
    s.writeNumber(2);
    s.endObject();
    EXPECT_EQ(out.text->str(), "a\n1\n2\n");
}

// Runs once for each line, the header included. The header therefore uses up row number 0, and the
// data lines start at 1.
class AppendRowNumber : public serialization_pp::ISerializationPostProcessor
{
public:
    bool process(std::vector<serialization_pp::Column>& columns) override
    {
        if (!columns.empty())
            columns[0].value = "[" + columns[0].value + "]";
        columns.push_back({"row", std::to_string(m_row++), true});
        return true;
    }

private:
    int m_row = 0;
};

TEST(CsvSerializerTest, PostProcessorsChangeOneLineAtATime)
{
    CsvOutput out;
    // Added after the serializer was built, which works because the serializer refers to the
    // fixture's list.
    out.postProcessors.push_back(std::make_unique<AppendRowNumber>());
    auto& s = *out.serializer;
    header(s, {"a"});
    s.endObject();
    for (int i = 0; i < 2; ++i)
    {
        s.beginObject();
        s.writeName("a");
        s.writeNumber(i);
        s.endObject();
    }
    // The brackets show in the values but not in the header name. Each line holds a single row
    // cell, so columns added by a processor do not pile up from line to line.
    EXPECT_EQ(out.text->str(), "a,row\n[0],1\n[1],2\n");
}

// Returns the parsed rows as one JSON array of string arrays, or an empty string when the pipe
// can't be opened. Opening with newline='' leaves line breaks inside quoted cells as they were
// written.
std::string readWithPython(const std::filesystem::path& file)
{
    std::string command = "/usr/bin/python3 -c \"import csv, json, sys; "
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

TEST(CsvSerializerTest, PythonCsvReaderSeesTheSameCells)
{
    // The process id keeps test runs that happen at the same time from sharing a file.
    auto file = std::filesystem::temp_directory_path() / ("vq-csv-" + std::to_string(::getpid()) + ".csv");
    const std::vector<std::vector<std::string>> rows = {
        {"plain", "with,comma", "quote \" inside", "line\nbreak", "caf\xC3\xA9", ""},
        {"=SUM(A1)", "-1", "@x", "\ttab", "\"\"", "end"},
    };
    {
        // The enclosing block ends the serializer and with it the file stream, so the text is
        // flushed to disk before Python opens the file.
        utils::CsvSerializer::PostProcessors none;
        utils::CsvSerializer s(std::make_unique<std::ofstream>(file, std::ios::binary), ',', none);
        header(s, {"c1", "c2", "c3", "c4", "c5", "c6"});
        s.endObject();
        for (const auto& row : rows)
        {
            s.beginObject();
            for (std::size_t i = 0; i < row.size(); ++i)
            {
                s.writeName("c" + std::to_string(i + 1));
                s.writeString(row[i]);
            }
            s.endObject();
        }
    }
    auto cells = utils::JsonValue::parseTextDefault(readWithPython(file));
    // Removed before the first assertion, so a failing comparison leaves no file behind.
    std::filesystem::remove(file);
    const auto& lines = cells->asArray().elements();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0]->asStringVector(), (std::vector<std::string>{"c1", "c2", "c3", "c4", "c5", "c6"}));
    EXPECT_EQ(lines[1]->asStringVector(), rows[0]);
    // Cells that a spreadsheet would take for formulas read back with the apostrophes around them.
    EXPECT_EQ(lines[2]->asStringVector(),
              (std::vector<std::string>{"'=SUM(A1)'", "'-1'", "'@x'", "'\ttab'", "\"\"", "end"}));
}

}  // namespace

namespace
{

// Booleans become the bare words true and false, without the quotes that strings get.
TEST(CsvSerializerTest, BooleansFillTheirCells)
{
    CsvOutput out;
    auto& s = *out.serializer;
    header(s, {"a", "b"});
    s.endObject();
    s.beginObject();
    s.writeName("a");
    s.writeBool(true);
    s.writeName("b");
    s.writeBool(false);
    s.endObject();
    EXPECT_EQ(out.text->str(), "a,b\ntrue,false\n");
}

}  // namespace
