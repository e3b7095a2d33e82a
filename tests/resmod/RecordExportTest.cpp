#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "resmod/renderers/DetailTable.h"
#include "resmod/renderers/ExportRow.h"
#include "resmod/renderers/JsonTextWriter.h"
#include "resmod/renderers/RecordView.h"
#include "resmod/renderers/TableExport.h"

namespace
{
using resmod::ExportRow;
using resmod::RecordView;

std::uint32_t u32At(const std::vector<std::uint8_t>& bytes, std::size_t at)
{
    std::uint32_t value = 0;
    std::memcpy(&value, bytes.data() + at, sizeof(value));
    return value;
}

void putU32(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value)
{
    std::memcpy(bytes.data() + at, &value, sizeof(value));
}

TEST(RecordView, EveryReadStaysInsideTheRecord)
{
    // A record of 12 bytes: a u32, then the text "hi" with its NUL, then two bytes without a NUL.
    const std::vector<std::uint8_t> bytes{7, 0, 0, 0, 'h', 0, 'i', 0, 0, 0, 'x', 0};
    const RecordView view{bytes.data(), bytes.size()};
    EXPECT_EQ(view.read<std::uint32_t>(0), 7u);
    EXPECT_EQ(view.read<std::uint32_t>(8), 0x00780000u);
    EXPECT_EQ(view.read<std::uint32_t>(9), std::nullopt);
    EXPECT_EQ(view.read<std::uint64_t>(~0ull - 2), std::nullopt) << "an offset near the top does not wrap";
    EXPECT_TRUE(view.hasFixedPart(12));
    EXPECT_FALSE(view.hasFixedPart(13));
    EXPECT_TRUE(view.isRequiredString(4));
    EXPECT_FALSE(view.isRequiredString(10)) << "no NUL before the end";
    EXPECT_FALSE(view.isRequiredString(0));
    EXPECT_TRUE(view.isOptionalString(0));
    EXPECT_EQ(view.string(4), u"hi");
    EXPECT_EQ(view.string(10), u"");
    EXPECT_TRUE(view.isByteRange(0, 0));
    EXPECT_FALSE(view.isByteRange(0, 1));
    EXPECT_TRUE(view.isByteRange(10, 2));
    EXPECT_FALSE(view.isByteRange(10, 3));
    EXPECT_FALSE((RecordView{nullptr, 100}.hasFixedPart(4)));
}

TEST(DetailTable, SerialisedRowsPointAtTheirTexts)
{
    resmod::DetailTable table;
    ASSERT_TRUE(table.setCell(0, 0, u"Name"));
    ASSERT_TRUE(table.setCell(0, 1, u"Wert"));
    ASSERT_TRUE(table.setCell(1, 0, u"x"));
    EXPECT_FALSE(table.setCell(3, 0, u"gap"));
    EXPECT_FALSE(table.setCell(0, 8, u"ninth"));
    table.setFirstRowSeverity(3);
    const std::uint64_t needed = table.requiredSize();
    EXPECT_EQ(needed, 16 + 4 * 2 + (52 + 2 * 8) + (52 + 2 * 1));

    std::vector<std::uint8_t> out(needed);
    ASSERT_TRUE(table.serialize(out.data(), out.size(), 2));
    EXPECT_EQ(u32At(out, 8), 2u);
    EXPECT_EQ(u32At(out, 12), 2u);
    const std::uint32_t first = u32At(out, 16);
    EXPECT_EQ(first, 24u);
    EXPECT_EQ(u32At(out, first), 3u);
    const auto textAt = [&](std::uint32_t row, std::uint32_t cell) {
        const std::uint32_t start = u32At(out, 16 + 4 * row);
        return std::u16string(reinterpret_cast<const char16_t*>(out.data() + start + u32At(out, start + 4 + 4 * cell)));
    };
    EXPECT_EQ(textAt(0, 0), u"Name");
    EXPECT_EQ(textAt(0, 1), u"Wert");
    EXPECT_EQ(textAt(1, 0), u"x");
    EXPECT_EQ(textAt(1, 1), u"");
    EXPECT_EQ(u32At(out, 0), 24u + (4 + 8 + 10 + 10) + (4 + 8 + 4 + 2));

    EXPECT_FALSE(table.serialize(out.data(), out.size(), 9));
    EXPECT_FALSE(table.serialize(out.data(), 40, 2)) << "the texts do not fit";
    EXPECT_FALSE(table.serialize(out.data(), 24, 2));
}

TEST(ExportRow, CellsAsTheExportWritesThem)
{
    ExportRow row;
    row.writeInt64(-1);
    row.writeUInt64(18446744073709551615ull);
    row.writeWideString(u"\U0001F600");
    row.writeWideString(nullptr);
    row.writeBase64("abc", 3);
    row.writeBase64("abcd", 4);
    EXPECT_FALSE(row.writeBase64("", 0));
    const std::string data(row.data().begin(), row.data().end());
    EXPECT_EQ(data, "-118446744073709551615\xF0\x9F\x98\x80YWJjYWJjZA==");
    EXPECT_EQ(row.offsets(), (std::vector<std::uint32_t>{8, 10, 30, 34, 34, 38}));
}

// A renderer that yields as many rows of two cells as the record's first byte says; a first byte of 0xEE yields a
// row with one cell too few.
class CountingRenderer : public resmod::RecordRenderer
{
public:
    std::vector<const char*> getColumnNames() const override { return {"Time", "Value"}; }
    std::uint32_t getExportTableId() const override { return 77; }
    bool isValidRecord(const RecordView& record) const override { return record.hasFixedPart(1); }
    bool acceptsForExport(const RecordView& record) const override { return record.data[0] != 0; }
    bool writeRowsUnixTime(const RecordView& record, std::vector<ExportRow>& rows, std::uint64_t unixTime,
                           const resmod::RenderOption*) const override
    {
        if (!isValidRecord(record))
            return false;
        const std::uint8_t count = record.data[0] == 0xEE ? 1 : record.data[0];
        for (std::uint8_t i = 0; i < count; ++i)
        {
            ExportRow& row = rows.emplace_back();
            row.writeUInt64(unixTime);
            if (record.data[0] != 0xEE)
                row.writeUInt32(i);
        }
        return true;
    }
};

// A batch of records, each a 36-byte header and a one-byte payload.
std::vector<std::uint8_t> batch(const std::vector<std::uint8_t>& payloads)
{
    std::vector<std::uint8_t> bytes;
    for (const std::uint8_t payload : payloads)
    {
        const std::size_t at = bytes.size();
        bytes.resize(at + 37);
        putU32(bytes, at + 4, 37);
        putU32(bytes, at + 8, 36);
        const std::uint64_t fileTime = (11644473600ull + 1000) * 10000000ull;
        std::memcpy(bytes.data() + at + 20, &fileTime, sizeof(fileTime));
        bytes[at + 36] = payload;
    }
    return bytes;
}

TEST(TableExport, HeaderRowsLimitsAndRecordsOutsideTheBlock)
{
    const CountingRenderer renderer;
    const std::vector<std::uint8_t> records = batch({2, 0, 3});
    std::vector<std::uint8_t> out;

    const std::uint32_t none[] = {0xFFFFFFFF};
    ASSERT_EQ(resmod::exportTable(renderer, records.data(), records.size(), none, out, nullptr), 0u);
    const std::uint32_t blockSize = 8 + 4 * 2 + (8 + 4) + (8 + 5);
    EXPECT_EQ(u32At(out, 0), 77u);
    EXPECT_EQ(u32At(out, 4), blockSize);
    EXPECT_EQ(u32At(out, 8), 2u);
    EXPECT_EQ(std::string(out.begin() + 4 + u32At(out, 12) + 8, out.begin() + 4 + u32At(out, 12) + 12), "Time");
    const std::size_t headerSize = out.size();

    const std::uint32_t all[] = {0, 37, 74, 0xFFFFFFFF};
    ASSERT_EQ(resmod::exportTable(renderer, records.data(), records.size(), all, out, nullptr), 0u);
    const std::size_t rowSize = 8 + 4 * 2 + 4 + 1;  // "1000" and one digit
    EXPECT_EQ(out.size(), headerSize + 5 * rowSize) << "two rows, a skipped record, three rows";
    EXPECT_EQ(u32At(out, headerSize), rowSize);
    EXPECT_EQ(u32At(out, headerSize + 8), 16u);
    EXPECT_EQ(std::string(out.begin() + headerSize + 16, out.begin() + headerSize + 20), "1000");

    const resmod::RenderOption limit[] = {{13, 0, headerSize + rowSize}, {0, 0, 0}};
    const std::uint32_t third[] = {74, 0xFFFFFFFF};
    ASSERT_EQ(resmod::exportTable(renderer, records.data(), records.size(), third, out, limit), 0u);
    EXPECT_EQ(out.size(), headerSize + rowSize) << "only the first of three rows fits the limit";

    const std::uint32_t past[] = {0, 1, 0xFFFFFFFF};
    EXPECT_EQ(resmod::exportTable(renderer, records.data(), records.size(), past, out, nullptr), 7010u);
    const std::uint32_t lastShort[] = {74, 0xFFFFFFFF};
    EXPECT_EQ(resmod::exportTable(renderer, records.data(), records.size() - 1, lastShort, out, nullptr), 7010u);

    const std::vector<std::uint8_t> wrong = batch({0xEE});
    const std::uint32_t first[] = {0, 0xFFFFFFFF};
    EXPECT_EQ(resmod::exportTable(renderer, wrong.data(), wrong.size(), first, out, nullptr), 18004u);
}
}  // namespace

namespace
{
TEST(JsonTextWriter, OneMemberALineWithEscapedStrings)
{
    struct Case
    {
        std::vector<std::pair<std::string, std::u16string>> members;
        std::u16string expected;
    };
    const Case cases[] = {
        {{}, u"{\n}"},
        {{{"item", u""}}, u"{\n \"item\":\"\"\n}"},
        {{{"item", u"C:\\Tools\\a.dll"}, {"tab", u"a\tb\x01\x1f\"q\""}},
         u"{\n \"item\":\"C:\\\\Tools\\\\a.dll\",\n \"tab\":\"a\\tb\\u0001\\u001f\\\"q\\\"\"\n}"},
        {{{"Name\xc3\xa9", u"\U0001F600"}}, u"{\n \"Name\u00e9\":\"\U0001F600\"\n}"},
        // Each short escape, and the control characters next to them that take the long form.
        {{{"lines", u"\b\f\n\r\x07\x0b\x0e"}}, u"{\n \"lines\":\"\\b\\f\\n\\r\\u0007\\u000b\\u000e\"\n}"},
    };
    for (const Case& test : cases)
    {
        resmod::JsonTextWriter writer;
        for (const auto& [name, value] : test.members)
            writer.writeMember(name, value);
        EXPECT_EQ(writer.finish(), std::optional<std::u16string>(test.expected));
    }
    resmod::JsonTextWriter flags;
    flags.writeMember("DllAllowList", true);
    flags.writeMember("Blocked", false);
    EXPECT_EQ(flags.finish(), std::optional<std::u16string>(u"{\n \"DllAllowList\":true,\n \"Blocked\":false\n}"));
}
}  // namespace
