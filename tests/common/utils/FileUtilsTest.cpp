#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <boost/filesystem/exception.hpp>

#include "common/utils/FileUtils.h"
#include "common/utils/HexText.h"
#include "common/utils/TextConversion.h"

namespace fs = std::filesystem;

namespace
{

class TempDir
{
public:
    TempDir()
    {
        std::string pattern = (fs::temp_directory_path() / "vq-fileutils-XXXXXX").string();
        path = mkdtemp(pattern.data());
    }
    ~TempDir() { fs::remove_all(path); }
    std::u16string wide(const fs::path& sub = {}) const { return utils::toWide((path / sub).string()); }

    fs::path path;
};

void write(const fs::path& p, const std::string& content)
{
    std::ofstream(p, std::ios::binary) << content;
}

}  // namespace

TEST(FileUtils, ComputeSha1MatchesKnownDigests)
{
    // Digests from Python's hashlib.sha1.
    struct Case
    {
        std::string data;
        const char* hex;
    };
    std::string all(256, '\0');
    for (int i = 0; i < 256; ++i)
        all[i] = static_cast<char>(i);
    const Case cases[] = {
        {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {"The quick brown fox jumps over the lazy dog", "2fd4e1c67a2d28fced849ee1bb76e7391b93eb12"},
        {all, "4916d6bdb7f78e6803698cab32d1586ea457dfc8"},
    };
    for (const Case& c : cases)
    {
        utils::Sha1Digest digest{};
        EXPECT_TRUE(utils::computeSha1(digest, c.data.data(), c.data.size()));
        EXPECT_EQ(utils::toHexString(digest.data(), digest.size(), true), c.hex);
    }
}

TEST(FileUtils, ReadFileReturnsBytesOrEmpty)
{
    TempDir dir;
    const std::string content("line1\r\nline2\0\xff", 14);
    write(dir.path / "data.bin", content);
    EXPECT_EQ(utils::readFile(dir.wide("data.bin"), true), content);
    EXPECT_EQ(utils::readFile(dir.wide("data.bin"), false), content);
    write(dir.path / "empty", "");
    EXPECT_EQ(utils::readFile(dir.wide("empty"), true), "");
    EXPECT_EQ(utils::readFile(dir.wide("missing"), true), "");
    EXPECT_EQ(utils::readFile(dir.wide(), true), "");  // a directory
}

TEST(FileUtils, DirectorySizeSumsFilesRecursivelyWithoutFollowingDirectoryLinks)
{
    TempDir dir;
    fs::create_directories(dir.path / "a" / "b");
    write(dir.path / "one", std::string(100, 'x'));
    write(dir.path / "a" / "two", std::string(20, 'x'));
    write(dir.path / "a" / "b" / "three", std::string(3, 'x'));
    fs::create_directory_symlink(dir.path / "a", dir.path / "link-to-a");  // not followed
    fs::create_symlink(dir.path / "nowhere", dir.path / "dangling");       // size unreadable: skipped
    EXPECT_EQ(utils::directorySize(dir.wide()), 123u);
    EXPECT_EQ(utils::directorySize(dir.wide("a")), 23u);
    EXPECT_THROW(utils::directorySize(dir.wide("missing")), boost::filesystem::filesystem_error);
}
