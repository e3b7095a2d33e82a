/*
 * Runs the two bulk-load serializers against real files in a private temporary directory and
 * compares the bytes they leave there with text worked out separately. The fixture supplies the
 * directory, and its helper opens a serializer, lets a test body write fields through the base
 * class, closes the file and reads it back. The reading has to come last but before the serializer
 * goes out of scope, since its destructor removes the file. Times are given as ticks counted from
 * 1970, ten million to the second.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "common/utils/TextConversion.h"
#include "db/bulk/BulkLoadFile.h"
#include "db/bulk/MicrosoftSQLBulkSerializer.h"
#include "db/bulk/MySQLBulkSerializer.h"

namespace
{

utils::TimePoint at(std::int64_t ticks)
{
    return utils::TimePoint(utils::Ticks(ticks));
}

std::string contents(const std::filesystem::path& path)
{
    // Binary mode keeps the bytes as they are on disk. A file that can't be opened gives an empty
    // string, not an error, so comparisons with expected text are what catch it.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

class BulkSerializerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // An empty path means the directory could not be set up. The fatal assertion in SetUp then
        // keeps the test body from running with nowhere to write.
        directory = dbc::BulkLoadFile::privateDirectory(std::filesystem::temp_directory_path() / "vq-bulk-tests");
        ASSERT_FALSE(directory.empty());
    }

    // The body gets the base class reference, so one lambda form serves both serializers. The
    // return value is built while s is still alive; reading after it is destroyed would find no
    // file.
    template <typename Serializer, typename Body>
    std::string written(Body body)
    {
        Serializer s;
        EXPECT_TRUE(s.openFile(directory));
        body(s);
        EXPECT_TRUE(s.closeFile());
        return contents(s.path());
    }

    std::filesystem::path directory;
};

TEST_F(BulkSerializerTest, MySqlTextEscapesAndSeparates)
{
    // Covers the four escaped characters, a null, a negative number, a non-ASCII character and an
    // empty string.
    const std::string text = written<dbc::MySQLBulkSerializer>([](dbc::SqlBulkSerializer& s) {
        s.writeString("a\tb\nc\rd\\e", false);
        s.writeNull(dbc::BulkColumnType_Int32);
        s.writeInt(-42, 4, true);
        s.endRow();
        s.writeWString(u"\u00e9", false);
        s.writeString("", false);
        s.endRow();
    });
    // A tab separates fields and a newline ends the row, with no tab before it. Null becomes \N
    // while the empty string leaves nothing after its tab, so the two stay distinct when loaded.
    EXPECT_EQ(text, "a\\tb\\nc\\rd\\\\e\t\\N\t-42\n\xC3\xA9\t\n");
}

// The field as LOAD DATA reads it, made the plain way: the whole UTF-8 text, then each byte escaped.
std::string bulkSerializerReferenceField(std::string_view bytes)
{
    // Escaping byte by byte cannot damage multi-byte characters, because each byte of such a UTF-8
    // sequence is 0x80 or above and so never equals a tab, newline, return or backslash.
    std::string field;
    for (const char c : bytes)
    {
        if (c == '\t')
            field += "\\t";
        else if (c == '\n')
            field += "\\n";
        else if (c == '\r')
            field += "\\r";
        else if (c == '\\')
            field += "\\\\";
        else
            field += c;
    }
    return field;
}

TEST_F(BulkSerializerTest, MySqlTextFieldsMatchTheirWholeTextEscaped)
{
    // 10,002 UTF-16 units that become 20,002 bytes of UTF-8: 5000 + 1 + 5000 * 3 + 1. The two
    // escapes sit in the middle and at the very end.
    const std::u16string longText = std::u16string(5000, u'x') + u"\t" + std::u16string(5000, u'\u4e2d') + u"\\";
    // The surrogate cases check that unpaired halves come out just as toUtf8 renders them, also
    // when a tab stands between them. The embedded nul needs an explicit length, since
    // construction from a plain pointer would stop there; 11 units take in the literal's
    // terminator as well. The last case would show text left over from the long one.
    const std::u16string cases[] = {
        u"",
        u"plain",
        u"\t",
        u"\\\\\n\r\t",
        u"\tstarts and ends\n",
        u"a\tb\nc\rd\\e",
        u"C:\\Windows\\System32\\",
        u"caf\u00e9 \u4e2d\u6587 \u20ac",
        u"pair \U0001F600 end",
        u"lone high \xD83D",
        u"\xDE00 lone low",
        u"\xD83D\tbetween halves\xDE00",
        std::u16string(u"nul\0inside", 11),
        longText,
        u"short after long",
    };
    std::string expected;
    const std::string text = written<dbc::MySQLBulkSerializer>([&](dbc::SqlBulkSerializer& s) {
        for (const std::u16string& value : cases)
        {
            // Each row holds the same value three ways: converted from UTF-16, given as UTF-8, and
            // as the raw bytes of the UTF-16 units. The first two fields must come out equal,
            // whatever the flag passed.
            s.writeWString(value, false);
            s.writeString(utils::toUtf8(value), true);
            s.writeBytes(value.data(), value.size() * sizeof(char16_t));
            s.endRow();
            const std::string utf8 = utils::toUtf8(value);
            // The third field is built from the same memory that writeBytes receives, so the
            // expectation does not depend on the machine's byte order.
            expected += bulkSerializerReferenceField(utf8) + '\t' + bulkSerializerReferenceField(utf8) + '\t' +
                        bulkSerializerReferenceField(std::string_view(reinterpret_cast<const char*>(value.data()),
                                                                      value.size() * sizeof(char16_t))) +
                        '\n';
        }
    });
    EXPECT_EQ(text, expected);
}

TEST_F(BulkSerializerTest, MySqlDatesAreUtcWithMillisecondsHalfToEven)
{
    // A tick is 100 ns, so 10,000 ticks are one millisecond and noon + 5'000 is exactly half of
    // one, the case where half-to-even matters.
    const std::int64_t noon = 43200LL * utils::kTicksPerSecond;
    struct Case
    {
        std::int64_t ticks;
        const char* text;
    } cases[] = {
        {noon + 50'000, "1970-01-01 12:00:00.005"},
        {noon + 5'000, "1970-01-01 12:00:00.000"},      // 0.5 ms: to the even 0
        {noon + 15'000, "1970-01-01 12:00:00.002"},     // 1.5 ms: to the even 2
        {noon + 25'000, "1970-01-01 12:00:00.002"},     // 2.5 ms: to the even 2
        {noon + 9'995'000, "1970-01-01 12:00:01.000"},  // 999.5 ms rounds into the next second
        {1709212455LL * utils::kTicksPerSecond, "2024-02-29 13:14:15.000"},
        {-utils::kTicksPerSecond, "1969-12-31 23:59:59.000"},
        {-1, "1970-01-01 00:00:00.000"},  // rounds up to the epoch
    };
    for (const auto& tc : cases)
        EXPECT_EQ(dbc::MySQLBulkSerializer::dateTimeText(at(tc.ticks)), tc.text) << tc.ticks;
    // The date alone drops the time of day; the value is a leap day.
    EXPECT_EQ(dbc::MySQLBulkSerializer::dateText(at(1709212455LL * utils::kTicksPerSecond)), "2024-02-29");
    const std::string text = written<dbc::MySQLBulkSerializer>([](dbc::SqlBulkSerializer& s) {
        s.writeDateTime(false);  // nothing stored yet
        s.setDateTime(at(0), 3);
        s.writeDateTime(false);
        s.endRow();
    });
    EXPECT_EQ(text, "\\N\t1970-01-01 00:00:00.000\n");
}

// The rows of one file keep the text of their second between times: every row's text is still the one
// its own time gives, whatever the order of the times.
TEST_F(BulkSerializerTest, MySqlRowTimesAreTheTextsOfTheirOwnTimes)
{
    const std::int64_t second = 1709212455LL * utils::kTicksPerSecond;
    // Half of the maximum leaves room for adding the 120'000 ticks below without overflow.
    const std::int64_t farAway = std::numeric_limits<std::int64_t>::max() / 2;  // a year of five digits
    // The order mixes repeats, steps within a second, steps back and jumps. Two entries round out
    // of their own second: 9'995'000 ticks is 999.5 ms and prints as 13:14:16.000, and one tick
    // before the second prints as 13:14:15.000. A kept second must not be reused for the wrong one
    // of these.
    const std::vector<std::int64_t> times = {
        second,
        second + 1'230'000,
        second + 1'230'000,
        second + 40'000,
        second + 9'995'000,  // the next second
        second + 10'000'000,
        second + 4'000,
        second,
        farAway,
        farAway + 120'000,
        second - 1,
        second + 7'770'000,
    };
    std::string expected;
    for (const std::int64_t ticks : times)
        expected += "x\t" + dbc::MySQLBulkSerializer::dateTimeText(at(ticks)) + "\n";
    const std::string text = written<dbc::MySQLBulkSerializer>([&](dbc::SqlBulkSerializer& s) {
        for (const std::int64_t ticks : times)
        {
            s.writeString("x", false);
            s.setDateTime(at(ticks), 3);
            s.writeDateTime(false);
            s.endRow();
        }
    });
    EXPECT_EQ(text, expected);
    // Both sides of the comparison come from the same class, so these fixed strings tie the result
    // to known times. 24 characters is one more than usual because of the fifth digit of the year.
    EXPECT_NE(expected.find("2024-02-29 13:14:15.123"), std::string::npos);
    EXPECT_NE(expected.find("2024-02-29 13:14:16.000"), std::string::npos);
    EXPECT_EQ(dbc::MySQLBulkSerializer::dateTimeText(at(farAway)).size(), 24u);
}

TEST_F(BulkSerializerTest, NativeFormatBytes)
{
    // Nothing separates the native fields; each starts with its own length, low byte first. 258 in
    // two bytes is 02, then 02 01.
    const std::string text = written<dbc::MicrosoftSQLBulkSerializer>([](dbc::SqlBulkSerializer& s) {
        s.writeInt(258, 2, true);
        s.setDateTime(at(utils::kTicksPerDay + utils::kTicksPerSecond));
        s.writeDateTime(true);
        s.setDate(at(utils::kTicksPerDay));
        s.writeDate(true);
        // An empty string is a length of zero, unlike the nulls that follow, which are bytes of
        // 0xFF whose number depends on the column type.
        s.writeString("", false);
        s.writeNull(dbc::BulkColumnType_Int32);
        s.writeNull(dbc::BulkColumnType_Binary);
        s.writeNull(dbc::BulkColumnType_9);
        const char bytes[] = {1, 2, 3};
        s.writeBytes(bytes, 3);
        s.writeString("h\xC3\xA9", true);
    });
    // Lengths are passed explicitly because the literals contain zero bytes. The short fields have
    // a two-byte length; the last string, written with true, has an eight-byte length of 4 for two
    // UTF-16 characters.
    const std::string expected =
        std::string("\x02\x02\x01", 3)
        // prefix 8, time of day 10,000,000 in 5 bytes, day 719163 in 3 bytes
        + std::string("\x08\x80\x96\x98\x00\x00\x3B\xF9\x0A", 9) + std::string("\x03\x3B\xF9\x0A", 4) +
        std::string("\x00\x00", 2) + std::string("\xFF") + std::string("\xFF\xFF") + std::string(8, '\xFF') +
        std::string("\x03\x00\x01\x02\x03", 5) + std::string("\x04\x00\x00\x00\x00\x00\x00\x00h\x00\xE9\x00", 12);
    EXPECT_EQ(text, expected);
}

TEST_F(BulkSerializerTest, NativeLongTextAndInvalidUtf8)
{
    dbc::MicrosoftSQLBulkSerializer s;
    ASSERT_TRUE(s.openFile(directory));
    s.writeString(std::string(600, 'a'), false);
    EXPECT_FALSE(s.hadInvalidText());
    // 0xFF and 0xFE cannot occur in valid UTF-8. The write only raises the flag, and the file can
    // still be closed normally.
    s.writeString("\xFF\xFE", false);
    EXPECT_TRUE(s.hadInvalidText());
    ASSERT_TRUE(s.closeFile());
    const std::string text = contents(s.path());
    // Must be fatal, since the next check indexes the text. 600 letters take 1200 bytes as UTF-16,
    // after a two-byte length.
    ASSERT_GE(text.size(), 1202u);
    // The casts keep a byte such as 0xB0 from turning negative before the two are joined: 0xB0 |
    // 0x04 << 8 is 1200.
    EXPECT_EQ(static_cast<unsigned char>(text[0]) | (static_cast<unsigned char>(text[1]) << 8), 1200);
}

// A batch's file is many times the serializer's buffer: fields that fill it exactly, run past it, or are
// larger than it all reach the file whole and in order; a file reopened starts empty.
TEST_F(BulkSerializerTest, MySqlFilesLargerThanTheBufferKeepEveryByteInOrder)
{
    const std::string huge(600 * 1024, 'h');
    std::string expected;
    dbc::MySQLBulkSerializer s;
    ASSERT_TRUE(s.openFile(directory));
    s.writeString("stale", false);
    s.endRow();
    ASSERT_TRUE(s.closeFile());
    // Taken before the second openFile, which changes what path() returns.
    const std::filesystem::path stale = s.path();
    ASSERT_TRUE(s.openFile(directory));
    for (int row = 0; row < 40000; ++row)
    {
        // Lengths run from 0 to 36 and letters repeat every 26 rows, so a lost, repeated or
        // swapped piece would show up in the comparison.
        const std::string text(static_cast<std::size_t>(row % 37), static_cast<char>('a' + row % 26));
        s.writeInt(row, 8, false);
        // The added tab forces an escape in each row, even where the text itself is empty.
        s.writeString(text + "\t", false);
        // The longest integers, at every offset of the buffer's end in turn.
        const std::int64_t longest = std::numeric_limits<std::int64_t>::min() + row;
        // The smallest values have 19 digits and a sign, 20 characters in all.
        s.writeInt(longest, 8, false);
        expected += std::to_string(row) + "\t" + text + "\\t\t" + std::to_string(longest);
        if (row == 20000)
        {
            s.writeString(huge, true);
            expected += "\t" + huge;
        }
        s.endRow();
        expected += '\n';
    }
    ASSERT_TRUE(s.closeFile());
    EXPECT_NE(s.path(), stale);
    const std::string text = contents(s.path());
    ASSERT_EQ(text.size(), expected.size());
    // Compared as a plain truth value so that a mismatch does not print megabytes of text.
    EXPECT_TRUE(text == expected);
    // Opening a second file leaves the first one on disk with its rows.
    EXPECT_EQ(contents(stale), "stale\n");
}

TEST_F(BulkSerializerTest, FilesArePrivateUniqueAndRemoved)
{
    std::filesystem::path first;
    {
        dbc::MySQLBulkSerializer a;
        dbc::MySQLBulkSerializer b;
        ASSERT_TRUE(a.openFile(directory));
        ASSERT_TRUE(b.openFile(directory));
        EXPECT_NE(a.path(), b.path());
        struct stat st
        {
        };
        ASSERT_EQ(::stat(a.path().c_str(), &st), 0);
        // The mask drops the file type bits. 0600 leaves reading and writing to the owner alone;
        // the directory also needs the execute bit to be entered, hence 0700.
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        ASSERT_EQ(::stat(directory.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u);
        first = a.path();
    }
    // Neither serializer was closed, so destruction alone is enough to remove the file.
    EXPECT_FALSE(std::filesystem::exists(first));
    // A database type without a serializer gives null, which callers have to check before use.
    EXPECT_EQ(dbc::createBulkSerializer(static_cast<dbc::EDbmsType>(7)), nullptr);
    EXPECT_FALSE(dbc::createBulkSerializer(dbc::EDbmsType_MySQL)->usesNativeBulkCopy());
    EXPECT_TRUE(dbc::createBulkSerializer(dbc::EDbmsType_MicrosoftSQL)->usesNativeBulkCopy());
}

}  // namespace
