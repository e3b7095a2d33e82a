/*
 * Compares two running checksums and a Base64 encoder and decoder with independent
 * implementations, then with small fixed cases. In the comparisons a length alone defines a
 * message, so both sides must build identical bytes from it. The fixed cases cover what those
 * comparisons leave open: sizes reported on refusal, skipped characters, early ends and buffers
 * that must stay untouched.
 */
#include "corelib/pki/HashOracle.h"
#include "corelib/runtime/Base64Codec.h"
#include "corelib/runtime/Checksums.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "support/TempDir.h"

namespace
{

using corelib_test::kOracleLengths;
using corelib_test::oracleMessage;
using corelib_test::runCommand;

// The comma after the last number is legal inside Python's brackets, so it needs no special case.
std::string lengthList()
{
    std::string list;
    for (const std::size_t length : kOracleLengths)
        list += std::to_string(length) + ",";
    return list;
}

TEST(RuntimeChecksums, EqualPythonsCrcsOverMessagesOfEveryBoundaryLength)
{
    // msg has to produce the same bytes as oracleMessage, since only lengths and checksums pass
    // between the programs. For n = 2 it gives 17 and 131 + 14 + 3 = 148. The script is passed to
    // the shell in single quotes, so it must contain none itself.
    const std::string script = "import binascii, zlib\n"
                               "def msg(n): return bytes(((i*131+n*7+3)&255) for i in range(n))\n"
                               "for n in [" +
                               lengthList() +
                               "]:\n"
                               "    m = msg(n)\n"
                               "    print(n, binascii.crc_hqx(m, 0), zlib.crc32(m))\n";
    std::istringstream lines(runCommand("/usr/bin/python3 -c '" + script + "'"));
    std::size_t checked = 0;
    std::size_t length = 0;
    unsigned crc16 = 0;
    unsigned long crc32 = 0;
    // Extraction stops at the first missing or malformed number, as after a failed Python run; the
    // count compared after the loop turns that into a failure.
    while (lines >> length >> crc16 >> crc32)
    {
        const auto message = oracleMessage(length);
        EXPECT_EQ(corelib::crc16Update(message.data(), message.size(), 0), crc16) << length;
        EXPECT_EQ(corelib::crc32Update(message.data(), message.size(), 0), crc32) << length;
        // A running checksum continued piece by piece ends where one call over the whole does.
        const std::size_t cut = length / 3;
        // The first result becomes the start value of the second call. Length 10 is cut into 3 and
        // 7 bytes; lengths below 3 give an empty first piece.
        const auto first32 = corelib::crc32Update(message.data(), cut, 0);
        EXPECT_EQ(corelib::crc32Update(message.data() + cut, length - cut, first32), crc32) << length;
        const auto first16 = corelib::crc16Update(message.data(), cut, 0);
        EXPECT_EQ(corelib::crc16Update(message.data() + cut, length - cut, first16), crc16) << length;
        ++checked;
    }
    EXPECT_EQ(checked, kOracleLengths.size());
}

TEST(RuntimeBase64, EncodingEqualsCoreutilsAndDecodesBack)
{
    vqtest::TempDir dir("vq-base64");
    for (const std::size_t length : kOracleLengths)
    {
        const auto message = oracleMessage(length);
        const std::string file = (dir.path() / "message").string();
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before the command reads it.
        std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(message.data()), length);
        std::string expected = runCommand("base64 -w0 " + file);

        // An empty vector may hold no pointer; the encoder refuses a null input.
        const void* input = length > 0 ? static_cast<const void*>(message.data()) : "";
        std::size_t size = 0;
        // A null output makes this a size query: the call returns false but stores the capacity to
        // allocate, room for the terminator included.
        EXPECT_FALSE(corelib::base64Encode(input, length, nullptr, 0, &size));
        std::string encoded(size, 'x');
        ASSERT_TRUE(corelib::base64Encode(input, length, encoded.data(), encoded.size(), &size));
        // On success the size is the exact count with the terminator. It can be smaller than the
        // capacity asked for, so the text is cut at size - 1 and not at the buffer's end.
        EXPECT_EQ(size, expected.size() + 1);
        EXPECT_EQ(encoded[size - 1], '\0');
        EXPECT_EQ(std::string(encoded.data(), size - 1), expected) << length;

        std::string decoded(length + 3, '\0');
        ASSERT_TRUE(corelib::base64Decode(expected.data(), expected.size(), decoded.data(), decoded.size(), &size));
        ASSERT_EQ(size, length);
        EXPECT_EQ(0, std::memcmp(decoded.data(), input, length));
    }
}

TEST(RuntimeBase64, EncoderSizesAndRefusals)
{
    char out[16] = {};
    std::size_t size = 0;
    // "abc" needs four digits and a zero, 5 in all, yet the encoder asks for 6 and refuses 5
    // without writing.
    EXPECT_FALSE(corelib::base64Encode("abc", 3, out, 5, &size));
    EXPECT_EQ(size, 6u);
    EXPECT_EQ(out[0], '\0');
    ASSERT_TRUE(corelib::base64Encode("abc", 3, out, 6, &size));
    EXPECT_EQ(size, 5u);
    EXPECT_STREQ(out, "YWJj");
    ASSERT_TRUE(corelib::base64Encode("\0", 1, out, sizeof out, &size));
    EXPECT_STREQ(out, "AA==");
    EXPECT_FALSE(corelib::base64Encode(nullptr, 0, out, sizeof out, &size));
    EXPECT_FALSE(corelib::base64Encode("abc", 3, out, sizeof out, nullptr));
}

TEST(RuntimeBase64, DecoderSkipsBlanksAndFlagsForeignCharacters)
{
    struct Case
    {
        std::string text;
        bool valid;
        std::string bytes;
    };
    // bytes is compared even where valid is false: a foreign character is skipped and flagged, and
    // the digits around it still decode.
    const Case cases[] = {
        {"YW Jj\r\n", true, "abc"},
        {"YW*Jj", false, "abc"},
        {"YQ==", true, "a"},
        {"YWI=", true, "ab"},
        {"YQ==YWJj", true, "a"},   // decoding ends with the padded group
        {"YWJjZA", true, "abcd"},  // a short last group without padding
        {"YWJjZ", false, "abc"},   // one digit holds no byte
        {"", true, ""},
        {"\t\n", true, ""},
    };
    for (const Case& c : cases)
    {
        char out[16] = {};
        std::size_t size = 99;
        EXPECT_EQ(corelib::base64Decode(c.text.data(), c.text.size(), out, sizeof out, &size), c.valid) << c.text;
        EXPECT_EQ(std::string(out, size), c.bytes) << c.text;
    }
}

TEST(RuntimeBase64, DecoderSizeQueriesAndBounds)
{
    char out[4] = {};
    std::size_t size = 0;
    EXPECT_TRUE(corelib::base64Decode("YQ==", 4, out, 1, &size));
    EXPECT_EQ(size, 1u);
    EXPECT_EQ(out[0], 'a');
    // The needed size is stored although nothing can be written. Empty text needs 0 bytes, so the
    // same null output succeeds there.
    EXPECT_FALSE(corelib::base64Decode("YQ==", 4, nullptr, 0, &size));
    EXPECT_EQ(size, 1u);
    EXPECT_TRUE(corelib::base64Decode("", 0, nullptr, 0, &size));
    EXPECT_EQ(size, 0u);
    // With this length the decoder finds the end at the terminating zero: four digits give 3
    // bytes, too many for a capacity of 2.
    EXPECT_FALSE(corelib::base64Decode("YWJj", static_cast<std::size_t>(-1), out, 2, &size));
    EXPECT_EQ(size, 3u);
    EXPECT_FALSE(corelib::base64Decode("YWJj", 4, nullptr, 3, &size));
    EXPECT_FALSE(corelib::base64Decode("YWJj", 4, out, sizeof out, nullptr));
    // A capacity below the text's bytes writes nothing.
    char guarded[4] = {0, 0, 0, 'G'};
    // Eight digits hold 6 bytes. The G lies just behind the three bytes offered and would show an
    // overrun.
    EXPECT_FALSE(corelib::base64Decode("YWJjYWJj", 8, guarded, 3, &size));
    EXPECT_EQ(size, 6u);
    EXPECT_EQ(guarded[0], 0);
    EXPECT_EQ(guarded[3], 'G');
    EXPECT_TRUE(corelib::isBase64Char('+'));
    EXPECT_FALSE(corelib::isBase64Char('='));
    EXPECT_FALSE(corelib::isBase64Char('-'));
}

}  // namespace
