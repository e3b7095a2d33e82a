#include <sys/stat.h>

#include <chrono>
#include <future>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "corelib/runtime/TlsChainVerifier.h"
#include "modules/updater/PackageApplication.h"
#include "modules/updater/PartialDownloadStore.h"
#include "modules/updater/UpdateDownloader.h"
#include "modules/updater/UpdateUrl.h"
#include "support/FakeTimeSource.h"
#include "support/FreePort.h"
#include "support/LocalTlsFiles.h"
#include "support/TempDir.h"
#include "tests/modules/updater/UpdateServerFixture.h"
#include "tests/support/RealTime.h"

namespace
{
using namespace updater;
using updatertest::readText;
using updatertest::writeText;

class UpdateDownloaderTest : public ::testing::Test
{
protected:
    UpdateDownloaderTest() : server(temp / "server", temp / "www")
    {
        writeText(temp / "www" / "dll" / "update.ver", "[VER]\r\nver=\r\n");
        writeText(temp / "www" / "dll" / "package.nup", std::string(5000, 'p') + "end");
        settings.allowPlainHttp = true;
        settings.timeoutSeconds = 20;
        settings.progress = [this](std::string_view fileName, std::uint64_t bytes) {
            reported[std::string(fileName)] += bytes;
        };
    }

    UpdateDownloader downloader() { return UpdateDownloader(temp / "cache", settings, *downloaderClock); }

    vqtest::TempDir temp{"vq-upd-dl"};
    // Paces the looks for a late file in a folder; a test that drives them gives its own.
    utils::ITimeSource* downloaderClock = &vqtest::realTime();
    updatertest::UpdateServer server;
    UpdateDownloadSettings settings;
    // The bytes the progress reports named for each file.
    std::map<std::string, std::uint64_t> reported;
};

TEST_F(UpdateDownloaderTest, ValidatorsMakeAnUnchangedFileComeFromTheKeptCopy)
{
    UpdateDownloader d = downloader();
    const std::string address = server.url() + "dll/update.ver";
    std::string body;
    ASSERT_EQ(d.fetch(address, body, true), 0u);
    EXPECT_EQ(body, "[VER]\r\nver=\r\n");

    body.clear();
    EXPECT_EQ(d.fetch(address, body, true), download::kUnchanged);
    EXPECT_EQ(body, "[VER]\r\nver=\r\n");

    writeText(temp / "www" / "dll" / "update.ver", "[VER]\r\nver=auto\r\n");
    EXPECT_EQ(d.fetch(address, body, true), 0u);
    EXPECT_EQ(body, "[VER]\r\nver=auto\r\n");

    // Without validators the server is asked plainly and nothing is kept.
    EXPECT_EQ(d.fetch(address, body, false), 0u);
    const std::vector<std::string> requests = server.requests();
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_NE(requests[0].find("inm= "), std::string::npos);
    EXPECT_EQ(requests[1].find("inm= "), std::string::npos);
    EXPECT_NE(requests[1].find("ims=Sat, 19 Dec 2026"), std::string::npos);
    EXPECT_NE(requests[3].find("inm= "), std::string::npos);

    // A forgotten copy is downloaded in full again.
    d.forget(address);
    EXPECT_EQ(d.fetch(address, body, true), 0u);
    EXPECT_NE(server.requests().back().find("inm= "), std::string::npos);
}

TEST_F(UpdateDownloaderTest, BodiesArriveWhateverTheirFramingAndFailuresAreReported)
{
    const std::string package = readText(temp / "www" / "dll" / "package.nup");
    struct Case
    {
        std::string path;
        std::uint64_t maxBytes;
        std::uint32_t expected;
    };
    const std::vector<Case> cases = {
        {"dll/package.nup", 1 << 20, 0},
        {"chunked/dll/package.nup", 1 << 20, 0},
        {"redirect/dll/package.nup", 1 << 20, 0},
        {"gzip/dll/package.nup", 1 << 20, 0},
        {"deflate/dll/package.nup", 1 << 20, 0},
        {"gzip/dll/package.nup", 4096, download::kTooLarge},
        {"badchunk/dll/package.nup", 1 << 20, 0x2105},
        {"cut/dll/package.nup", 1 << 20, 0x2105},
        {"dll/package.nup", 4096, download::kTooLarge},
        {"chunked/dll/package.nup", 4096, download::kTooLarge},
        {"dll/missing.nup", 1 << 20, download::kNoSuchFile},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.path);
        settings.maxBytes = c.maxBytes;
        UpdateDownloader d = downloader();
        std::string body = "stale";
        EXPECT_EQ(d.fetch(server.url() + c.path, body, false, DownloadKind::kPackage), c.expected);
        EXPECT_TRUE(body == (c.expected == 0 ? package : std::string())) << body.size();
    }
}

TEST_F(UpdateDownloaderTest, AddressesTheDownloaderDoesNotServe)
{
    std::string body;
    EXPECT_EQ(downloader().fetch("ftp://127.0.0.1/dll/update.ver", body, false), download::kBadAddress);
    EXPECT_EQ(downloader().fetch("update.ver", body, false), download::kBadAddress);
    settings.allowPlainHttp = false;
    EXPECT_EQ(downloader().fetch(server.url() + "dll/update.ver", body, false), download::kPlainHttpRefused);
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(UpdateDownloaderTest, KeptPartsAreContinuedWithARange)
{
    const std::filesystem::path target = temp / "dl" / "package.nup";
    const std::string package = readText(temp / "www" / "dll" / "package.nup");
    struct Case
    {
        std::string kept;
        std::string expectedRange;
    };
    const std::vector<Case> cases = {
        {"", "range= method=GET"},
        {package.substr(0, 1000), "range=bytes=1000-"},
        // Not shorter than the file the head announces: no beginning of it, so fetched whole.
        {package + "extra", "range= method=GET"},
        {package, "range= method=GET"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.kept.size());
        std::filesystem::remove(target);
        if (!c.kept.empty())
            writeText(target, c.kept);
        reported.clear();
        EXPECT_EQ(downloader().fetchToFile(server.url() + "dll/package.nup", target), 0u);
        EXPECT_TRUE(readText(target) == package) << readText(target).size();
        // A continued part counts what was kept and what came; the head's announced length counts nothing.
        EXPECT_EQ(reported, (std::map<std::string, std::uint64_t>{{"package.nup", package.size()}}));
        const std::string last = server.requests().back();
        EXPECT_EQ(last.substr(last.find("range="), c.expectedRange.size()), c.expectedRange);
    }

    // An interrupted transfer keeps its part for the next attempt.
    std::filesystem::remove(target);
    EXPECT_EQ(downloader().fetchToFile(server.url() + "cut/dll/package.nup", target), 0x2105u);
    EXPECT_TRUE(readText(target) == package.substr(0, package.size() / 2)) << readText(target).size();

    // Retried, the download continues from the part the broken transfer kept, and the file is whole.
    std::filesystem::remove(target);
    const std::size_t before = server.requests().size();
    reported.clear();
    EXPECT_EQ(downloader().fetchToFileWithRetry(server.url() + "cut/dll/package.nup", target), 0u);
    EXPECT_TRUE(readText(target) == package) << readText(target).size();
    EXPECT_EQ(reported["package.nup"], package.size() / 2 + package.size());
    const std::vector<std::string> requests = server.requests();
    ASSERT_EQ(requests.size(), before + 4);
    EXPECT_NE(requests[before + 1].find("range= method=GET"), std::string::npos) << requests[before + 1];
    EXPECT_NE(requests[before + 3].find("range=bytes=" + std::to_string(package.size() / 2) + "- method=GET"),
              std::string::npos)
        << requests[before + 3];
}

// Between runs, what a broken download kept waits in the store of partial downloads: the next run continues it
// with a range, and a whole file clears it. Parts kept too long, or an index that names files elsewhere, are no
// parts to continue.
TEST_F(UpdateDownloaderTest, PartsKeptBetweenRunsAreContinuedUntilTheyAreTooOld)
{
    const std::string address = server.url() + "flaky/dll/package.nup";
    const std::string package = readText(temp / "www" / "dll" / "package.nup");
    const std::filesystem::path target = temp / "dl" / "package.nup";
    const std::int64_t now = 1'800'000'000;
    PartialDownloadStore store(temp / "cache");

    writeText(temp / "www" / "flaky-cut", "");
    {
        UpdateDownloader first = downloader();
        first.keepPartsIn(&store, now);
        EXPECT_EQ(first.fetchToFileWithRetry(address, target), download::kInterrupted);
    }
    EXPECT_FALSE(std::filesystem::exists(target));
    const std::optional<std::filesystem::path> kept = store.find(address);
    ASSERT_TRUE(kept);
    const std::string part = readText(*kept);
    ASSERT_FALSE(part.empty());
    EXPECT_LT(part.size(), package.size());
    EXPECT_EQ(part, package.substr(0, part.size()));

    // The index is read again by the next run's store.
    std::filesystem::remove(temp / "www" / "flaky-cut");
    PartialDownloadStore later(temp / "cache");
    {
        UpdateDownloader second = downloader();
        second.keepPartsIn(&later, now + 3600);
        EXPECT_EQ(second.fetchToFileWithRetry(address, target), 0u);
    }
    EXPECT_TRUE(readText(target) == package) << readText(target).size();
    const std::string last = server.requests().back();
    EXPECT_NE(last.find("range=bytes=" + std::to_string(part.size()) + "- method=GET"), std::string::npos) << last;
    EXPECT_FALSE(later.find(address));
    EXPECT_FALSE(std::filesystem::exists(*kept));

    // Ages: within two weeks either way a part stays; beyond, it goes with its file.
    struct Case
    {
        std::int64_t keptAt;
        bool stays;
    };
    for (const Case& c : {Case{now - PartialDownloadStore::kMaxAgeSeconds, true},
                          Case{now - PartialDownloadStore::kMaxAgeSeconds - 1, false},
                          Case{now + PartialDownloadStore::kMaxAgeSeconds, true},
                          Case{now + PartialDownloadStore::kMaxAgeSeconds + 1, false}})
    {
        SCOPED_TRACE(c.keptAt - now);
        writeText(temp / "part", "some bytes");
        ASSERT_TRUE(later.keep("key", temp / "part", c.keptAt));
        const std::filesystem::path file = *later.find("key");
        later.forgetOld(now);
        EXPECT_EQ(later.find("key").has_value(), c.stays);
        EXPECT_EQ(std::filesystem::exists(file), c.stays);
        later.drop("key");
    }

    // An empty file is no part; an index naming a file outside the store finds nothing and deletes nothing.
    writeText(temp / "empty", "");
    EXPECT_FALSE(later.keep("empty", temp / "empty", now));
    EXPECT_FALSE(later.find("empty"));
    writeText(temp / "outside.dll.nup", "not the store's");
    writeText(temp / "cache" / "index.ini", "[forged]\r\nfile=../outside.dll.nup\r\ndate=" + std::to_string(now) +
                                                "\r\n[named]\r\nfile=" + (temp / "outside.dll.nup").string() +
                                                "\r\ndate=" + std::to_string(now) + "\r\n");
    PartialDownloadStore forged(temp / "cache");
    EXPECT_FALSE(forged.find("forged"));
    EXPECT_FALSE(forged.find("named"));
    forged.drop("forged");
    forged.drop("named");
    forged.forgetOld(now + 10 * PartialDownloadStore::kMaxAgeSeconds);
    EXPECT_EQ(readText(temp / "outside.dll.nup"), "not the store's");
}

// A download to a file asks for the head first: what it answers can end the download before any body is sent.
TEST_F(UpdateDownloaderTest, TheHeadDecidesBeforeTheBodyIsAskedFor)
{
    const std::filesystem::path target = temp / "dl" / "package.nup";
    const std::string package = readText(temp / "www" / "dll" / "package.nup");
    struct Case
    {
        std::string name;
        std::string path;
        std::uint64_t maxBytes;
        std::uint32_t expected;
        std::vector<std::string> methods;
    };
    const std::vector<Case> cases = {
        {"present", "dll/package.nup", 1 << 20, 0, {"HEAD", "GET"}},
        {"missing", "dll/missing.nup", 1 << 20, download::kNoSuchFile, {"HEAD"}},
        {"larger than allowed", "dll/package.nup", 1000, download::kTooLarge, {"HEAD"}},
        {"HEAD not allowed", "nohead/dll/package.nup", 1 << 20, 0, {"HEAD", "GET"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(target);
        const std::size_t before = server.requests().size();
        settings.maxBytes = c.maxBytes;
        EXPECT_EQ(downloader().fetchToFile(server.url() + c.path, target), c.expected);
        if (c.expected == 0)
            EXPECT_TRUE(readText(target) == package);
        const std::vector<std::string> requests = server.requests();
        std::vector<std::string> methods;
        for (std::size_t i = before; i < requests.size(); ++i)
            methods.push_back(requests[i].substr(requests[i].rfind("method=") + 7));
        EXPECT_EQ(methods, c.methods);
    }
}

// A partial reply is joined to the kept part only when it begins where that part ends; any other part is refused,
// the kept part is given up and the whole file asked for, and a partial reply to that request is refused too.
TEST_F(UpdateDownloaderTest, APartOtherThanTheOneAskedForIsRefused)
{
    const std::filesystem::path target = temp / "dl" / "package.nup";
    const std::string package = readText(temp / "www" / "dll" / "package.nup");
    writeText(target, package.substr(0, 1000));
    EXPECT_EQ(downloader().fetchToFile(server.url() + "badrange/dll/package.nup", target), download::kFailed);
    EXPECT_FALSE(std::filesystem::exists(target));
    const std::vector<std::string> requests = server.requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_NE(requests[1].find("range=bytes=1000- method=GET"), std::string::npos) << requests[1];
    EXPECT_NE(requests[2].find("range= method=GET"), std::string::npos) << requests[2];

    // The server that answers the range as asked continues the kept part.
    writeText(target, package.substr(0, 1000));
    EXPECT_EQ(downloader().fetchToFile(server.url() + "dll/package.nup", target), 0u);
    EXPECT_TRUE(readText(target) == package);
}

// A proxy that cannot be reached: without the direct fallback the download fails; with it the server is asked
// directly, and the rest of the downloader's requests pass the proxy by.
TEST_F(UpdateDownloaderTest, AnUnreachableProxyIsPassedByOnlyWithTheDirectFallback)
{
    settings.proxyHost = "127.0.0.1";
    settings.proxyPort = vqtest::freeLocalPort();
    std::string body;
    EXPECT_EQ(downloader().fetch(server.url() + "dll/update.ver", body, false), download::kUnreachable);
    EXPECT_TRUE(server.requests().empty());

    settings.proxyDirectFallback = true;
    UpdateDownloader d = downloader();
    EXPECT_EQ(d.fetch(server.url() + "dll/update.ver", body, false), 0u);
    EXPECT_EQ(body, "[VER]\r\nver=\r\n");
    const std::filesystem::path target = temp / "dl" / "package.nup";
    EXPECT_EQ(d.fetchToFile(server.url() + "dll/package.nup", target), 0u);
    EXPECT_EQ(readText(target), readText(temp / "www" / "dll" / "package.nup"));
    EXPECT_EQ(server.requests().size(), 3u);
}

// The host is asked about each server (by its first resolved address) once, redirect targets included, and a
// server it blocks is never contacted, whether it is asked for or a redirect leads to it.
TEST_F(UpdateDownloaderTest, AServerTheHostBlocksIsNeverContacted)
{
    updatertest::UpdateServer blocked(temp / "blocked", temp / "www", "", "", "127.0.0.2");
    updatertest::UpdateServer other(temp / "other", temp / "www", "", "", "127.0.0.3");
    struct Question
    {
        std::string address;
        std::uint16_t family;
        std::string firstAddress;
    };
    std::vector<Question> asked;
    settings.serverBlocked = [&](const ServerBlockedQuery& query) {
        Question question{std::string(), 0, std::string()};
        for (const char16_t* c = query.address; *c != 0; ++c)
            question.address += static_cast<char>(*c);
        if (query.addresses != nullptr && query.addresses->count > 0)
        {
            const ServerAddress& first = query.addresses->addresses[0];
            question.family = first.family;
            question.firstAddress.assign(reinterpret_cast<const char*>(first.address), first.length);
        }
        asked.push_back(question);
        return question.firstAddress == std::string("\x7f\x00\x00\x02", 4);
    };
    UpdateDownloader d = downloader();
    std::string body;
    const std::filesystem::path target = temp / "dl" / "package.nup";
    EXPECT_EQ(d.fetch(blocked.url() + "dll/update.ver", body, false), download::kUnreachable);
    EXPECT_EQ(d.fetchToFile(blocked.url() + "dll/package.nup", target), download::kUnreachable);
    // Through a redirect: the server that redirects is asked, the blocked target is not.
    EXPECT_EQ(d.fetch(server.url() + "away/" + blocked.url() + "dll/update.ver", body, false), download::kUnreachable);
    EXPECT_TRUE(blocked.requests().empty());
    ASSERT_EQ(server.requests().size(), 1u);

    // Servers the host does not block work as before, a redirect to another one too.
    EXPECT_EQ(d.fetch(server.url() + "away/" + other.url() + "dll/update.ver", body, false), 0u);
    EXPECT_EQ(body, "[VER]\r\nver=\r\n");
    EXPECT_EQ(d.fetchToFile(server.url() + "dll/package.nup", target), 0u);
    EXPECT_EQ(readText(target), readText(temp / "www" / "dll" / "package.nup"));
    EXPECT_EQ(other.requests().size(), 1u);
    EXPECT_TRUE(blocked.requests().empty());

    // One question per server: the blocked one, the redirecting one and the redirect's other target.
    ASSERT_EQ(asked.size(), 3u);
    EXPECT_EQ(asked[0].address, blocked.url() + "dll/update.ver");
    EXPECT_EQ(asked[1].address, server.url() + "away/" + blocked.url() + "dll/update.ver");
    EXPECT_EQ(asked[2].address, other.url() + "dll/update.ver");
    for (const Question& question : asked)
        EXPECT_EQ(question.family, 2u) << question.address;
    EXPECT_EQ(asked[1].firstAddress, std::string("\x7f\x00\x00\x01", 4));
}

// A name that does not resolve is still put to the host, without addresses, and its answer is not kept.
TEST_F(UpdateDownloaderTest, AServerWhoseNameDoesNotResolveIsAskedAboutEachTime)
{
    int withoutAddresses = 0;
    settings.serverBlocked = [&](const ServerBlockedQuery& query) {
        withoutAddresses += query.addresses == nullptr ? 1 : 0;
        return true;
    };
    UpdateDownloader d = downloader();
    EXPECT_TRUE(d.isServerBlocked("http://no-such-host.invalid/dll/update.ver"));
    EXPECT_TRUE(d.isServerBlocked("http://no-such-host.invalid/dll/update.ver"));
    EXPECT_EQ(withoutAddresses, 2);
    // A host that throws has not cleared the server.
    settings.serverBlocked = [](const ServerBlockedQuery&) -> bool { throw std::runtime_error("host failed"); };
    std::string body;
    EXPECT_EQ(downloader().fetch(server.url() + "dll/update.ver", body, false), download::kUnreachable);
    EXPECT_TRUE(server.requests().empty());
}

// A folder on this machine is read as it is: the whole file, no validators, nothing kept in the cache, no part kept
// between runs and no server contacted.
TEST_F(UpdateDownloaderTest, AFolderOnThisMachineIsCopiedWholeAndKeepsNothingBehind)
{
    const std::filesystem::path folder = temp / "www" / "dll";
    const std::string address = "FILE:" + (folder / "package.nup").string();
    const std::string package = readText(folder / "package.nup");
    PartialDownloadStore store(temp / "cache");
    UpdateDownloader d = downloader();
    d.keepPartsIn(&store, 1'800'000'000);

    std::string body = "stale";
    EXPECT_EQ(d.fetch(address, body, true), 0u);
    EXPECT_TRUE(body == package) << body.size();
    EXPECT_EQ(d.fetch(address, body, true), 0u) << "a folder has no validators to answer unchanged";
    EXPECT_TRUE(body == package) << body.size();

    const std::filesystem::path target = temp / "dl" / "package.nup";
    writeText(target, "an older attempt, longer than the file ever was" + std::string(6000, 'x'));
    EXPECT_EQ(d.fetchToFileWithRetry(address, target), 0u);
    EXPECT_TRUE(readText(target) == package) << readText(target).size();
    EXPECT_EQ(std::filesystem::status(target).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    EXPECT_EQ(d.failureDetail(0), "");

    // Every byte is told once per copy, by the file's name.
    EXPECT_EQ(reported["package.nup"], 3 * package.size());
    EXPECT_FALSE(store.find(address));
    EXPECT_TRUE(!std::filesystem::exists(temp / "cache") || std::filesystem::is_empty(temp / "cache"));
    EXPECT_TRUE(server.requests().empty());
}

// The names a version file gives are joined to the folder it came from as a server's are; from a folder on this
// machine none may lead out of it, and a share is reached only through a folder mounted from it.
TEST_F(UpdateDownloaderTest, FolderAddressesThatLeaveTheFolderOrNeedAShareAreRefusedByName)
{
    const std::filesystem::path www = temp / "www";
    const std::string folder = "FILE:" + (www / "dll").string() + "/";
    // Where the names below would lead, were they followed.
    writeText(www / "outside.nup", "outside the folder");
    writeText(www / "dll" / "sub" / "inside.nup", "inside the folder");
    struct Case
    {
        std::string name;
        std::string address;
        std::uint32_t expected;
        std::string detail;
    };
    const std::string refused = " is refused: a folder on this machine is given as FILE: followed by an absolute path";
    const std::string share = " is a share address, which this server does not connect: mount the share";
    const std::vector<Case> cases = {
        {"a name in a sub-folder", packageLocation("sub/inside.nup", folder), 0, ""},
        {"a name that climbs out", packageLocation("../outside.nup", folder), download::kBadAddress, refused},
        {"a climb hidden in the middle", packageLocation("sub/../../outside.nup", folder), download::kBadAddress,
         refused},
        {"a climb with backslashes", packageLocation("..\\outside.nup", folder), download::kBadAddress, refused},
        {"a dot part", packageLocation("./sub/inside.nup", folder), download::kBadAddress, refused},
        {"an absolute name", packageLocation((www / "outside.nup").string(), folder), download::kBadAddress, refused},
        {"a drive path", packageLocation("C:\\outside.nup", folder), download::kBadAddress, refused},
        {"a share name", packageLocation("\\\\srv\\pub\\upd\\file.nup", folder), download::kBadAddress, share},
        {"a share name with slashes", packageLocation("//srv/pub/upd/file.nup", folder), download::kBadAddress, share},
        {"a file URL of this machine", packageLocation("file://" + (www / "outside.nup").string(), folder),
         download::kBadAddress, refused},
        {"a share address", "\\\\srv\\pub\\upd\\dll\\update.ver.signed", download::kBadAddress, share},
        {"a share address after FILE:", "FILE://srv/pub/upd/dll/update.ver.signed", download::kBadAddress, share},
        {"a relative folder", "FILE:www/dll/package.nup", download::kBadAddress, refused},
        {"a folder without a file", folder, download::kBadAddress, refused},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name + ": " + c.address);
        UpdateDownloader d = downloader();
        std::string body = "stale";
        EXPECT_EQ(d.fetch(c.address, body, false), c.expected);
        EXPECT_EQ(body, c.expected == 0 ? "inside the folder" : "");
        const std::filesystem::path target = temp / "dl" / "refused.nup";
        EXPECT_EQ(d.fetchToFileWithRetry(c.address, target), c.expected);
        EXPECT_EQ(std::filesystem::exists(target), c.expected == 0);
        const std::string detail = d.failureDetail(c.expected);
        if (c.expected == 0)
            continue;
        EXPECT_EQ(detail.rfind(c.address + c.detail, 0), 0u) << detail;
        EXPECT_EQ(d.failureDetail(download::kNoSuchFile), "");
    }
    EXPECT_TRUE(server.requests().empty());
}

// Each kind of file has its own bound, over http as it arrives, while a coded body is decoded, and from a folder:
// a version file or a signature file larger than theirs is refused where a package of that size is fetched.
TEST_F(UpdateDownloaderTest, EachKindOfFileIsBoundByItsOwnLimit)
{
    const std::string large(3 * 1024 * 1024 / 2, 'v');
    writeText(temp / "www" / "dll" / "large.ver", large);
    settings.maxVersionFileBytes = 1024 * 1024;
    settings.maxSignatureFileBytes = 1024 * 1024;
    struct Case
    {
        std::string address;
        DownloadKind kind;
        std::uint32_t expected;
    };
    const std::string folder = "FILE:" + (temp / "www" / "dll").string() + "/";
    const std::vector<Case> cases = {
        {server.url() + "dll/large.ver", DownloadKind::kVersionFile, download::kTooLarge},
        {server.url() + "chunked/dll/large.ver", DownloadKind::kVersionFile, download::kTooLarge},
        {server.url() + "gzip/dll/large.ver", DownloadKind::kVersionFile, download::kTooLarge},
        {server.url() + "deflate/dll/large.ver", DownloadKind::kSignatureFile, download::kTooLarge},
        {server.url() + "gzip/dll/large.ver", DownloadKind::kSignatureFile, download::kTooLarge},
        {folder + "large.ver", DownloadKind::kVersionFile, download::kTooLarge},
        {folder + "large.ver", DownloadKind::kSignatureFile, download::kTooLarge},
        {server.url() + "gzip/dll/large.ver", DownloadKind::kPackage, 0},
        {folder + "large.ver", DownloadKind::kPackage, 0},
        {server.url() + "gzip/dll/update.ver", DownloadKind::kVersionFile, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.address + " as kind " + std::to_string(static_cast<int>(c.kind)));
        UpdateDownloader d = downloader();
        std::string body = "stale";
        EXPECT_EQ(d.fetch(c.address, body, true, c.kind), c.expected);
        EXPECT_EQ(body, c.expected != 0                                ? std::string()
                        : c.address.find("large") != std::string::npos ? large
                                                                       : readText(temp / "www" / "dll" / "update.ver"));
        // A refused body is not kept for the next fetch either.
        if (c.expected != 0)
        {
            EXPECT_FALSE(std::filesystem::exists(localPathForUrl(temp / "cache", c.address, {})));
        }
    }
}

// What cannot be read from a folder is reported with its path and the system's reason; nothing of it is kept.
TEST_F(UpdateDownloaderTest, AFolderFileThatCannotBeReadIsReportedByItsPath)
{
    const std::filesystem::path folder = temp / "www" / "dll";
    std::filesystem::create_directories(folder / "a-folder.nup");
    ASSERT_EQ(::mkfifo((folder / "a-fifo.nup").c_str(), 0600), 0);
    settings.sourceWait = std::chrono::milliseconds(0);
    struct Case
    {
        std::string path;
        std::uint64_t maxBytes;
        std::uint32_t expected;
        std::string reason;
    };
    const std::vector<Case> cases = {
        {(folder / "missing.nup").string(), 1 << 20, download::kNoSuchSource,
         " cannot be read: No such file or directory"},
        {(temp / "www" / "no-folder" / "package.nup").string(), 1 << 20, download::kNoSuchSource,
         " cannot be read: No such file or directory"},
        {(folder / "package.nup" / "below-a-file.nup").string(), 1 << 20, download::kNoSuchSource,
         " cannot be read: Not a directory"},
        {(folder / "a-folder.nup").string(), 1 << 20, download::kSourceUnusable,
         " cannot be read: it is no regular file"},
        // Opened without waiting for a writer, and refused.
        {(folder / "a-fifo.nup").string(), 1 << 20, download::kSourceUnusable,
         " cannot be read: it is no regular file"},
        {(folder / "package.nup").string(), 4096, download::kTooLarge, " is larger than a download may be"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.path);
        settings.maxBytes = c.maxBytes;
        UpdateDownloader d = downloader();
        std::string body = "stale";
        EXPECT_EQ(d.fetch("FILE:" + c.path, body, false, DownloadKind::kPackage), c.expected);
        EXPECT_EQ(body, "");
        EXPECT_EQ(d.failureDetail(c.expected), c.path + c.reason);
        const std::filesystem::path target = temp / "dl" / "failed.nup";
        writeText(target, "an older attempt");
        EXPECT_EQ(d.fetchToFileWithRetry("FILE:" + c.path, target), c.expected);
        EXPECT_FALSE(std::filesystem::exists(target));
    }

    // A file that is read but cannot be kept is the downloader's own failure, said with the path it could not write.
    settings.maxBytes = 1 << 20;
    writeText(temp / "dl" / "a-file", "");
    UpdateDownloader d = downloader();
    const std::filesystem::path unwritable = temp / "dl" / "a-file" / "package.nup";
    EXPECT_EQ(d.fetchToFile("FILE:" + (folder / "package.nup").string(), unwritable), download::kCannotCreate);
    EXPECT_EQ(d.failureDetail(download::kCannotCreate), unwritable.string() + " cannot be created: Not a directory");
}

// A folder mounted from a share may show a file just copied there a moment late: a missing file is looked for again
// for three seconds, five looks of 600 ms paced by the clock the downloader is given.
TEST_F(UpdateDownloaderTest, AFileThatAppearsInTheFolderWithinTheWaitIsRead)
{
    vqtest::FakeTimeSource clock;
    downloaderClock = &clock;
    const std::filesystem::path late = temp / "www" / "dll" / "late.nup";
    UpdateDownloader d = downloader();
    const auto fetchLate = [&] {
        return std::async(std::launch::async, [&] {
            std::string body;
            const std::uint32_t result = d.fetch("FILE:" + late.string(), body, false);
            return result == 0 && body != "arrived late" ? 0xFFFFu : result;
        });
    };
    // Moves the clock on until the fetch is over, so that a test that fails does not leave it waiting.
    const auto finish = [&](std::future<std::uint32_t>& fetched) {
        for (int round = 0; round < 100 && fetched.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready;
             ++round)
            clock.advance(std::chrono::milliseconds(600));
        return fetched.wait_for(std::chrono::seconds(0)) == std::future_status::ready ? fetched.get() : 0xDEADu;
    };

    std::future<std::uint32_t> fetched = fetchLate();
    EXPECT_TRUE(clock.awaitWaits(1));
    clock.advance(std::chrono::milliseconds(600));
    EXPECT_TRUE(clock.awaitWaits(2));
    EXPECT_EQ(clock.lastTimeout(), std::chrono::milliseconds(600));
    writeText(late, "arrived late");
    clock.advance(std::chrono::milliseconds(600));
    EXPECT_EQ(finish(fetched), 0u);
    EXPECT_EQ(clock.waits(), 2u);

    // One that never comes is given up after the fifth look.
    std::filesystem::remove(late);
    fetched = fetchLate();
    for (std::uint64_t look = 3; look <= 7; ++look)
    {
        EXPECT_TRUE(clock.awaitWaits(look));
        clock.advance(std::chrono::milliseconds(600));
    }
    EXPECT_EQ(finish(fetched), download::kNoSuchSource);
    EXPECT_EQ(clock.waits(), 7u);
    EXPECT_EQ(d.failureDetail(download::kNoSuchSource), late.string() + " cannot be read: No such file or directory");
}

TEST(UpdateDownloaderTlsTest, HttpsServersAreJudgedByTheGivenRoots)
{
    vqtest::TempDir temp("vq-upd-tls");
    const vqtest::LocalTlsFiles files(temp.path());
    writeText(temp / "www" / "dll" / "update.ver", "[VER]\r\n");
    updatertest::UpdateServer server(temp / "server", temp / "www", files.certificate(), files.key());
    const corelib::TlsChainVerifier testRoots(files.ca());

    UpdateDownloadSettings settings;
    settings.timeoutSeconds = 20;
    std::string body;
    EXPECT_NE(UpdateDownloader(temp / "cache", settings, vqtest::realTime())
                  .fetch(server.url("https") + "dll/update.ver", body, false),
              0u);
    settings.verifier = &testRoots;
    EXPECT_EQ(UpdateDownloader(temp / "cache", settings, vqtest::realTime())
                  .fetch(server.url("https") + "dll/update.ver", body, false),
              0u);
    EXPECT_EQ(body, "[VER]\r\n");
}

}  // namespace
