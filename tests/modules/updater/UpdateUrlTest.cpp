#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "modules/updater/UpdateUrl.h"

namespace
{
using namespace updater;

TEST(UpdateUrlTest, AddressesSplitIntoProtocolHostFolderAndFile)
{
    struct Case
    {
        std::string address;
        bool parsed;
        std::uint32_t protocol;
        std::string host;
        std::string path;
        std::string fileName;
    };
    const std::vector<Case> cases = {
        {"http://h:8080/a/b/f.ver", true, protocol::kHttp, "h:8080", "/a/b/", "f.ver"},
        {"HTTPS://upd.example/dll/update.ver.signed", true, protocol::kHttps, "upd.example", "/dll/",
         "update.ver.signed"},
        {"https:\\\\h\\x\\y.nup", true, protocol::kHttps, "h", "/x/", "y.nup"},
        {"ftp://h/f", true, protocol::kFtp, "h", "/", "f"},
        {"http://h", true, protocol::kHttp, "h", "", ""},
        {"\\\\share\\upd\\f.ver", true, protocol::kFile, "", "\\\\share\\upd\\", "f.ver"},
        {"C:\\upd\\f.ver", true, protocol::kFile, "", "C:\\upd\\", "f.ver"},
        {"FILE:/srv/upd/dll/f.ver", true, protocol::kFile, "", "\\srv\\upd\\dll\\", "f.ver"},
        {"gopher://h/f", false, protocol::kNone, "", "", ""},
        {"update.ver", false, protocol::kNone, "", "", ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.address);
        UpdateUrl url;
        EXPECT_EQ(parseUrl(c.address, url), c.parsed);
        EXPECT_EQ(url.protocol, c.protocol);
        EXPECT_EQ(url.host, c.host);
        EXPECT_EQ(url.path, c.path);
        EXPECT_EQ(url.fileName, c.fileName);
    }
}

TEST(UpdateUrlTest, ValidatorKeysJoinHostFolderAndFile)
{
    UpdateUrl url;
    ASSERT_TRUE(parseUrl("http://h:8080/a/b/f.ver", url));
    EXPECT_EQ(etagKey(url), "VerFileETAG_h:8080/a/b/f.ver");
    EXPECT_EQ(lastModifiedKey(url), "VerFileLastModified_h:8080/a/b/f.ver");
    ASSERT_TRUE(parseUrl("http://h/" + std::string(400, 'x'), url));
    EXPECT_EQ(etagKey(url).size(), 255u);
}

TEST(UpdateUrlTest, RedirectTargetsResolveAgainstTheFolderOrTheServer)
{
    const std::string base = "HTTPS://h/a/";
    const std::string root = "HTTPS://h";
    struct Case
    {
        std::string location;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"/other/f", "HTTPS://h/other/f"}, {"g", "HTTPS://h/a/g"}, {"//m/f", "HTTPS://m/f"},
        {"http://x/y", "http://x/y"},      {"C:\\d\\f", "C:/d/f"}, {"\\other\\f", "HTTPS://h/other/f"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(resolveLocation(c.location, base, root), c.expected) << c.location;
    EXPECT_EQ(resolveLocation(std::string(2000, 'g'), base, root).size(), 1024u);
}

TEST(UpdateUrlTest, LocalCopiesStayUnderTheBaseFolder)
{
    const std::filesystem::path base = "/var/cache/upd";
    struct Case
    {
        std::string address;
        std::string suffix;
        std::filesystem::path expected;
    };
    const std::vector<Case> cases = {
        {"http://h:8080/a/b/f.ver", "", base / "h_8080" / "a" / "b" / "f.ver"},
        {"http://h/a/f.ver", "part", base / "h" / "a" / "f.ver" / "part"},
        {"http://h/a/../../../etc/passwd", "", base / "h" / "a" / "etc" / "passwd"},
        {"https://h/./a//..\\..\\f", "", base / "h" / "a" / "f"},
        {"C:\\upd\\f.ver", "", base / "C" / "upd" / "f.ver"},
        {"\\\\srv\\share\\f.ver", "", base / "srv" / "share" / "f.ver"},
        {"http://../..", "", {}},
        {"update.ver", "", {}},
        {"http://h/" + std::string(300, 'x'), "", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(localPathForUrl(base, c.address, c.suffix), c.expected) << c.address;
}

}  // namespace
