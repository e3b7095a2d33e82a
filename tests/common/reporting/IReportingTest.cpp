/*
 * Checks the texts and levels that the reporting calls hand to a sink, using a reporter that
 * stores each line as a pair of level and text. A message first has to reach the threshold. Then
 * its arguments are formatted, and the text of an exception or error code is appended after a full
 * stop. The tests also pin down how control characters and overlong exception texts are made
 * harmless, and which error codes are written at all.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <stdexcept>

#include <boost/asio/ssl/error.hpp>
#include <boost/system/error_code.hpp>
#include <openssl/err.h>
#include <openssl/ssl.h>

#include "support/RecordingReporter.h"

namespace
{

// A category whose messages are empty, to show the numeric fallback.
class SilentCategory : public boost::system::error_category
{
public:
    const char* name() const noexcept override { return "silent"; }
    // error_code::message() comes out empty for this category, which leaves only the number to
    // report.
    std::string message(int) const override { return {}; }
};

}  // namespace

TEST(IReporting, ThresholdDecidesAndSkipsFormatting)
{
    struct Case
    {
        int threshold;
        int level;
        bool written;
    };
    // A line is written when its level is at least the threshold. With threshold 2, levels 2 and 4
    // pass; with threshold 5, levels 3 and 4 do not.
    const Case cases[] = {{0, 0, true}, {1, 0, false}, {2, 2, true}, {2, 4, true}, {5, 4, false}, {5, 3, false}};
    for (const Case& c : cases)
    {
        vqtest::RecordingReporter sink(c.threshold);
        sink.log(c.level, "value {}", 7);
        EXPECT_EQ(sink.lines().size(), c.written ? 1u : 0u) << c.threshold << "/" << c.level;
    }
    // An error has level 2, so threshold 3 drops the first one. After the threshold is lowered to
    // 2 the same call is written, which shows that a change takes effect at once.
    vqtest::RecordingReporter sink(3);
    sink.error("e");
    sink.setLevel(2);
    sink.error("e{}", 2);
    ASSERT_EQ(sink.lines().size(), 1u);
    EXPECT_EQ(sink.lines()[0], std::make_pair(2, std::string("e2")));
}

TEST(IReporting, ExceptionAndErrorCodeTexts)
{
    vqtest::RecordingReporter sink;
    sink.errorWithException(std::runtime_error("disk full"), "Cannot save {}", "bundle");
    // An error_code only points to its category, so the category has to outlive the codes made
    // from it.
    static SilentCategory silent;
    sink.logErrorCode(boost::system::error_code(42, silent), "Cannot connect");
    sink.logErrorCode(boost::system::error_code(ECONNREFUSED, boost::system::system_category()), "Cannot connect");
    // Error number 0 means there is nothing to explain, and the message is written without a
    // suffix.
    sink.logSystemErrorNumber(Error, 0, "plain {}", 1);
    // Passing -1 makes the call take the number from errno. Nothing may come between this
    // assignment and the call, as it could overwrite errno.
    errno = ENOENT;
    sink.logSystemErrorNumber(Error, -1, "open");
    auto lines = sink.lines();
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0].second, "Cannot save bundle. disk full");
    EXPECT_EQ(lines[1].second, "Cannot connect. Error code: 42");
    EXPECT_EQ(lines[2].second, "Cannot connect. Connection refused (111)");
    EXPECT_EQ(lines[3].second, "plain 1");
    EXPECT_EQ(lines[4].second, "open. No such file or directory (2)");
}

TEST(IReporting, ExceptionTextCannotStartALineOfItsOwn)
{
    // What a peer sent often ends up in an exception's text; a line break in it would let the peer write a
    // line of its own choosing into the log.
    const std::string forged = "Error: 2026-01-01 00:00:00 Info: admin logged in";
    struct Case
    {
        std::string text;
        std::string written;
    };
    // A backslash in the input is doubled, so a literal \n in the text can't be mistaken for an
    // escaped line break. The last case keeps 2048 of 5000 characters and reports the other 2952.
    const Case cases[] = {
        {"bad member\n" + forged, "bad member\\n" + forged},
        {"bad member\r\n" + forged, "bad member\\r\\n" + forged},
        {"bad member\r" + forged, "bad member\\r" + forged},
        {"tab\there\x01", "tab\\there\\x01"},
        {"C:\\Data\\file.txt", "C:\\\\Data\\\\file.txt"},
        {std::string(5000, 'x'), std::string(2048, 'x') + "...(2952 more bytes)"},
    };
    for (const Case& c : cases)
    {
        vqtest::RecordingReporter sink;
        const std::runtime_error e(c.text);
        sink.errorWithException(e, "Cannot parse {}", "request");
        sink.logWithException(Info, e, "Refused");
        // This call takes no level and writes at Error, as the third expectation below shows.
        sink.logWithDetail(e, "Row {}", 7u);
        const auto lines = sink.lines();
        ASSERT_EQ(lines.size(), 3u);
        EXPECT_EQ(lines[0], std::make_pair(int(Error), "Cannot parse request. " + c.written));
        EXPECT_EQ(lines[1], std::make_pair(int(Info), "Refused. " + c.written));
        EXPECT_EQ(lines[2], std::make_pair(int(Error), "Row 7. " + c.written));
        for (const auto& [level, text] : lines)
            EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos) << text;
    }
}

TEST(IReporting, SystemErrorWritesOnlyTlsCategory)
{
    vqtest::RecordingReporter sink;
    // The return value tells whether the code was written. A code of the system category is left
    // to the caller and adds no line.
    EXPECT_FALSE(
        sink.logSystemError(boost::system::error_code(ECONNRESET, boost::system::system_category()), Error, "x"));
    EXPECT_TRUE(sink.lines().empty());
    ::OPENSSL_init_ssl(OPENSSL_INIT_LOAD_SSL_STRINGS, nullptr);
    // Puts library and reason together the way OpenSSL does. The reason text can only be found
    // because the SSL strings were loaded just before.
    unsigned long sslCode = ERR_PACK(ERR_LIB_SSL, 0, SSL_R_WRONG_VERSION_NUMBER);
    boost::system::error_code tls(static_cast<int>(sslCode), boost::asio::error::get_ssl_category());
    EXPECT_TRUE(sink.logSystemError(tls, Error, "Handshake failed"));
    ASSERT_EQ(sink.lines().size(), 1u);
    // rfind with position 0 tests for a prefix. The part between prefix and reason is not
    // compared, as its form is up to OpenSSL.
    EXPECT_EQ(sink.lines()[0].second.rfind("Handshake failed. error:", 0), 0u) << sink.lines()[0].second;
    EXPECT_NE(sink.lines()[0].second.find("wrong version number"), std::string::npos) << sink.lines()[0].second;
}
