#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "modules/updater/OptionStore.h"
#include "modules/updater/ServerList.h"
#include "modules/updater/UpdateDownloader.h"
#include "modules/updater/UpdateFileVerifier.h"
#include "modules/updater/VersionFile.h"
#include "modules/updater/VersionFileFetcher.h"
#include "support/FreePort.h"
#include "support/TempDir.h"
#include "tests/modules/updater/UpdateServerFixture.h"
#include "tests/support/RealTime.h"

namespace
{
using namespace updater;
using updatertest::readText;
using updatertest::writeText;

TEST(ServerListTest, PublishedListsGiveWeightedResolvedServers)
{
    struct Case
    {
        std::string text;
        std::string group;
        std::vector<std::pair<std::string, std::uint32_t>> expected;
        // Where "Other" takes its link from when LINKS has none for it.
        std::string linkSource = {};
    };
    const std::string base = "https://h/dll/";
    const std::string servers = "[SERVERS]\nlist=2@https://a https://b\n";
    const std::vector<Case> cases = {
        {"[HOSTS]\nOther=3@https://a/dll/ https://b/dll/\n", "", {{"https://a/dll/", 3}, {"https://b/dll/", 1}}},
        {"[HOSTS]\nOther=https://a/;https://b/\n", "", {{"https://a/", 1}, {"https://b/", 1}}},
        {"[HOSTS]\nOther= ;, https://a/ ,;https://b/;\n", "", {{"https://a/", 1}, {"https://b/", 1}}},
        {"[HOSTS]\nOther=x@https://a/ /mirror/ rel/\n",
         "",
         {{"https://a/", 0}, {"https://h/mirror/", 1}, {"https://h/dll/rel/", 1}}},
        {"[LINKS]\nRelease-1033=/upd/dll/\n[SERVERS]\nlist=2@https://a https://b\n[HOSTS]\nRelease-1033=https://c/\n",
         "Release",
         {{"https://a/upd/dll/", 2}, {"https://b/upd/dll/", 1}}},
        {"[HOSTS]\nRelease-Other=https://o/\n1033=https://l/\nOther=https://x/\n", "Release", {{"https://o/", 1}}},
        {"[HOSTS]\nRelease-Other=https://o/\n1033=https://l/\n", "", {{"https://l/", 1}}},
        {"[VER]\nver=auto\n", "Release", {}},
        // "Other" without a link of its own: the link source's path, by group.
        {servers, "Deferred", {{"https://a/deferred/p/dll/", 2}, {"https://b/deferred/p/dll/", 1}}, "https://f/p/"},
        {servers, "deferred", {{"https://a/deferred/p/dll/", 2}, {"https://b/deferred/p/dll/", 1}}, "https://f/p"},
        {servers, "Prerelease", {{"https://a/p/pre/dll/", 2}, {"https://b/p/pre/dll/", 1}}, "https://f/p/"},
        {servers, "Release", {{"https://a/p/dll/", 2}, {"https://b/p/dll/", 1}}, "https://f/p/"},
        {servers, "", {{"https://a/dll/", 2}, {"https://b/dll/", 1}}, "https://f/"},
        {servers + "[LINKS]\nOther=/own/\n",
         "Deferred",
         {{"https://a/own/", 2}, {"https://b/own/", 1}},
         "https://f/p/"},
        // A source without a path after its host, or no address at all, gives no link: HOSTS decides.
        {servers + "[HOSTS]\nOther=https://x/\n", "Release", {{"https://x/", 1}}, "https://f"},
        {servers + "[HOSTS]\nOther=https://x/\n", "Release", {{"https://x/", 1}}, "f/p/"},
        {servers, "Release", {}},
        // Only "Other" takes the default link; a group's own names do not.
        {servers + "[HOSTS]\nRelease-Other=https://o/\n", "Release", {{"https://o/", 1}}, "https://f/p/"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        const std::vector<UpdateServer> list =
            loadServerList(VersionFile::parse(c.text), c.group, 1033, base, c.linkSource);
        ASSERT_EQ(list.size(), c.expected.size());
        for (std::size_t i = 0; i < list.size(); ++i)
        {
            EXPECT_EQ(list[i].url, c.expected[i].first);
            EXPECT_EQ(list[i].weight, c.expected[i].second);
        }
    }
}

TEST(ServerListTest, EveryServerIsDrawnOnceThenTheFailSafeServerOnce)
{
    std::vector<std::uint32_t> bounds;
    // Always the top of the range: the last server with weight left.
    ServerChooser chooser({{"a", 1}, {"b", 0}, {"c", 2}}, "failsafe", [&](std::uint32_t bound) {
        bounds.push_back(bound);
        return bound - 1;
    });
    std::vector<std::string> drawn;
    while (std::optional<std::string> server = chooser.next())
        drawn.push_back(*server);
    EXPECT_EQ(drawn, (std::vector<std::string>{"c", "a", "failsafe"}));
    EXPECT_EQ(bounds, (std::vector<std::uint32_t>{3, 1}));

    for (int i = 0; i < 1000; ++i)
        ASSERT_LT(drawBelow(3), 3u);
}

class VersionFileFetcherTest : public ::testing::Test
{
protected:
    VersionFileFetcherTest()
        : signer(temp / "keys", std::string(kUpdateSignerName)),
          server(temp / "server", temp / "www"),
          verifier(signer.roots())
    {
        settings.allowPlainHttp = true;
        settings.timeoutSeconds = 20;
    }

    // The version file signed by the given signer, and its plain form beside it.
    void publish(const std::string& text, const std::string& by = "signer")
    {
        writeText(temp / "plain.ver", text);
        writeText(temp / "www" / "dll" / "update.ver", text);
        signer.sign(by, temp / "plain.ver", temp / "www" / "dll" / "update.ver.signed");
    }

    std::vector<std::string> signedRequests() const
    {
        std::vector<std::string> found;
        for (const std::string& line : server.requests())
            found.push_back(line.substr(0, line.find(' ')));
        return found;
    }

    vqtest::TempDir temp{"vq-upd-ver"};
    updatertest::UpdateSigner signer;
    updatertest::UpdateServer server;
    UpdateFileVerifier verifier;
    UpdateDownloadSettings settings;
};

const std::string kVersionText = "[VER]\r\nver=\r\n[modtest]\r\nbuild=7\r\nfile=modtest7.nup\r\n";

TEST_F(VersionFileFetcherTest, OnlyAVerifiedSignedFileIsAccepted)
{
    struct Case
    {
        std::string signerStem;
        bool tamper;
        bool allowUnsigned;
        std::uint32_t expected;
        bool verified;
    };
    const std::vector<Case> cases = {
        {"signer", false, false, 0, true},
        {"signer", true, false, versionfile::kSignatureInvalid, false},
        {"stranger", false, false, versionfile::kSignatureInvalid, false},
        {"outsider", false, false, versionfile::kSignatureInvalid, false},
        // A test mirror may serve the plain file, which is then marked unverified.
        {"stranger", false, true, 0, false},
        {"signer", false, true, 0, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.signerStem + (c.tamper ? " tampered" : "") + (c.allowUnsigned ? " unsigned allowed" : ""));
        publish(kVersionText, c.signerStem);
        if (c.tamper)
        {
            std::string bytes = readText(temp / "www" / "dll" / "update.ver.signed");
            const std::size_t at = bytes.find("build=7");
            ASSERT_NE(at, std::string::npos);
            bytes[at + 6] = '9';
            writeText(temp / "www" / "dll" / "update.ver.signed", bytes);
        }
        std::filesystem::remove_all(temp / "cache");
        UpdateDownloader downloader(temp / "cache", settings, vqtest::realTime());
        VersionFileFetcher fetcher(downloader, verifier, c.allowUnsigned);
        FetchedVersionFile file;
        const std::size_t before = server.requests().size();
        EXPECT_EQ(fetcher.fetchFrom(server.url() + "dll", file), c.expected);
        EXPECT_EQ(file.verified, c.verified);
        if (c.expected == 0)
        {
            EXPECT_EQ(file.content, kVersionText);
            EXPECT_EQ(file.server, server.url() + "dll/");
        }
        const std::vector<std::string> requests = signedRequests();
        const std::vector<std::string> asked(requests.begin() + static_cast<std::ptrdiff_t>(before), requests.end());
        const bool askedPlain = std::find(asked.begin(), asked.end(), "/dll/update.ver") != asked.end();
        EXPECT_EQ(askedPlain, c.allowUnsigned && !c.verified);
    }
}

TEST_F(VersionFileFetcherTest, AnUnchangedSignedFileIsVerifiedFromTheKeptCopy)
{
    publish(kVersionText);
    UpdateDownloader downloader(temp / "cache", settings, vqtest::realTime());
    VersionFileFetcher fetcher(downloader, verifier, false);
    FetchedVersionFile file;
    ASSERT_EQ(fetcher.fetchFrom(server.url() + "dll/", file), 0u);
    EXPECT_FALSE(file.unchanged);
    ASSERT_EQ(fetcher.fetchFrom(server.url() + "dll/", file), 0u);
    EXPECT_TRUE(file.unchanged);
    EXPECT_TRUE(file.verified);
    EXPECT_EQ(file.content, kVersionText);

    publish("[VER]\r\nver=\r\n", "signer");
    EXPECT_EQ(fetcher.fetchFrom(server.url() + "dll/", file), versionfile::kNoModules);
    publish("[LB]\r\nx=1\r\n", "signer");
    EXPECT_EQ(fetcher.fetchFrom(server.url() + "dll/", file), 0u);
}

TEST_F(VersionFileFetcherTest, AVerifiedOverrideIsFollowedAndAnUnverifiedOneIsNot)
{
    const std::string second = "[modtest]\r\nbuild=8\r\nfile=modtest8.nup\r\n";
    writeText(temp / "second.ver", second);
    signer.sign("signer", temp / "second.ver", temp / "www" / "alt" / "update.ver.signed");
    struct Case
    {
        std::string override;
        std::string signerStem;
        bool allowUnsigned;
        std::uint32_t expected;
        bool followed;
    };
    const std::vector<Case> cases = {
        {"/alt/", "signer", false, 0, true},
        {"auto\r\n[HOSTS]\r\nOther=1@https://127.0.0.1:1/ 5@/alt/", "signer", false, 0, true},
        {"auto\r\n[HOSTS]\r\nOther=https://127.0.0.1:1/", "signer", false, versionfile::kOverrideFailed, false},
        {"/missing/", "signer", false, download::kNoSuchFile, false},
        {"/alt/", "stranger", true, 0, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.override);
        const std::string text = "[VER]\r\nver=" + c.override + "\r\n[modtest]\r\nbuild=7\r\nfile=modtest7.nup\r\n";
        publish(text, c.signerStem);
        std::filesystem::remove_all(temp / "cache");
        UpdateDownloader downloader(temp / "cache", settings, vqtest::realTime());
        VersionFileFetcher fetcher(downloader, verifier, c.allowUnsigned);
        FetchedVersionFile file;
        ASSERT_EQ(fetcher.fetchFrom(server.url() + "dll/", file), 0u);
        EXPECT_EQ(followOverride(fetcher, "Release", 1033, file), c.expected);
        EXPECT_EQ(file.content, c.followed ? second : text);
        if (c.followed)
            EXPECT_EQ(file.server, server.url() + "alt/");
    }
}

// Refused credentials end the search, as another server would refuse them too; so does a server that cannot be
// reached through a proxy without the direct fallback. Any other failure moves on to the next server.
TEST_F(VersionFileFetcherTest, WhichFailuresEndTheSearchForAServer)
{
    publish(kVersionText);
    struct Case
    {
        std::string name;
        std::string first;
        bool throughDeadProxy;
        bool stopWhenUnreachable;
        std::uint32_t expected;
        std::size_t draws;
    };
    const std::string unreachable = "http://127.0.0.1:" + std::to_string(vqtest::freeLocalPort()) + "/dll/";
    const std::vector<Case> cases = {
        {"refused credentials", server.url() + "auth/dll/", false, false, download::kAccessDenied, 1},
        {"a missing file", server.url() + "missing/dll/", false, false, 0, 2},
        {"an unreachable server", unreachable, false, false, 0, 2},
        {"an unreachable proxy", server.url() + "dll/", true, true, download::kUnreachable, 1},
        {"an unreachable proxy, searched on", server.url() + "dll/", true, false, download::kUnreachable, 2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        UpdateDownloadSettings used = settings;
        if (c.throughDeadProxy)
        {
            used.proxyHost = "127.0.0.1";
            used.proxyPort = vqtest::freeLocalPort();
        }
        std::filesystem::remove_all(temp / "cache");
        UpdateDownloader downloader(temp / "cache", used, vqtest::realTime());
        VersionFileFetcher fetcher(downloader, verifier, false);
        fetcher.stopWhenUnreachable(c.stopWhenUnreachable);
        std::size_t draws = 0;
        // Always the first server with weight left.
        ServerChooser chooser({{c.first, 1}, {server.url() + "dll/", 1}}, std::string(), [&](std::uint32_t) {
            ++draws;
            return 0u;
        });
        FetchedVersionFile file;
        EXPECT_EQ(fetcher.fetch(chooser, file), c.expected);
        EXPECT_EQ(draws, c.draws);
        EXPECT_EQ(file.content == kVersionText, c.expected == 0);
    }
}

// Through a proxy, the first server that failed is asked once more after a later one delivered; its file is
// taken when it delivers now, and the later server's file is kept when it fails again. Without a proxy a failed
// server is not asked again. The update server serves as the proxy too.
TEST_F(VersionFileFetcherTest, ThroughAProxyTheFirstFailedServerHasASecondChance)
{
    publish(kVersionText);
    struct Case
    {
        std::string name;
        std::string first;
        bool viaProxy;
        std::string expectedServer;
        std::vector<std::string> expectedRequests;
    };
    const std::string once = server.url() + "once/dll/";
    const std::string missing = server.url() + "missing/dll/";
    const std::string later = server.url() + "dll/";
    const std::vector<Case> cases = {
        {"answers the second time",
         once,
         true,
         once,
         {once + "update.ver.signed", later + "update.ver.signed", once + "update.ver.signed"}},
        {"fails again",
         missing,
         true,
         later,
         {missing + "update.ver.signed", later + "update.ver.signed", missing + "update.ver.signed"}},
        {"without a proxy", once, false, later, {"/once/dll/update.ver.signed", "/dll/update.ver.signed"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(temp / "cache");
        std::filesystem::remove(temp / "server" / "requests.log");
        UpdateDownloadSettings used = settings;
        if (c.viaProxy)
        {
            used.proxyHost = "127.0.0.1";
            used.proxyPort = server.port();
        }
        UpdateDownloader downloader(temp / "cache", used, vqtest::realTime());
        VersionFileFetcher fetcher(downloader, verifier, false);
        fetcher.secondChanceViaProxy(c.viaProxy);
        ServerChooser chooser({{c.first, 1}, {later, 1}}, std::string(), [](std::uint32_t) { return 0u; });
        FetchedVersionFile file;
        ASSERT_EQ(fetcher.fetch(chooser, file), 0u);
        EXPECT_EQ(file.content, kVersionText);
        EXPECT_TRUE(file.verified);
        EXPECT_EQ(file.server, c.expectedServer);
        EXPECT_EQ(signedRequests(), c.expectedRequests);
    }
}

TEST_F(VersionFileFetcherTest, OnlyVerifiedFilesChangeTheStoredServers)
{
    const std::filesystem::path storeFile = temp / "upd" / "update.cfg";
    const std::unique_ptr<OptionStore> opened = OptionStore::open("file://" + storeFile.string());
    OptionStore* store = opened.get();
    const std::filesystem::path target = temp / "upd" / "upd.ver";
    const std::string failSafe = server.url() + "dll";
    const std::string listed =
        kVersionText + "[HOSTS]\r\nOther=2@" + server.url() + "dll/ 1@https://127.0.0.1:1/dll/\r\n";

    // Signed: the published list is kept, and the file is written to the target.
    publish(listed);
    {
        UpdateDownloader downloader(temp / "cache", settings, vqtest::realTime());
        VersionFileFetcher fetcher(downloader, verifier, false);
        FetchedVersionFile file;
        ASSERT_EQ(updateVersionFile(fetcher, store, failSafe, "Release", 1033, target, file), 0u);
        EXPECT_EQ(readText(target), listed);
        const std::vector<UpdateServer> stored = loadStoredServers(store);
        ASSERT_EQ(stored.size(), 2u);
        EXPECT_EQ(stored[0].url, server.url() + "dll/");
        EXPECT_EQ(stored[0].weight, 2u);
    }

    // Unsigned from a test mirror: read, but the list stays as it was.
    const std::string before = readText(storeFile);
    const std::string other = kVersionText + "[HOSTS]\r\nOther=https://elsewhere.test/dll/\r\n";
    publish(other, "stranger");
    {
        std::filesystem::remove_all(temp / "cache");
        UpdateDownloader downloader(temp / "cache", settings, vqtest::realTime());
        VersionFileFetcher fetcher(downloader, verifier, true);
        FetchedVersionFile file;
        ASSERT_EQ(updateVersionFile(fetcher, store, failSafe, "Release", 1033, target, file), 0u);
        EXPECT_FALSE(file.verified);
        EXPECT_EQ(readText(target), other);
        EXPECT_EQ(readText(storeFile), before);
    }

    // Signed by a stranger without the opt-in: nothing is written.
    {
        std::filesystem::remove_all(temp / "cache");
        std::filesystem::remove(target);
        UpdateDownloader downloader(temp / "cache", settings, vqtest::realTime());
        VersionFileFetcher fetcher(downloader, verifier, false);
        FetchedVersionFile file;
        EXPECT_NE(updateVersionFile(fetcher, store, failSafe, "Release", 1033, target, file), 0u);
        EXPECT_FALSE(std::filesystem::exists(target));
        EXPECT_EQ(readText(storeFile), before);
    }
}

}  // namespace
