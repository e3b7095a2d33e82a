#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "common/utils/Base64.h"
#include "common/utils/ConfiguredFile.h"
#include "common/utils/TextConversion.h"

namespace fs = std::filesystem;
using utils::ConfiguredFile;

// A named namespace: the folder's tests are compiled as one unit, where g++ warns about a fixture in an
// anonymous namespace that another file opened first.
namespace configuredfiletest
{

class ConfiguredFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "vq-configured-XXXXXX").string();
        m_dir = mkdtemp(pattern.data());
    }
    void TearDown() override { fs::remove_all(m_dir); }

    std::u16string base() const { return utils::toWide(m_dir.string()); }

    fs::path m_dir;
};

}  // namespace configuredfiletest

using configuredfiletest::ConfiguredFileTest;

TEST_F(ConfiguredFileTest, InlineSettingIsDecodedAndNeedsNoFile)
{
    ConfiguredFile file = ConfiguredFile::fromSettingText(u"base64:AP8QaGVsbG8h", base());
    EXPECT_EQ(file.content(), std::string("\x00\xff\x10hello!", 9));
    EXPECT_EQ(file.path(), u"");
    EXPECT_FALSE(file.configuredPath().has_value());
    EXPECT_EQ(file.baseDirectory(), u"");

    ConfiguredFile broken = ConfiguredFile::fromSettingText(u"base64:not base64!", base());
    EXPECT_FALSE(broken.inlineData().has_value());
    EXPECT_FALSE(broken.configuredPath().has_value());
    EXPECT_EQ(broken.content(), "");
}

TEST_F(ConfiguredFileTest, MissingFileIsRetriedUntilItExistsThenKept)
{
    ConfiguredFile file = ConfiguredFile::fromSettingText(u"certs/server.pem", base());
    EXPECT_EQ(file.path(), utils::toWide((m_dir / "certs/server.pem").generic_string()));
    EXPECT_EQ(file.content(), "");
    EXPECT_EQ(file.content(), "");

    fs::create_directory(m_dir / "certs");
    std::ofstream(m_dir / "certs/server.pem", std::ios::binary) << "";
    EXPECT_EQ(file.content(), "");  // an empty file is not kept either

    std::ofstream(m_dir / "certs/server.pem", std::ios::binary) << "PEM\r\n";
    EXPECT_EQ(file.content(), "PEM\r\n");

    // Read once: a later change on disk is not seen.
    std::ofstream(m_dir / "certs/server.pem", std::ios::binary) << "changed";
    EXPECT_EQ(file.content(), "PEM\r\n");
}

TEST_F(ConfiguredFileTest, PathsResolveAgainstTheBaseDirectory)
{
    struct Case
    {
        std::u16string setting;
        std::u16string base;
        std::u16string expected;
    };
    const Case cases[] = {
        {u"certs/../keys/a.pem", u"/etc/vq", u"/etc/vq/keys/a.pem"},
        {u"a.pem", u"/etc/vq/", u"/etc/vq/a.pem"},
        {u"/srv/x//a.pem", u"/etc/vq", u"/srv/x//a.pem"},  // absolute without "..": as written
        {u"/srv/x/../y/a.pem", u"/etc/vq", u"/srv/y/a.pem"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ConfiguredFile::namedFile(c.setting, c.base).path(), c.expected);

    // Not configured: empty, whatever else is stored.
    EXPECT_EQ(ConfiguredFile().path(), u"");
    EXPECT_EQ(ConfiguredFile::inlineFile("data").path(), u"");
    EXPECT_EQ(ConfiguredFile().content(), "");
}

TEST(Base64, RoundTripsAndRejectsMalformedText)
{
    // Encodings from Python's base64.b64encode.
    struct Case
    {
        std::string bytes;
        const char* text;
    };
    const Case cases[] = {
        {std::string("\x00\xff\x10hello!", 9), "AP8QaGVsbG8h"},
        {"ab", "YWI="},
        {"a", "YQ=="},
        {"", ""},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(utils::encodeBase64(c.bytes), c.text);
        EXPECT_EQ(utils::decodeBase64(c.text), c.bytes);
    }
    for (const char* bad : {"YQ=", "Y===", "YQ==YQ==", "YW I", "YWI*", "=YWI", "Y=Q="})
        EXPECT_FALSE(utils::decodeBase64(bad).has_value()) << bad;
}
