// Whole update runs of the engine against the update server on 127.0.0.1, with update files signed at test
// time by a key the test makes and installs as the deployment's update root.
#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "corelib/runtime/RegistryStore.h"
#include "modules/framework/SignedModuleVerifier.h"
#include "modules/updater/BackupSettings.h"
#include "modules/updater/BackupStore.h"
#include "modules/updater/ModuleUpdateTask.h"
#include "modules/updater/OptionStore.h"
#include "modules/updater/UpdateDownloader.h"
#include "modules/updater/UpdateFileVerifier.h"
#include "modules/updater/UpdaterFiles.h"
#include "modules/updater/UpdaterSession.h"
#include "platform/modules/ModuleText.h"
#include "support/FakeTimeSource.h"
#include "support/LocalTlsFiles.h"
#include "support/ModuleCatalogs.h"
#include "support/RecordingReporter.h"
#include "support/TempDir.h"
#include "tests/modules/updater/UpdateServerFixture.h"
#include "tests/support/RealTime.h"

namespace
{
using namespace updater;
using updatertest::readText;
using updatertest::writeText;

template <std::size_t N>
void setText(char16_t (&field)[N], const std::string& text)
{
    const std::u16string wide = korvan_modules_framework::utf8ToUtf16(text);
    std::copy_n(wide.begin(), std::min(wide.size(), N - 1), field);
}

class UpdateRunTest : public ::testing::Test
{
protected:
    UpdateRunTest() : signer(temp / "keys", std::string(kUpdateSignerName)), server(temp / "server", temp / "www")
    {
        writeText(modules / "modcore" / "1" / "modcore.dll", "core build 1");
        writeText(modules / "modtest" / "6" / "modtest.dll", "installed build 6");
        setText(options.server, server.url());
        setText(options.optionStore, optionStoreAddress(download));
        options.callback = [](std::uint32_t, void*, void*) -> std::uint32_t { return 0; };
    }

    // Publishes a signed version file under dll/ that offers the text.
    void publishVersionFile(const std::string& text)
    {
        writeText(temp / "plain.ver", text);
        signer.sign("signer", temp / "plain.ver", temp / "www" / "dll" / "update.ver.signed");
    }

    void publishPackage(const std::string& name, std::uint64_t build, const std::string& content,
                        const std::string& by = "signer", const std::string& fileName = "modtest.dll")
    {
        writeText(temp / "payload", content);
        signer.pack(fileName, build, temp / "payload", temp / "container");
        signer.sign(by, temp / "container", temp / "www" / "dll" / name);
    }

    // Publishes a module build's catalog as an update server does: a signed update file whose content it is.
    void publishSignature(const std::filesystem::path& target, const std::string& catalog,
                          const std::string& by = "signer")
    {
        writeText(temp / "catalog", catalog);
        signer.sign(by, temp / "catalog", target);
    }

    // A signed difference package that turns the text from into the text to, for the build on top of base.
    void publishDifference(const std::string& name, std::uint64_t build, std::uint64_t base, const std::string& from,
                           const std::string& to, const std::string& by = "signer")
    {
        std::filesystem::remove(temp / "container");
        writeText(temp / "from", from);
        writeText(temp / "to", to);
        signer.difference(temp / "from", temp / "to", temp / "payload");
        signer.pack("modtest.dll", build, temp / "payload", temp / "container",
                    {"base=" + std::to_string(base), "level=1"});
        signer.sign(by, temp / "container", temp / "www" / "dll" / name);
    }

    // The package files the server was asked for, in order.
    std::vector<std::string> packagesFetched() const
    {
        std::vector<std::string> names;
        for (const std::string& line : server.requests())
        {
            const std::string path = line.substr(0, line.find(' '));
            if (path.size() > 4 && path.compare(path.size() - 4, 4, ".nup") == 0 &&
                line.find("method=GET") != std::string::npos)
                names.push_back(path.substr(path.rfind('/') + 1));
        }
        return names;
    }

    struct Outcome
    {
        std::uint32_t code = 0;
        std::uint32_t flags = 0;
        std::string failure;
        bool refused = false;
        std::vector<std::string> setAside;
        std::vector<std::string> restored;
    };

    Outcome runOnce(const std::function<bool(const std::filesystem::path&)>& accepts = nullptr)
    {
        auto session = newSession(accepts);
        Outcome outcome;
        outcome.code = run(session.get(), &options, outcome.flags);
        outcome.failure = session->lastFailure;
        outcome.refused = session->lastRunRefused;
        outcome.setAside = session->setAside;
        outcome.restored = session->restored;
        return outcome;
    }

    std::unique_ptr<UpdaterSession>
    newSession(const std::function<bool(const std::filesystem::path&)>& accepts = nullptr)
    {
        auto session = createSession(download, modules, "3.2.6164.0", "zuviagent", clock);
        session->policy.updateRoots = signer.roots();
        session->policy.serverRoots = serverRoots;
        session->policy.allowPlainHttp = allowPlainHttp;
        session->policy.allowUnsignedVersionFile = allowUnsignedVersionFile;
        session->policy.checks.accepts = accepts;
        // The module files here are text: "build N" in it is the build its header would record, "corrupt" an
        // unreadable header; any other text records its folder's build.
        session->policy.readBuild = [](const std::filesystem::path& file) -> std::optional<std::uint64_t> {
            const std::string text = readText(file);
            if (text == "corrupt")
                return std::nullopt;
            const std::size_t at = text.find("build ");
            if (at == std::string::npos)
                return std::stoull(file.parent_path().filename().string());
            return std::stoull(text.substr(at + 6));
        };
        return session;
    }

    std::optional<std::uint32_t> stored(std::string_view name)
    {
        const auto store = OptionStore::open(optionStoreAddress(download));
        return store ? store->readNumber(name) : std::nullopt;
    }

    vqtest::TempDir temp{"vq-upd-run"};
    updatertest::UpdateSigner signer;
    updatertest::UpdateServer server;
    std::filesystem::path modules = temp / "modules";
    std::filesystem::path download = temp / "download";
    UpdaterEngineOptions options;
    vqtest::FakeTimeSource clock{utils::TimePoint(std::chrono::seconds(1'800'000'000))};
    std::filesystem::path serverRoots;
    bool allowPlainHttp = true;
    bool allowUnsignedVersionFile = false;
};

const std::string kSignedOffer7 =
    "[modtest]\r\nbuild=7\r\nfilename=modtest.dll\r\nfile=modtest7.nup\r\nsignature=modtest7.cat\r\n";

TEST_F(UpdateRunTest, ARunInstallsTheOfferedBuildAndTheNextOneFindsNothingToDo)
{
    publishVersionFile(kSignedOffer7);
    publishPackage("modtest7.nup", 7, "module build 7");
    publishSignature(temp / "www" / "dll" / "modtest7.cat", "catalog of build 7");

    // The host hears of every file as its bytes arrive (message 3), by the name it has on the server.
    std::map<std::u16string, std::uint64_t> progress;
    options.userData = &progress;
    options.callback = [](std::uint32_t message, void* argument, void* userData) -> std::uint32_t {
        if (message == 15)
            std::copy_n("vqa_updater", 12, static_cast<char*>(argument));
        auto& heard = *static_cast<std::map<std::u16string, std::uint64_t>*>(userData);
        // Modules to produce (message 2, kind 2) and each one produced (message 3, kind 2) are counted apart.
        if (message == 2 && static_cast<const ProgressStart*>(argument)->kind == 2)
            heard[u"modules to apply"] += static_cast<const ProgressStart*>(argument)->amount;
        if (message == 3)
        {
            const auto* file = static_cast<const FileProgress*>(argument);
            heard[file->kind == 1 ? std::u16string(file->fileName) : u"applied " + std::u16string(file->fileName)] +=
                file->count;
        }
        return 0;
    };
    options.channel = 1;
    const Outcome first = runOnce();
    ASSERT_EQ(first.code, 0u) << first.failure;
    const auto sizeOf = [&](const char* name) { return std::filesystem::file_size(temp / "www" / "dll" / name); };
    EXPECT_EQ(progress, (std::map<std::u16string, std::uint64_t>{{u"update.ver.signed", sizeOf("update.ver.signed")},
                                                                 {u"modtest7.nup", sizeOf("modtest7.nup")},
                                                                 {u"modtest7.cat", sizeOf("modtest7.cat")},
                                                                 {u"modules to apply", 1},
                                                                 {u"applied ", 1}}));
    // Every request names the host and the channel it is for.
    for (const std::string& line : server.requests())
        EXPECT_NE(line.find(" ua=vqa_updater spread=yes; domain=pre-release; cdn=no "), std::string::npos) << line;
    EXPECT_EQ(first.flags, 0x1u | 0x8u | 0x200u);
    EXPECT_EQ(readText(modules / "modtest" / "7" / "modtest.dll"), "module build 7");
    EXPECT_EQ(readText(modules / "modtest" / "7" / "modtest.dll.cat"), "catalog of build 7");
    EXPECT_EQ(readText(modules / "modtest" / "6" / "modtest.dll"), "installed build 6");
    // The signed content, not the signed message, is what the run keeps.
    EXPECT_EQ(readText(download / "updfiles" / "upd.ver"), kSignedOffer7);
    EXPECT_EQ(readText(download / "updfiles" / "lastupd.ver"), kSignedOffer7);
    EXPECT_EQ(readText(download / "updfiles" / "mod.ver"), kSignedOffer7);
    EXPECT_EQ(stored("LastUpdateAttempt"), 1'800'000'000u);
    EXPECT_EQ(stored("LastUpdate"), 1'800'000'000u);

    // The server answers the kept version file unchanged: the attempt is recorded, the last update is not.
    clock.advance(std::chrono::hours(1));
    const Outcome second = runOnce();
    EXPECT_EQ(second.code, result::kNothingToUpdate) << second.failure;
    EXPECT_EQ(second.flags, 0x200u);
    EXPECT_EQ(stored("LastUpdateAttempt"), 1'800'003'600u);
    EXPECT_EQ(stored("LastUpdate"), 1'800'000'000u);
}

// Without a configured server the run starts at the fail-safe server's product folder and keeps the servers the
// verified file publishes, which the next run starts from.
TEST_F(UpdateRunTest, WithoutAConfiguredServerTheFailSafeOneLeadsToThePublishedServers)
{
    std::fill(std::begin(options.server), std::end(options.server), u'\0');
    setText(options.defaultServer, server.url());
    options.languageId = 1033;
    publishVersionFile(kSignedOffer7 + "[HOSTS]\r\nRelease-1033=5@" + server.url() + "dll/\r\n");
    publishPackage("modtest7.nup", 7, "module build 7");
    publishSignature(temp / "www" / "dll" / "modtest7.cat", "signature");

    const Outcome outcome = runOnce();
    ASSERT_EQ(outcome.code, 0u) << outcome.failure;
    EXPECT_EQ(readText(modules / "modtest" / "7" / "modtest.dll"), "module build 7");
    EXPECT_EQ(stored("DefaultServerCount"), 1u);
    EXPECT_EQ(stored("DefaultServerWeight0"), 5u);
    const auto store = OptionStore::open(optionStoreAddress(download));
    ASSERT_TRUE(store);
    EXPECT_EQ(store->readText("DefaultServer0"), server.url() + "dll/");
    EXPECT_NE(server.requests().front().find("/dll/update.ver.signed "), std::string::npos);
}

// A published list of servers without a link of its own takes the path of the fail-safe server: the run keeps
// each listed server with that path and "dll/".
TEST_F(UpdateRunTest, PublishedServersWithoutALinkTakeTheFailSafeServersPath)
{
    std::fill(std::begin(options.server), std::end(options.server), u'\0');
    setText(options.defaultServer, server.url() + "mirror/");
    std::string host = server.url();
    host.pop_back();
    writeText(temp / "plain.ver", kSignedOffer7 + "[SERVERS]\r\nlist=3@" + host + "\r\n");
    signer.sign("signer", temp / "plain.ver", temp / "www" / "mirror" / "dll" / "update.ver.signed");
    publishPackage("modtest7.nup", 7, "module build 7");
    std::filesystem::rename(temp / "www" / "dll" / "modtest7.nup", temp / "www" / "mirror" / "dll" / "modtest7.nup");
    publishSignature(temp / "www" / "mirror" / "dll" / "modtest7.cat", "signature");

    const Outcome outcome = runOnce();
    ASSERT_EQ(outcome.code, 0u) << outcome.failure;
    EXPECT_EQ(readText(modules / "modtest" / "7" / "modtest.dll"), "module build 7");
    EXPECT_EQ(stored("DefaultServerCount"), 1u);
    EXPECT_EQ(stored("DefaultServerWeight0"), 3u);
    const auto store = OptionStore::open(optionStoreAddress(download));
    ASSERT_TRUE(store);
    EXPECT_EQ(store->readText("DefaultServer0"), server.url() + "mirror/dll/");
}

// A module section may only name another version file, which holds it in full: that file is used when it verifies
// like the main one, its addresses taken from its own folder; one that does not verify is left out.
TEST_F(UpdateRunTest, ASectionOfAReferencedVersionFileIsInstalledWhenThatFileVerifies)
{
    const std::string main = "[modtest]\r\nver=other/extra.ver\r\n[modmore]\r\nver=/dll/forged.ver\r\n";
    publishVersionFile(main);
    writeText(temp / "extra.ver",
              "[modtest]\r\nbuild=7\r\nfilename=modtest.dll\r\nfile=modtest7.nup\r\nsignature=modtest7.cat\r\n");
    signer.sign("signer", temp / "extra.ver", temp / "www" / "dll" / "other" / "extra.ver");
    writeText(temp / "forged.ver", "[modmore]\r\nbuild=3\r\nfilename=modmore.dll\r\nfile=modmore.nup\r\n");
    signer.sign("stranger", temp / "forged.ver", temp / "www" / "dll" / "forged.ver");
    writeText(temp / "payload", "module build 7 of the other folder");
    signer.pack("modtest.dll", 7, temp / "payload", temp / "container");
    signer.sign("signer", temp / "container", temp / "www" / "dll" / "other" / "modtest7.nup");
    publishSignature(temp / "www" / "dll" / "other" / "modtest7.cat", "signature");
    writeText(temp / "payload", "more");
    signer.pack("modmore.dll", 3, temp / "payload", temp / "container");
    signer.sign("signer", temp / "container", temp / "www" / "dll" / "modmore.nup");

    const Outcome outcome = runOnce();
    ASSERT_EQ(outcome.code, 0u) << outcome.failure;
    EXPECT_EQ(readText(modules / "modtest" / "7" / "modtest.dll"), "module build 7 of the other folder");
    EXPECT_EQ(readText(modules / "modtest" / "7" / "modtest.dll.cat"), "signature");
    EXPECT_FALSE(std::filesystem::exists(modules / "modmore"));
    const std::string last = readText(download / "updfiles" / "lastupd.ver");
    EXPECT_EQ(last.find(main), 0u);
    EXPECT_NE(last.find("file=modtest7.nup"), std::string::npos);
    EXPECT_EQ(last.find("modmore.nup"), std::string::npos);
}

// A host that spreads its updates (flag 0x20) installs nothing while the version file says it is not its turn yet;
// a probability above every draw never gives the turn before the longest delay has passed.
TEST_F(UpdateRunTest, AHostThatSpreadsItsUpdatesWaitsItsTurn)
{
    options.flags = 0x20;
    publishVersionFile(kSignedOffer7 + "[SETUP]\r\nUpdateProb=40000\r\nUpdateMaxDelay=1800003600\r\n");
    publishPackage("modtest7.nup", 7, "module build 7");
    publishSignature(temp / "www" / "dll" / "modtest7.cat", "signature");
    const Outcome waiting = runOnce();
    EXPECT_EQ(waiting.code, 0u) << waiting.failure;
    EXPECT_EQ(waiting.flags, 0x208u);
    EXPECT_FALSE(std::filesystem::exists(modules / "modtest" / "7"));
    EXPECT_EQ(stored("LastUpdateAttempt"), 1'800'000'000u);

    clock.advance(std::chrono::hours(2));
    const Outcome turn = runOnce();
    EXPECT_EQ(turn.code, 0u) << turn.failure;
    EXPECT_EQ(readText(modules / "modtest" / "7" / "modtest.dll"), "module build 7");
}

// Whatever goes wrong with a package, the modules stay as they were, the run says why, and only the attempt is
// recorded.
TEST_F(UpdateRunTest, ARefusedPackageLeavesTheInstalledModulesAsTheyWere)
{
    struct Case
    {
        std::string name;
        std::string signerName;
        bool tamper;
        bool hostAccepts;
        std::uint32_t expected;
        std::string reason;
    };
    const std::vector<Case> cases = {
        {"tampered", "signer", true, true, 0x1101, "signature does not verify"},
        {"another signer's name", "stranger", false, true, 0x1101, "signature does not verify"},
        {"another root", "outsider", false, true, 0x1101, "signature does not verify"},
        {"refused by the host", "signer", false, false, 0x1013, "not trusted by the modules' catalog check"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(download);
        std::filesystem::remove_all(modules / "modtest" / "7");
        publishVersionFile(kSignedOffer7);
        publishPackage("modtest7.nup", 7, "module build 7 (" + c.name + ")", c.signerName);
        publishSignature(temp / "www" / "dll" / "modtest7.cat", "signature");
        if (c.tamper)
        {
            std::string bytes = readText(temp / "www" / "dll" / "modtest7.nup");
            const std::size_t at = bytes.find("module build 7");
            ASSERT_NE(at, std::string::npos);
            bytes[at] = 'M';
            writeText(temp / "www" / "dll" / "modtest7.nup", bytes);
        }
        const Outcome outcome = runOnce([&](const std::filesystem::path& file) {
            EXPECT_TRUE(std::filesystem::exists(file.string() + ".cat"));
            return c.hostAccepts;
        });
        EXPECT_EQ(outcome.code, c.expected);
        EXPECT_NE(outcome.failure.find(c.reason), std::string::npos) << outcome.failure;
        EXPECT_FALSE(std::filesystem::exists(modules / "modtest" / "7" / "modtest.dll"));
        EXPECT_FALSE(std::filesystem::exists(modules / "modtest" / "7" / "modtest.dll.cat"));
        EXPECT_EQ(readText(modules / "modtest" / "6" / "modtest.dll"), "installed build 6");
        EXPECT_FALSE(std::filesystem::exists(download / "updfiles" / "mod.ver"));
        EXPECT_EQ(outcome.flags, 0x208u);
        EXPECT_EQ(stored("LastUpdateAttempt"), 1'800'000'000u);
        EXPECT_FALSE(stored("LastUpdate"));
        EXPECT_TRUE(outcome.refused);
    }

    // A package the server does not have is no refusal: the modules stay, and the run says it found none.
    std::filesystem::remove_all(download);
    std::filesystem::remove(temp / "www" / "dll" / "modtest7.nup");
    const Outcome missing = runOnce();
    EXPECT_EQ(missing.code, 0x2103u);
    EXPECT_FALSE(missing.refused);
    EXPECT_NE(missing.failure.find("a package could not be obtained"), std::string::npos) << missing.failure;
    EXPECT_EQ(readText(modules / "modtest" / "6" / "modtest.dll"), "installed build 6");
}

// The catalog a module section names comes under the update signer's signature as its package does: a plain
// catalog, one signed by another name or under another root, an altered one, and one larger than a signature file
// may be (whole or only once decoded) fail the module's update as a badly signed package does, and the installed
// build keeps its module file and its catalog.
TEST_F(UpdateRunTest, ASignatureFileThatIsNotASignedUpdateFileLeavesTheInstalledModuleAndItsCatalog)
{
    writeText(modules / "modtest" / "6" / "modtest.dll.cat", "catalog of build 6");
    const std::filesystem::path published = temp / "www" / "dll" / "modtest7.cat";
    // Zeros decode from a few kilobytes of gzip into several times what a signature file may be.
    const std::string oversized(3 * 1024 * 1024, '\0');
    struct Case
    {
        std::string name;
        std::function<void()> publish;
        std::string signature;
        std::uint32_t expected;
        std::string reason;
    };
    const std::vector<Case> cases = {
        {"a plain catalog", [&] { writeText(published, "catalog of build 7"); }, "modtest7.cat", 0x1101,
         "signature does not verify"},
        {"another signer's name", [&] { publishSignature(published, "catalog of build 7", "stranger"); },
         "modtest7.cat", 0x1101, "signature does not verify"},
        {"another root", [&] { publishSignature(published, "catalog of build 7", "outsider"); }, "modtest7.cat", 0x1101,
         "signature does not verify"},
        {"altered",
         [&] {
             publishSignature(published, "catalog of build 7");
             std::string bytes = readText(published);
             bytes[bytes.find("catalog of build 7")] = 'C';
             writeText(published, bytes);
         },
         "modtest7.cat", 0x1101, "signature does not verify"},
        {"larger than a signature file", [&] { publishSignature(published, oversized); }, "modtest7.cat", 0x3101,
         "larger than a download may be"},
        {"larger once decoded", [&] { publishSignature(published, oversized); }, "/gzip/dll/modtest7.cat", 0x3101,
         "larger than a download may be"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(download);
        std::filesystem::remove_all(modules / "modtest" / "7");
        publishVersionFile(
            "[modtest]\r\nbuild=7\r\nfilename=modtest.dll\r\nfile=modtest7.nup\r\nsignature=" + c.signature + "\r\n");
        publishPackage("modtest7.nup", 7, "module build 7");
        c.publish();
        const Outcome outcome = runOnce();
        EXPECT_EQ(outcome.code, c.expected);
        EXPECT_NE(outcome.failure.find(c.reason), std::string::npos) << outcome.failure;
        EXPECT_FALSE(std::filesystem::exists(modules / "modtest" / "7" / "modtest.dll"));
        EXPECT_FALSE(std::filesystem::exists(modules / "modtest" / "7" / "modtest.dll.cat"));
        EXPECT_EQ(readText(modules / "modtest" / "6" / "modtest.dll"), "installed build 6");
        EXPECT_EQ(readText(modules / "modtest" / "6" / "modtest.dll.cat"), "catalog of build 6");
        EXPECT_FALSE(std::filesystem::exists(download / "updfiles" / "mod.ver"));
    }
}

// What the packer publishes for a module section's signature is a signed update file; the run installs the catalog
// it carries beside the module file, where the modules' own trust check finds the file listed.
TEST_F(UpdateRunTest, TheCatalogThePackerPublishesIsInstalledAndTrustsTheModuleFile)
{
    writeText(temp / "made" / "modtest.dll", "module build 7");
    const auto quoted = [](const std::string& text) { return "'" + text + "'"; };
    updatertest::runOrThrow(std::string("/usr/bin/python3 ") + quoted(VQ_SOURCE_DIR "/scripts/pack-module") +
                            " catalog --key " + quoted(VQ_BINARY_DIR "/modules/signing/signer.key") +
                            " --certificate " + quoted(VQ_BINARY_DIR "/modules/signing/signer.pem") + " --update-key " +
                            quoted((temp / "keys" / "signer.key").string()) + " --update-certificate " +
                            quoted((temp / "keys" / "signer.cert").string()) + " " +
                            quoted((temp / "www" / "dll" / "modtest7.cat").string()) + " " +
                            quoted((temp / "made" / "modtest.dll").string()));
    publishVersionFile(kSignedOffer7);
    publishPackage("modtest7.nup", 7, "module build 7");

    vqtest::RecordingReporter reporter;
    const korvan_modules_framework::SignedModuleVerifier modulesCheck(vqtest::buildModuleRoots(), reporter,
                                                                      vqtest::realTime());
    const Outcome outcome = runOnce([&](const std::filesystem::path& file) {
        return modulesCheck.verifyFile(file, korvan_modules_framework::SignedModuleVerifier::kVerifyFlags);
    });
    ASSERT_EQ(outcome.code, 0u) << outcome.failure;
    EXPECT_EQ(readText(modules / "modtest" / "7" / "modtest.dll"), "module build 7");
    // What is installed is the catalog itself, a PKCS #7 SignedData, not the signed update file around it.
    const std::string catalog = readText(modules / "modtest" / "7" / "modtest.dll.cat");
    ASSERT_FALSE(catalog.empty());
    EXPECT_EQ(static_cast<unsigned char>(catalog[0]), 0x30u);
    EXPECT_NE(readText(temp / "www" / "dll" / "modtest7.cat"), catalog);
}

// A version file is a few kilobytes: one that would decode into more than a version file may be is refused as it
// decodes, with nothing of it kept, even when the update signer signed it.
TEST_F(UpdateRunTest, AVersionFileThatDecodesBeyondItsBoundIsRefusedAndNothingOfItKept)
{
    publishVersionFile(kSignedOffer7 + "[LB]\r\npadding=" + std::string(4 * 1024 * 1024, 'x') + "\r\n");
    publishPackage("modtest7.nup", 7, "module build 7");
    publishSignature(temp / "www" / "dll" / "modtest7.cat", "catalog of build 7");
    setText(options.server, server.url() + "gzip/");

    const Outcome outcome = runOnce();
    EXPECT_EQ(outcome.code, 0x3101u);
    EXPECT_NE(outcome.failure.find("no version file: it is larger than a download may be"), std::string::npos)
        << outcome.failure;
    EXPECT_FALSE(std::filesystem::exists(modules / "modtest" / "7"));
    for (const char* name : {"upd.ver", "lastupd.ver", "mod.ver"})
        EXPECT_FALSE(std::filesystem::exists(download / "updfiles" / name)) << name;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(download))
        EXPECT_EQ(entry.path().filename().string().find("update.ver"), std::string::npos) << entry.path();
    for (const std::string& line : server.requests())
        EXPECT_EQ(line.find(".nup"), std::string::npos) << line;
}

// An https update server is judged by the roots the host trusts beside the system's; one it cannot trust gets no
// say over the modules.
TEST_F(UpdateRunTest, AnHttpsServerIsUsedOnlyWhenItsChainIsTrusted)
{
    std::filesystem::create_directories(temp / "tls");
    const vqtest::LocalTlsFiles tls(temp / "tls");
    updatertest::UpdateServer secure(temp / "secure-server", temp / "www", tls.certificate(), tls.key());
    setText(options.server, secure.url("https"));
    allowPlainHttp = false;
    publishVersionFile(kSignedOffer7);
    publishPackage("modtest7.nup", 7, "module build 7");
    publishSignature(temp / "www" / "dll" / "modtest7.cat", "signature");

    const Outcome untrusted = runOnce();
    EXPECT_NE(untrusted.code, 0u);
    EXPECT_FALSE(untrusted.failure.empty());
    EXPECT_FALSE(std::filesystem::exists(modules / "modtest" / "7"));

    serverRoots = tls.ca();
    const Outcome trusted = runOnce();
    ASSERT_EQ(trusted.code, 0u) << trusted.failure;
    EXPECT_EQ(readText(modules / "modtest" / "7" / "modtest.dll"), "module build 7");
    EXPECT_TRUE(server.requests().empty()) << "nothing went over plain http";
}

// With forceHttps, servers the run chooses itself are asked over https even where they are named with http; a
// configured server is asked as it is named.
TEST_F(UpdateRunTest, ForcedHttpsTurnsChosenServersToHttps)
{
    std::filesystem::create_directories(temp / "tls");
    const vqtest::LocalTlsFiles tls(temp / "tls");
    updatertest::UpdateServer secure(temp / "secure-server", temp / "www", tls.certificate(), tls.key());
    std::string plainName = secure.url("https");
    plainName.replace(0, 8, "http://");
    serverRoots = tls.ca();
    allowPlainHttp = false;
    publishVersionFile(kSignedOffer7);
    publishPackage("modtest7.nup", 7, "module build 7");
    publishSignature(temp / "www" / "dll" / "modtest7.cat", "signature");

    std::fill(std::begin(options.server), std::end(options.server), u'\0');
    setText(options.defaultServer, plainName);
    const Outcome asNamed = runOnce();
    EXPECT_EQ(asNamed.code, 0x2109u) << asNamed.failure;

    options.forceHttps = 1;
    const Outcome forced = runOnce();
    ASSERT_EQ(forced.code, 0u) << forced.failure;
    EXPECT_EQ(readText(modules / "modtest" / "7" / "modtest.dll"), "module build 7");
    EXPECT_FALSE(secure.requests().empty());

    std::filesystem::remove_all(modules / "modtest" / "7");
    std::filesystem::remove_all(download);
    setText(options.server, plainName);
    const Outcome configured = runOnce();
    EXPECT_EQ(configured.code, 0x2109u) << configured.failure;
}

// Only what this host would load is fetched: a module ("dll") build for this platform above the installed one,
// of a module for no particular group or for one of the groups the host names.
TEST_F(UpdateRunTest, OnlyNewerBuildsForTheHostsGroupsAreFetched)
{
    publishVersionFile("[modtest]\r\nbuild=5\r\nfilename=modtest.dll\r\nfile=modtest5.nup\r\n"
                       "[modother]\r\nbuild=3\r\nfilename=modother.dll\r\nfile=modother.nup\r\ngroup=other\r\n"
                       "[modmine]\r\nbuild=2\r\nfilename=modmine.dll\r\nfile=modmine.nup\r\ngroup=x,mine\r\n"
                       "category=DLL\r\nplatform=x64\r\n"
                       "[setup]\r\nbuild=9\r\nfilename=modsetup.dll\r\nfile=modsetup.nup\r\ncategory=component\r\n"
                       "[modarm]\r\nbuild=9\r\nfilename=modarm.dll\r\nfile=modarm.nup\r\nplatform=arm64\r\n");
    publishPackage("modtest5.nup", 5, "module build 5");
    publishPackage("modother.nup", 3, "other module", "signer", "modother.dll");
    publishPackage("modmine.nup", 2, "my module", "signer", "modmine.dll");
    options.callback = [](std::uint32_t message, void* argument, void*) -> std::uint32_t {
        if (message == 19)
            std::copy_n(u"mine,theirs", 12, static_cast<char16_t*>(argument));
        return 0;
    };
    const Outcome outcome = runOnce();
    ASSERT_EQ(outcome.code, 0u) << outcome.failure;
    EXPECT_EQ(readText(modules / "modmine" / "2" / "modmine.dll"), "my module");
    EXPECT_FALSE(std::filesystem::exists(modules / "modother"));
    EXPECT_FALSE(std::filesystem::exists(modules / "modtest" / "5"));
    for (const std::string& line : server.requests())
    {
        EXPECT_EQ(line.find("modtest5.nup"), std::string::npos) << line;
        EXPECT_EQ(line.find("modother.nup"), std::string::npos) << line;
        EXPECT_EQ(line.find("modsetup.nup"), std::string::npos) << line;
        EXPECT_EQ(line.find("modarm.nup"), std::string::npos) << line;
    }

    // A host that skips the group check takes every group's modules.
    options.skipGroupCheck = 1;
    EXPECT_EQ(runOnce().code, 0u);
    EXPECT_EQ(readText(modules / "modother" / "3" / "modother.dll"), "other module");
}

// A server that asks for credentials: a configured server that is none of the default servers may be a wrong
// address; a known one was given no or wrong credentials.
TEST_F(UpdateRunTest, ARefusedLoginSaysWhatIsLikelyWrong)
{
    struct Case
    {
        std::string name;
        bool storedAsDefault;
        std::string user;
        std::uint32_t expected;
    };
    const std::vector<Case> cases = {
        {"unknown server", false, "", 0x2004},
        {"default server without a user", true, "", 0x2005},
        {"default server with a user", true, "ann", 0x2001},
    };
    setText(options.server, server.url() + "auth/");
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(download);
        if (c.storedAsDefault)
            writeText(download / "update.cfg",
                      "[Settings]\r\nDefaultServerCount=1\r\nDefaultServer0=" + server.url() + "auth/dll/\r\n");
        std::fill(std::begin(options.serverUser), std::end(options.serverUser), u'\0');
        setText(options.serverUser, c.user);
        const Outcome outcome = runOnce();
        EXPECT_EQ(outcome.code, c.expected) << outcome.failure;
        EXPECT_FALSE(outcome.failure.empty());
    }
}

// A host may refuse a configured server that is none of the stored default servers (message 25): the server is
// then never asked. A default server, the development channel or a host that does not refuse lets the run go on.
TEST_F(UpdateRunTest, AHostMayRefuseAConfiguredServerThatIsNoDefaultServer)
{
    struct Case
    {
        std::string name;
        bool storedAsDefault;
        std::uint32_t develChannel;
        std::uint32_t answer;
        std::uint32_t expected;
        int questions;
    };
    const std::vector<Case> cases = {
        {"refused", false, 0, 1, result::kUnknownServerRefused, 1},
        {"not refused", false, 0, 0, 0, 1},
        {"a default server", true, 0, 1, 0, 0},
        {"the development channel", false, 1, 1, 0, 0},
    };
    publishVersionFile(kSignedOffer7);
    publishPackage("modtest7.nup", 7, "module build 7");
    publishSignature(temp / "www" / "dll" / "modtest7.cat", "signature");
    struct Host
    {
        std::uint32_t answer = 0;
        std::vector<std::u16string> asked;
    } host;
    options.userData = &host;
    options.callback = [](std::uint32_t message, void* argument, void* userData) -> std::uint32_t {
        auto* self = static_cast<Host*>(userData);
        if (message != 25)
            return 0;
        self->asked.emplace_back(static_cast<const char16_t*>(argument));
        return self->answer;
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(download);
        std::filesystem::remove_all(modules / "modtest" / "7");
        std::filesystem::remove(temp / "server" / "requests.log");
        if (c.storedAsDefault)
            writeText(download / "update.cfg",
                      "[Settings]\r\nDefaultServerCount=1\r\nDefaultServer0=" + server.url() + "dll/\r\n");
        host = Host{c.answer, {}};
        options.develChannel = c.develChannel;
        const Outcome outcome = runOnce();
        EXPECT_EQ(outcome.code, c.expected) << outcome.failure;
        EXPECT_EQ(host.asked.size(), static_cast<std::size_t>(c.questions));
        for (const std::u16string& asked : host.asked)
            EXPECT_EQ(korvan_modules_framework::utf16ToUtf8(asked), server.url());
        EXPECT_EQ(std::filesystem::exists(modules / "modtest" / "7" / "modtest.dll"), c.expected == 0);
        if (c.expected != 0)
        {
            EXPECT_TRUE(server.requests().empty());
            EXPECT_NE(outcome.failure.find("refuses the configured server"), std::string::npos) << outcome.failure;
        }
    }
}

// The host is asked whether the server is blocked (message 23) once in a run, for all the files the run fetches
// from it; only its answer 1 blocks the server, which is then never asked.
TEST_F(UpdateRunTest, AServerTheHostBlocksIsNeverAsked)
{
    publishVersionFile(kSignedOffer7);
    publishPackage("modtest7.nup", 7, "module build 7");
    publishSignature(temp / "www" / "dll" / "modtest7.cat", "signature");
    struct Host
    {
        std::uint32_t answer = 0;
        std::vector<std::string> asked;
    } host;
    options.userData = &host;
    options.callback = [](std::uint32_t message, void* argument, void* userData) -> std::uint32_t {
        auto* self = static_cast<Host*>(userData);
        if (message != 23)
            return 0;
        const auto* query = static_cast<const ServerBlockedQuery*>(argument);
        EXPECT_NE(query->addresses, nullptr);
        self->asked.push_back(korvan_modules_framework::utf16ToUtf8(query->address));
        return self->answer;
    };
    for (const std::uint32_t answer : {1u, 2u, 0u})
    {
        SCOPED_TRACE(answer);
        std::filesystem::remove(temp / "server" / "requests.log");
        host = Host{answer, {}};
        const Outcome outcome = runOnce();
        ASSERT_EQ(host.asked.size(), 1u);
        EXPECT_EQ(host.asked[0], server.url() + "dll/update.ver.signed");
        if (answer == 1)
        {
            EXPECT_EQ(outcome.code, download::kUnreachable) << outcome.failure;
            EXPECT_TRUE(server.requests().empty());
            EXPECT_FALSE(std::filesystem::exists(modules / "modtest" / "7" / "modtest.dll"));
            continue;
        }
        EXPECT_EQ(outcome.code, 0u) << outcome.failure;
        EXPECT_EQ(packagesFetched(), std::vector<std::string>{"modtest7.nup"});
        EXPECT_EQ(readText(modules / "modtest" / "7" / "modtest.dll"), "module build 7");
        std::filesystem::remove_all(modules / "modtest" / "7");
        std::filesystem::remove_all(download);
    }
}

// Before it plans, the run finds the installed build of each module and sets aside what would never be loaded:
// broken builds, and every build of a module that the verified version file now offers only to other groups.
TEST_F(UpdateRunTest, TheRunSetsAsideBrokenBuildsAndThoseOfModulesOfferedOnlyToOtherGroups)
{
    writeText(modules / "modtest" / "8" / "modtest.dll", "");
    writeText(modules / "modtest" / "9" / "modtest.dll", "installed build 4");
    writeText(modules / "modtest" / "10" / "modtest.dll", "corrupt");
    writeText(modules / "modold" / "3" / "modold.dll", "installed build 3");
    writeText(modules / "modold" / "2" / "modold.dll", "installed build 2");
    writeText(modules / "modkept" / "2" / "modkept.dll", "installed build 2");
    publishVersionFile("[modold]\r\nbuild=3\r\nfilename=modold.dll\r\nfile=modold3.nup\r\ngroup=beta\r\n"
                       "[modtest]\r\nbuild=6\r\nfilename=modtest.dll\r\nfile=modtest6.nup\r\n");

    const Outcome first = runOnce();
    EXPECT_EQ(first.code, result::kNothingToUpdate) << first.failure;
    EXPECT_EQ(updatertest::entryNames(modules / "modtest" / "10"), std::vector<std::string>{"corrupted_"});
    EXPECT_EQ(updatertest::entryNames(modules / "modtest" / "9"), std::vector<std::string>{"mismatch_"});
    EXPECT_EQ(updatertest::entryNames(modules / "modtest" / "8"), std::vector<std::string>{"empty_"});
    EXPECT_EQ(readText(modules / "modtest" / "6" / "modtest.dll"), "installed build 6");
    EXPECT_EQ(updatertest::entryNames(modules / "modold" / "3"), std::vector<std::string>{"obsolete_"});
    EXPECT_EQ(updatertest::entryNames(modules / "modold" / "2"), std::vector<std::string>{"obsolete_"});
    EXPECT_EQ(first.setAside, (std::vector<std::string>{"modold build 3 (obsolete)", "modold build 2 (obsolete)",
                                                        "modtest build 10 (corrupted)", "modtest build 9 (mismatch)",
                                                        "modtest build 8 (empty)"}));
    // A module the version file does not offer stays, and so does the framework core.
    EXPECT_EQ(readText(modules / "modkept" / "2" / "modkept.dll"), "installed build 2");
    EXPECT_EQ(readText(modules / "modcore" / "1" / "modcore.dll"), "core build 1");

    // A folder set aside stays as it is: the next run does not nest it deeper.
    const std::filesystem::path quarantined = std::filesystem::directory_iterator(modules / "modtest" / "8")->path();
    clock.advance(std::chrono::hours(1));
    const Outcome second = runOnce();
    EXPECT_EQ(second.code, result::kNothingToUpdate);
    EXPECT_TRUE(second.setAside.empty());
    EXPECT_TRUE(std::filesystem::is_directory(quarantined));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(modules / "modtest" / "8"),
                            std::filesystem::directory_iterator()),
              1);
    EXPECT_EQ(updatertest::entryNames(quarantined), std::vector<std::string>{"modtest.dll"});

    // Once this host is in the module's group, the version file's build is fetched again.
    publishPackage("modold3.nup", 3, "module build 3", "signer", "modold.dll");
    options.callback = [](std::uint32_t message, void* argument, void*) -> std::uint32_t {
        if (message == 19)
            std::copy_n(u"beta", 5, static_cast<char16_t*>(argument));
        return 0;
    };
    const Outcome rejoined = runOnce();
    ASSERT_EQ(rejoined.code, 0u) << rejoined.failure;
    EXPECT_EQ(readText(modules / "modold" / "3" / "modold.dll"), "module build 3");
}

// The plain version file of a test mirror may be read, but what it offers decides nothing about what is kept.
TEST_F(UpdateRunTest, AnUnsignedVersionFileMakesNoModuleObsolete)
{
    writeText(modules / "modold" / "3" / "modold.dll", "installed build 3");
    writeText(temp / "www" / "dll" / "update.ver",
              "[modold]\r\nbuild=4\r\nfilename=modold.dll\r\nfile=modold4.nup\r\ngroup=beta\r\n");
    allowUnsignedVersionFile = true;
    const Outcome outcome = runOnce();
    EXPECT_NE(outcome.code, 0u);
    EXPECT_EQ(updatertest::entryNames(modules / "modold" / "3"), std::vector<std::string>{"modold.dll"});
}

// The configured server's version file must be the signed one, like the stored servers': a mirror that offers
// only the plain file is used only when the host allows that for test mirrors.
TEST_F(UpdateRunTest, AnUnsignedVersionFileIsNeverActedOn)
{
    writeText(temp / "www" / "dll" / "update.ver", kSignedOffer7);
    publishPackage("modtest7.nup", 7, "module build 7");
    const Outcome outcome = runOnce();
    EXPECT_EQ(outcome.code, 0x2103u);
    EXPECT_EQ(outcome.flags, 0u);
    EXPECT_FALSE(stored("LastUpdateAttempt"));
    EXPECT_FALSE(std::filesystem::exists(modules / "modtest" / "7"));
    for (const std::string& line : server.requests())
        EXPECT_EQ(line.find("/dll/update.ver "), std::string::npos) << line;
}

// A folder on this machine serves a run as a server does: what is read from it is checked as a download is, the names
// its version file gives stay inside it, and a share is refused with the way to reach it. Each failure leaves the
// installed modules as they were.
TEST_F(UpdateRunTest, AnUpdateFolderOnThisMachineServesARunWithTheChecksOfADownload)
{
    const std::filesystem::path folder = temp / "folder";
    const std::filesystem::path dll = folder / "dll";
    const auto offer = [&](const std::string& package) {
        writeText(temp / "plain.ver",
                  "[modtest]\r\nbuild=7\r\nfilename=modtest.dll\r\nfile=" + package + "\r\nsignature=modtest7.cat\r\n");
        signer.sign("signer", temp / "plain.ver", dll / "update.ver.signed");
    };
    const auto package = [&](const std::filesystem::path& target, bool tampered) {
        writeText(temp / "payload", "module build 7");
        signer.pack("modtest.dll", 7, temp / "payload", temp / "container");
        signer.sign("signer", temp / "container", target);
        if (!tampered)
            return;
        std::string bytes = readText(target);
        bytes[bytes.find("module build 7")] = 'M';
        writeText(target, bytes);
    };
    // A session on the real clocks: a file missing from a folder is looked for again for three seconds.
    const auto runFrom = [&](const std::string& source) {
        std::fill(std::begin(options.server), std::end(options.server), u'\0');
        setText(options.server, source);
        std::filesystem::remove_all(download);
        auto session = newSession();
        session->policy.timeSource = &vqtest::realTime();
        Outcome outcome;
        outcome.code = run(session.get(), &options, outcome.flags);
        outcome.failure = session->lastFailure;
        outcome.refused = session->lastRunRefused;
        return outcome;
    };
    const std::string source = "FILE:" + folder.string();
    publishSignature(dll / "modtest7.cat", "catalog of build 7");
    struct Case
    {
        std::string name;
        std::function<void()> prepare;
        std::string source;
        std::uint32_t expected;
        std::string failure;
        bool refused;
    };
    const std::string kept = "a package could not be obtained, so the installed modules stay as they were: ";
    const std::vector<Case> cases = {
        {"a package the folder lacks", [&] { offer("modtest7.nup"); }, source, 0x1011,
         kept + (dll / "modtest7.nup").string() + " cannot be read: No such file or directory", false},
        {"a tampered package",
         [&] {
             offer("modtest7.nup");
             package(dll / "modtest7.nup", true);
         },
         source, 0x1101, "a package was refused, so the installed modules stay as they were: its signature", true},
        // The good package lies where the names lead, outside the folder.
        {"a name that climbs out",
         [&] {
             offer("../modtest7.nup");
             package(folder / "modtest7.nup", false);
         },
         source, 0x1203, kept + "FILE:" + dll.string() + "/../modtest7.nup is refused", false},
        {"an absolute name", [&] { offer((folder / "modtest7.nup").string()); }, source, 0x1203,
         kept + "FILE:" + dll.string() + "/" + (folder / "modtest7.nup").string() + " is refused", false},
        {"an unsigned version file", [&] { writeText(dll / "update.ver.signed", kSignedOffer7); }, source, 0x1101,
         "no version file: its signature does not verify", false},
        {"a share", [&] { offer("modtest7.nup"); }, "\\\\srv\\pub\\upd", 0x1203,
         "no version file: //srv/pub/upd/dll/update.ver.signed is a share address, which this server does not "
         "connect: mount the share and give the mounted folder as the update source, as FILE: followed by its path",
         false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        c.prepare();
        const Outcome outcome = runFrom(c.source);
        EXPECT_EQ(outcome.code, c.expected);
        EXPECT_EQ(outcome.failure.rfind(c.failure, 0), 0u) << outcome.failure;
        EXPECT_EQ(outcome.refused, c.refused);
        EXPECT_FALSE(std::filesystem::exists(modules / "modtest" / "7"));
        EXPECT_EQ(readText(modules / "modtest" / "6" / "modtest.dll"), "installed build 6");
    }

    offer("modtest7.nup");
    package(dll / "modtest7.nup", false);
    const Outcome installed = runFrom(source);
    ASSERT_EQ(installed.code, 0u) << installed.failure;
    EXPECT_EQ(readText(modules / "modtest" / "7" / "modtest.dll"), "module build 7");
    EXPECT_EQ(readText(modules / "modtest" / "7" / "modtest.dll.cat"), "catalog of build 7");
    EXPECT_TRUE(server.requests().empty());
}

// The option store may be a key of the machine registry; the run keeps its times there, and leaves the profile file
// alone.
TEST_F(UpdateRunTest, ARegistryOptionStoreKeepsTheRunsTimes)
{
    std::fill(std::begin(options.optionStore), std::end(options.optionStore), u'\0');
    setText(options.optionStore, "reg://Software\\Korvan\\Updater");
    publishVersionFile(kSignedOffer7);
    publishPackage("modtest7.nup", 7, "module build 7");
    publishSignature(temp / "www" / "dll" / "modtest7.cat", "signature");
    const Outcome outcome = runOnce();
    ASSERT_EQ(outcome.code, 0u) << outcome.failure;
    corelib::RegistryStore registry(download / "registry");
    const auto store = OptionStore::open("reg://Software\\Korvan\\Updater", {}, OptionStore::Kind::Settings, &registry);
    ASSERT_TRUE(store);
    EXPECT_EQ(store->readNumber("LastUpdateAttempt"), 1'800'000'000u);
    EXPECT_EQ(store->readNumber("LastUpdate"), 1'800'000'000u);
    EXPECT_FALSE(std::filesystem::exists(download / "update.cfg"));
}

// After a rollback the backup settings hold updates back until their time has come: the run asks no server and
// records no attempt.
TEST_F(UpdateRunTest, UpdatesPausedByTheBackupSettingsWaitForTheirTime)
{
    publishVersionFile(kSignedOffer7);
    publishPackage("modtest7.nup", 7, "module build 7");
    publishSignature(temp / "www" / "dll" / "modtest7.cat", "signature");
    {
        corelib::RegistryStore registry(download / "registry");
        BackupSettings paused;
        paused.reenableUpdateTime = 1'800'000'000u + 600;
        ASSERT_TRUE(storeBackupSettings(registry, paused));
    }
    const Outcome outcome = runOnce();
    EXPECT_EQ(outcome.code, result::kPaused);
    EXPECT_EQ(outcome.flags, 0u);
    EXPECT_TRUE(server.requests().empty());
    EXPECT_FALSE(stored("LastUpdateAttempt"));

    clock.advance(std::chrono::minutes(10));
    const Outcome later = runOnce();
    EXPECT_EQ(later.code, 0u) << later.failure;
    EXPECT_EQ(readText(modules / "modtest" / "7" / "modtest.dll"), "module build 7");
}

// Build 5 in full, then differences to 6 and 7, and the sections that offer them.
const std::string kChain = "[modtest]\r\nbuild=5\r\nfilename=modtest.dll\r\nfile=modtest5.nup\r\n"
                           "[modtest_6]\r\nbuild=6\r\nbase=5\r\nlevel=1\r\nfilename=modtest.dll\r\nfile=d6.nup\r\n"
                           "[modtest_7]\r\nbuild=7\r\nbase=6\r\nlevel=2\r\nfilename=modtest.dll\r\nfile=d7.nup\r\n"
                           "signature=modtest7.cat\r\n";

// The installed build is a step of the chain: only the differences after it are fetched and applied to it.
TEST_F(UpdateRunTest, ADifferenceChainIsAppliedOntoTheInstalledBuild)
{
    publishVersionFile(kChain);
    publishPackage("modtest5.nup", 5, "module build 5");
    publishDifference("d6.nup", 6, 5, "module build 5", "installed build 6");
    publishDifference("d7.nup", 7, 6, "installed build 6", "installed and patched build 7");
    publishSignature(temp / "www" / "dll" / "modtest7.cat", "signature of 7");
    const Outcome outcome = runOnce();
    ASSERT_EQ(outcome.code, 0u) << outcome.failure;
    EXPECT_EQ(readText(modules / "modtest" / "7" / "modtest.dll"), "installed and patched build 7");
    EXPECT_EQ(readText(modules / "modtest" / "7" / "modtest.dll.cat"), "signature of 7");
    EXPECT_EQ(readText(modules / "modtest" / "6" / "modtest.dll"), "installed build 6");
    EXPECT_EQ(packagesFetched(), std::vector<std::string>{"d7.nup"});
}

// A continuous package leads from the installed build to the newest in one step; of two, the smaller is used.
TEST_F(UpdateRunTest, AContinuousPackageReplacesTheChainFromTheInstalledBuild)
{
    publishVersionFile("[modtest]\r\nbuild=7\r\nfilename=modtest.dll\r\nfile=modtest7.nup\r\n"
                       "[CONTINUOUS_modtest_a]\r\ncategory=dll\r\nplatform=x64\r\nbuild=7\r\nbase=6\r\nsize=900\r\n"
                       "filename=modtest.dll\r\nfile=big.nup\r\n"
                       "[continuous_modtest_b]\r\ncategory=dll\r\nplatform=x64\r\nbuild=7\r\nbase=6\r\nsize=100\r\n"
                       "filename=modtest.dll\r\nfile=small.nup\r\n"
                       "[CONTINUOUS_modtest_c]\r\ncategory=dll\r\nplatform=x64\r\nbuild=7\r\nbase=4\r\nsize=1\r\n"
                       "filename=modtest.dll\r\nfile=other.nup\r\n");
    publishPackage("modtest7.nup", 7, "module build 7");
    publishDifference("small.nup", 7, 6, "installed build 6", "continued build 7");
    const Outcome outcome = runOnce();
    ASSERT_EQ(outcome.code, 0u) << outcome.failure;
    EXPECT_EQ(readText(modules / "modtest" / "7" / "modtest.dll"), "continued build 7");
    EXPECT_EQ(packagesFetched(), std::vector<std::string>{"small.nup"});
}

// Kept continuous packages start from the builds installed when they were kept: a run that installs nothing keeps
// them, one that installs a module drops the folder, and a link standing in for it goes without what it points to.
TEST_F(UpdateRunTest, KeptContinuousPackagesGoOnceARunInstallsModules)
{
    const auto continuous = download / "updfiles" / "continuous";
    std::filesystem::create_directories(continuous);
    writeText(temp / "from", "installed build 4");
    writeText(temp / "to", "continued build 5");
    signer.difference(temp / "from", temp / "to", temp / "payload");
    signer.pack("modtest.dll", 5, temp / "payload", temp / "container", {"base=4", "level=1"});
    signer.sign("signer", temp / "container", continuous / "modtest_5.dll.nup");

    publishVersionFile("[modtest]\r\nbuild=6\r\nfilename=modtest.dll\r\nfile=modtest6.nup\r\n");
    const Outcome idle = runOnce();
    EXPECT_EQ(idle.code, result::kNothingToUpdate) << idle.failure;
    EXPECT_TRUE(std::filesystem::exists(continuous / "modtest_5.dll.nup"));

    publishVersionFile(kSignedOffer7);
    publishPackage("modtest7.nup", 7, "module build 7");
    publishSignature(temp / "www" / "dll" / "modtest7.cat", "signature");
    clock.advance(std::chrono::hours(1));
    const Outcome installed = runOnce();
    ASSERT_EQ(installed.code, 0u) << installed.failure;
    EXPECT_EQ(readText(modules / "modtest" / "7" / "modtest.dll"), "module build 7");
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(continuous)));

    // A link in the folder's place is removed as a link; the folder it names keeps its content.
    writeText(temp / "elsewhere" / "keep.txt", "not the updater's");
    std::filesystem::create_directory_symlink(temp / "elsewhere", continuous);
    publishVersionFile("[modtest]\r\nbuild=8\r\nfilename=modtest.dll\r\nfile=modtest8.nup\r\n");
    publishPackage("modtest8.nup", 8, "module build 8");
    clock.advance(std::chrono::hours(1));
    const Outcome linked = runOnce();
    ASSERT_EQ(linked.code, 0u) << linked.failure;
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(continuous)));
    EXPECT_EQ(readText(temp / "elsewhere" / "keep.txt"), "not the updater's");
}

// Chains that break: a difference naming another base ends the chain before it; a difference made from another file
// than the installed one gives way to the full package; a badly signed one fails the run and leaves the modules.
TEST_F(UpdateRunTest, ABrokenChainEndsEarlyFallsBackToTheFullPackageOrFailsCleanly)
{
    struct Case
    {
        std::string name;
        bool keepInstalled;
        std::string d7From;
        std::uint64_t d7Base;
        std::string d7Signer;
        std::uint32_t code;
        std::string installed;
        std::uint64_t installedBuild;
        std::vector<std::string> fetched;
    };
    const std::vector<Case> cases = {
        {"base named wrongly",
         false,
         "module build 6",
         99,
         "signer",
         0,
         "module build 6",
         6,
         {"modtest5.nup", "d6.nup", "d7.nup"}},
        {"installed file differs",
         true,
         "module build 6",
         6,
         "signer",
         0,
         "module build 7",
         7,
         {"d7.nup", "modtest5.nup", "d6.nup", "d7.nup"}},
        {"badly signed", true, "installed build 6", 6, "stranger", 0x1101, "installed build 6", 6, {"d7.nup"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(modules / "modtest");
        std::filesystem::remove_all(download);
        std::filesystem::remove(temp / "server" / "requests.log");
        if (c.keepInstalled)
            writeText(modules / "modtest" / "6" / "modtest.dll", "installed build 6");
        publishVersionFile(kChain);
        publishPackage("modtest5.nup", 5, "module build 5");
        publishDifference("d6.nup", 6, 5, "module build 5", "module build 6");
        publishDifference("d7.nup", 7, c.d7Base, c.d7From, "module build 7", c.d7Signer);
        publishSignature(temp / "www" / "dll" / "modtest7.cat", "signature of 7");
        const Outcome outcome = runOnce();
        EXPECT_EQ(outcome.code, c.code) << outcome.failure;
        EXPECT_EQ(readText(modules / "modtest" / std::to_string(c.installedBuild) / "modtest.dll"), c.installed);
        if (c.installedBuild != 7)
            EXPECT_FALSE(std::filesystem::exists(modules / "modtest" / "7"));
        else
            EXPECT_EQ(readText(modules / "modtest" / "7" / "modtest.dll.cat"), "signature of 7");
        EXPECT_EQ(packagesFetched(), c.fetched);
    }
}

// A package of the preliminary channel is fetched ahead and kept; the run that is offered it takes the kept copy,
// and a kept package that does not verify is deleted.
TEST_F(UpdateRunTest, APreliminaryPackageIsFetchedAheadAndInstalledFromItsCopy)
{
    publishVersionFile(kSignedOffer7 +
                       "[PRELIMINARY_modtest]\r\nbuild=8\r\nfilename=modtest.dll\r\nfile=modtest8.nup\r\n");
    publishPackage("modtest7.nup", 7, "module build 7");
    publishSignature(temp / "www" / "dll" / "modtest7.cat", "signature");
    publishPackage("modtest8.nup", 8, "module build 8");
    const Outcome first = runOnce();
    ASSERT_EQ(first.code, 0u) << first.failure;
    EXPECT_EQ(packagesFetched(), (std::vector<std::string>{"modtest7.nup", "modtest8.nup"}));
    const auto kept = download / "updfiles" / "preliminary" / "modtest_8.dll.nup";
    EXPECT_TRUE(std::filesystem::exists(kept));
    EXPECT_FALSE(std::filesystem::exists(modules / "modtest" / "8"));

    // The package is released; the server no longer has it, and something that is no package lies beside it.
    std::filesystem::remove(temp / "www" / "dll" / "modtest8.nup");
    std::filesystem::remove(temp / "server" / "requests.log");
    writeText(download / "updfiles" / "broken.dll.nup", "no signed package");
    publishVersionFile("[modtest]\r\nbuild=8\r\nfilename=modtest.dll\r\nfile=modtest8.nup\r\n");
    clock.advance(std::chrono::hours(1));
    const Outcome second = runOnce();
    ASSERT_EQ(second.code, 0u) << second.failure;
    EXPECT_EQ(readText(modules / "modtest" / "8" / "modtest.dll"), "module build 8");
    EXPECT_TRUE(packagesFetched().empty());
    EXPECT_FALSE(std::filesystem::exists(download / "updfiles" / "broken.dll.nup"));
    // Installed, the kept package has done its work.
    EXPECT_FALSE(std::filesystem::exists(kept));
}

// A reverse package rebuilds an older build from the installed one and keeps it as a base; a continuous package made
// from that base then brings the newest build without the full package.
TEST_F(UpdateRunTest, AReverseBaseServesALaterContinuousPackage)
{
    publishVersionFile("[modtest]\r\nbuild=6\r\nfilename=modtest.dll\r\nfile=modtest6.nup\r\n"
                       "[REVERSE_modtest]\r\ncategory=dll\r\nplatform=x64\r\nbuild=5\r\nbase=6\r\n"
                       "filename=modtest.dll\r\nfile=r5.nup\r\nsize=123\r\n");
    publishDifference("r5.nup", 5, 6, "installed build 6", "module build 5");
    // The host hears the reverse package in the total it is told before the download.
    std::vector<std::uint64_t> totals;
    options.userData = &totals;
    options.callback = [](std::uint32_t message, void* argument, void* userData) -> std::uint32_t {
        if (message == message::kProgressStart &&
            static_cast<const ProgressStart*>(argument)->kind == progress_kind::kDownloadBytes)
            static_cast<std::vector<std::uint64_t>*>(userData)->push_back(
                static_cast<const ProgressStart*>(argument)->amount);
        return 0;
    };
    const Outcome first = runOnce();
    EXPECT_EQ(first.code, result::kNothingToUpdate) << first.failure;
    EXPECT_EQ(totals, std::vector<std::uint64_t>{123});
    EXPECT_EQ(readText(download / "updfiles" / "base_nonnups" / "modtest_5.dll.raw"), "module build 5");
    EXPECT_EQ(packagesFetched(), std::vector<std::string>{"r5.nup"});

    // The full package of build 7 is not even published: only the continuous one from build 5 can bring it.
    std::filesystem::remove(temp / "server" / "requests.log");
    publishVersionFile("[modtest]\r\nbuild=7\r\nfilename=modtest.dll\r\nfile=modtest7.nup\r\n"
                       "[CONTINUOUS_modtest]\r\ncategory=dll\r\nplatform=x64\r\nbuild=7\r\nbase=5\r\n"
                       "filename=modtest.dll\r\nfile=c7.nup\r\n");
    publishDifference("c7.nup", 7, 5, "module build 5", "module build 7");
    clock.advance(std::chrono::hours(1));
    const Outcome second = runOnce();
    ASSERT_EQ(second.code, 0u) << second.failure;
    EXPECT_EQ(readText(modules / "modtest" / "7" / "modtest.dll"), "module build 7");
    EXPECT_EQ(packagesFetched(), std::vector<std::string>{"c7.nup"});

    // A kept base that changed on disk is not patched: the full package is taken and the base goes.
    std::filesystem::remove_all(modules / "modtest" / "7");
    std::filesystem::remove(temp / "server" / "requests.log");
    writeText(download / "updfiles" / "base_nonnups" / "modtest_5.dll.raw", "changed on disk");
    publishPackage("modtest7.nup", 7, "full build 7");
    clock.advance(std::chrono::hours(1));
    const Outcome third = runOnce();
    ASSERT_EQ(third.code, 0u) << third.failure;
    EXPECT_EQ(readText(modules / "modtest" / "7" / "modtest.dll"), "full build 7");
    EXPECT_EQ(packagesFetched(), (std::vector<std::string>{"c7.nup", "modtest7.nup"}));
    EXPECT_FALSE(std::filesystem::exists(download / "updfiles" / "base_nonnups" / "modtest_5.dll.raw"));
}

}  // namespace

namespace
{
// The snapshots db.xml holds, read as a later session would.
std::vector<updater::BackupSnapshot> snapshotsIn(const std::filesystem::path& download,
                                                 const std::filesystem::path& modules)
{
    const auto store = updater::BackupStore::open(download / "backup" / "db.xml", download / "backup", modules, {},
                                                  vqtest::realTime());
    return store->listSnapshots();
}

std::vector<std::u16string> foldersOf(const updater::BackupSnapshot& snapshot)
{
    std::vector<std::u16string> folders;
    for (const auto& module : snapshot.modules)
        folders.push_back(module.file);
    std::sort(folders.begin(), folders.end());
    return folders;
}

// A run with rollback keeps a snapshot when one is due; a second one with a maximum of 1 removes the older, and
// with it only the build folders no other snapshot names. Without rollback the snapshots go, the folders stay.
TEST_F(UpdateRunTest, SnapshotsFollowTheRollbackOptions)
{
    publishVersionFile(kSignedOffer7);
    publishPackage("modtest7.nup", 7, "module build 7");
    publishSignature(temp / "www" / "dll" / "modtest7.cat", "signature");
    options.rollbackEnabled = 1;
    options.maxBackups = 1;
    options.rollbackDays = 1;
    const Outcome installed = runOnce();
    ASSERT_EQ(installed.code, 0u) << installed.failure;
    auto snapshots = snapshotsIn(download, modules);
    ASSERT_EQ(snapshots.size(), 1u);
    EXPECT_EQ(snapshots[0].timestamp, 1'800'000'000u);
    EXPECT_EQ(foldersOf(snapshots[0]), (std::vector<std::u16string>{u"modcore\\1", u"modtest\\6"}));

    // Within the interval no new snapshot is taken.
    clock.advance(std::chrono::hours(2));
    EXPECT_EQ(runOnce().code, result::kNothingToUpdate);
    EXPECT_EQ(snapshotsIn(download, modules).size(), 1u);

    clock.advance(std::chrono::hours(24));
    EXPECT_EQ(runOnce().code, result::kNothingToUpdate);
    snapshots = snapshotsIn(download, modules);
    ASSERT_EQ(snapshots.size(), 1u);
    EXPECT_EQ(snapshots[0].timestamp, 1'800'000'000u + 26 * 3600);
    EXPECT_EQ(foldersOf(snapshots[0]), (std::vector<std::u16string>{u"modcore\\1", u"modtest\\7"}));
    EXPECT_FALSE(std::filesystem::exists(modules / "modtest" / "6"));
    EXPECT_EQ(readText(modules / "modcore" / "1" / "modcore.dll"), "core build 1");
    EXPECT_EQ(readText(modules / "modtest" / "7" / "modtest.dll"), "module build 7");

    options.rollbackEnabled = 0;
    clock.advance(std::chrono::hours(1));
    EXPECT_EQ(runOnce().code, result::kNothingToUpdate);
    EXPECT_TRUE(snapshotsIn(download, modules).empty());
    EXPECT_EQ(readText(modules / "modtest" / "7" / "modtest.dll"), "module build 7");
    // python3 reads the store as the XML it is.
    writeText(temp / "count.py", "import sys, xml.etree.ElementTree as ET\n"
                                 "r = ET.parse(sys.argv[1]).getroot()\n"
                                 "open(sys.argv[2], 'w').write('%s %s %d' % (r.tag, r.get('VERSION'), len(r)))\n");
    updatertest::runOrThrow("/usr/bin/python3 " + (temp / "count.py").string() + " " +
                            (download / "backup" / "db.xml").string() + " " + (temp / "count.txt").string());
    EXPECT_EQ(readText(temp / "count.txt"), "BACKUP 2 0");
}

// A file of the first layout is converted: its snapshots go with the folders only they named, never a folder
// outside the modules folder and never the installed build. A store that does not read starts empty.
TEST_F(UpdateRunTest, AnOldOrUnreadableBackupStoreIsReplaced)
{
    writeText(modules / "modtest" / "5" / "modtest.dll", "installed build 5");
    writeText(temp / "outside" / "keep.txt", "not a module");
    writeText(download / "backup" / "db.xml",
              "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<BACKUP VERSION=\"1\">\n"
              " <SNAPSHOT TIMESTAMP=\"10\">\n"
              "  <MODULE ID=\"1\" BUILD=\"5\" TYPE=\"modtest\" FILE=\"modtest\\5\" ORIG=\"modtest\\5\" />\n"
              "  <MODULE ID=\"1\" BUILD=\"6\" TYPE=\"modtest\" FILE=\"modtest\\6\" ORIG=\"modtest\\6\" />\n"
              "  <MODULE ID=\"2\" BUILD=\"1\" TYPE=\"x\" FILE=\"..\\outside\" ORIG=\"..\\outside\" />\n"
              "  <MODULE ID=\"3\" BUILD=\"1\" TYPE=\"y\" FILE=\"..\\..\\outside\" ORIG=\"\" />\n"
              " </SNAPSHOT>\n</BACKUP>\n");
    publishVersionFile(kSignedOffer7);
    options.rollbackEnabled = 1;
    options.maxBackups = 3;
    const Outcome converted = runOnce();
    EXPECT_NE(converted.code, result::kPaused) << converted.failure;
    EXPECT_FALSE(std::filesystem::exists(modules / "modtest" / "5"));
    EXPECT_EQ(readText(modules / "modtest" / "6" / "modtest.dll"), "installed build 6");
    EXPECT_EQ(readText(temp / "outside" / "keep.txt"), "not a module");
    auto snapshots = snapshotsIn(download, modules);
    ASSERT_EQ(snapshots.size(), 1u);
    EXPECT_EQ(snapshots[0].timestamp, 1'800'000'000u);

    for (const std::string& broken : {std::string("<BACKUP"), std::string("\xef\xbb\xbf<BACKUP VERSION=\"2\"/>")})
    {
        SCOPED_TRACE(broken);
        writeText(download / "backup" / "db.xml", broken);
        clock.advance(std::chrono::hours(1));
        runOnce();
        snapshots = snapshotsIn(download, modules);
        ASSERT_EQ(snapshots.size(), 1u);
        EXPECT_EQ(foldersOf(snapshots[0]), (std::vector<std::u16string>{u"modcore\\1", u"modtest\\6"}));
    }
}

// A build the scan sets aside takes the snapshots that name it along (its folder stays, quarantined), and
// tidying keeps the older builds a snapshot still names.
TEST_F(UpdateRunTest, SetAsideBuildsLeaveTheSnapshotsAndTidyingKeepsNamedBuilds)
{
    writeText(modules / "modtest" / "8" / "modtest.dll", "");
    writeText(modules / "modtest" / "4" / "modtest.dll", "installed build 4");
    writeText(modules / "modtest" / "3" / "modtest.dll", "installed build 3");
    writeText(download / "backup" / "db.xml",
              "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<BACKUP VERSION=\"2\">\n"
              " <SNAPSHOT TIMESTAMP=\"10\">\n"
              "  <MODULE ID=\"1\" BUILD=\"8\" TYPE=\"modtest\" FILE=\"modtest\\8\" ORIG=\"MODTEST\\8\" />\n"
              " </SNAPSHOT>\n"
              " <SNAPSHOT TIMESTAMP=\"20\">\n"
              "  <MODULE ID=\"1\" BUILD=\"4\" TYPE=\"modtest\" FILE=\"modtest\\4\" ORIG=\"modtest\\4\" />\n"
              " </SNAPSHOT>\n</BACKUP>\n");
    {
        corelib::RegistryStore registry(download / "registry");
        BackupSettings settings;
        settings.lastBackupTime = 1'800'000'000u;
        ASSERT_TRUE(storeBackupSettings(registry, settings));
    }
    publishVersionFile(kSignedOffer7);
    options.rollbackEnabled = 1;
    options.maxBackups = 5;
    options.rollbackDays = 7;
    runOnce();
    auto snapshots = snapshotsIn(download, modules);
    ASSERT_EQ(snapshots.size(), 1u);
    EXPECT_EQ(snapshots[0].timestamp, 0x20u);
    EXPECT_EQ(updatertest::entryNames(modules / "modtest" / "8"), std::vector<std::string>{"empty_"});

    auto session = createSession(download, modules, "3.2.6164.0", "zuviagent", clock);
    EXPECT_EQ(cleanModules(session.get(), &options), 0u);
    EXPECT_EQ(readText(modules / "modtest" / "4" / "modtest.dll"), "installed build 4");
    EXPECT_FALSE(std::filesystem::exists(modules / "modtest" / "3"));
    EXPECT_EQ(readText(modules / "modtest" / "6" / "modtest.dll"), "installed build 6");
}

// A host that installs afresh gets back, after a successful installation, the builds its installer kept in the
// backup folder for its server group where they are missing, and starts its Tesk folder empty.
TEST_F(UpdateRunTest, AFreshInstallRestoresTheKeptBuildsAndEmptiesTheTeskFolder)
{
    publishVersionFile(kSignedOffer7);
    publishPackage("modtest7.nup", 7, "module build 7");
    publishSignature(temp / "www" / "dll" / "modtest7.cat", "signature");
    const std::filesystem::path kept = download / "backup" / "Release";
    writeText(kept / "modkept" / "4" / "modkept.dll", "kept build 4");
    writeText(kept / "modkept" / "4" / "modkept.dll.cat", "signature of 4");
    writeText(kept / "modtest" / "6" / "modtest.dll", "kept build 6");
    writeText(kept / "modwrong" / "2" / "modwrong.dll", "kept build 3");
    writeText(download / "tesk" / "5" / "1.pic", "picture");
    options.installMode = 1;

    const Outcome outcome = runOnce();
    ASSERT_EQ(outcome.code, 0u) << outcome.failure;
    EXPECT_EQ(readText(modules / "modtest" / "7" / "modtest.dll"), "module build 7");
    EXPECT_EQ(readText(modules / "modkept" / "4" / "modkept.dll"), "kept build 4");
    EXPECT_EQ(readText(modules / "modkept" / "4" / "modkept.dll.cat"), "signature of 4");
    EXPECT_EQ(readText(modules / "modtest" / "6" / "modtest.dll"), "installed build 6");
    EXPECT_FALSE(std::filesystem::exists(modules / "modwrong"));
    EXPECT_EQ(outcome.restored, std::vector<std::string>{"modkept build 4"});
    EXPECT_FALSE(std::filesystem::exists(kept));
    EXPECT_TRUE(std::filesystem::is_empty(download / "tesk"));
}

// Each run gives interrupted rollbacks their names back, reads the Tesk entries of the installed version file and
// prunes their pictures; once a new version file is in, the folders of ids not listed for seven days go. A host
// that installs as usual leaves the backup folder alone.
TEST_F(UpdateRunTest, TheRunKeepsTheTeskFolderByTheVersionFiles)
{
    const std::string tesk = "[tesk_a]\r\ncategory=tesk\r\nid=5\r\nbase=3\r\ninterval=60\r\n"
                             "[tesk_b]\r\ncategory=tesk\r\nid=7\r\n";
    publishVersionFile(kSignedOffer7 + tesk);
    publishPackage("modtest7.nup", 7, "module build 7");
    publishSignature(temp / "www" / "dll" / "modtest7.cat", "signature");
    const std::filesystem::path folder = download / "tesk";
    for (const char* file : {"5/1.pic", "5/4.pic", "7_rollback/1.pic", "6/1.pic", "8/1.pic"})
        writeText(folder / file, file);
    writeText(download / "backup" / "Release" / "modkept" / "4" / "modkept.dll", "kept build 4");
    {
        const auto store = OptionStore::open(optionStoreAddress(download));
        ASSERT_TRUE(store);
        store->writeNumber("TeskLastAppeared_6", 1'800'000'000u - 8 * 86'400);
        store->writeNumber("TeskLastAppeared_8", 1'800'000'000u - 6 * 86'400);
    }
    const auto present = [&] {
        std::vector<std::string> files;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
            if (entry.is_regular_file())
                files.push_back(std::filesystem::relative(entry.path(), folder).string());
        std::sort(files.begin(), files.end());
        return files;
    };

    const Outcome installed = runOnce();
    ASSERT_EQ(installed.code, 0u) << installed.failure;
    EXPECT_EQ(present(), (std::vector<std::string>{"5/4.pic", "7/1.pic", "8/1.pic"}));
    EXPECT_EQ(stored("TeskLastAppeared_5"), 1'800'000'000u);
    EXPECT_EQ(stored("TeskLastAppeared_7"), 1'800'000'000u);
    EXPECT_TRUE(installed.restored.empty());
    EXPECT_TRUE(std::filesystem::exists(download / "backup" / "Release" / "modkept" / "4" / "modkept.dll"));

    // An unchanged version file stamps the ids again and prunes, but deletes no id folder.
    clock.advance(std::chrono::hours(24 * 9));
    writeText(folder / "5" / "2.pic", "older than the minimum");
    const Outcome unchanged = runOnce();
    EXPECT_EQ(unchanged.code, result::kNothingToUpdate) << unchanged.failure;
    EXPECT_EQ(present(), (std::vector<std::string>{"5/4.pic", "7/1.pic", "8/1.pic"}));
    EXPECT_EQ(stored("TeskLastAppeared_5"), 1'800'000'000u + 9 * 86'400);

    // A new one does: id 8 was last listed fifteen days ago.
    publishVersionFile(kSignedOffer7 + tesk + "[SETUP]\r\nUpdateProb=0\r\n");
    clock.advance(std::chrono::hours(1));
    const Outcome renewed = runOnce();
    EXPECT_EQ(renewed.code, result::kNothingToUpdate) << renewed.failure;
    EXPECT_EQ(renewed.flags & 0x8u, 0x8u);
    EXPECT_EQ(present(), (std::vector<std::string>{"5/4.pic", "7/1.pic"}));
}

// A snapshot on request: of the builds a scan without version file accepts, at most maxBackups of them kept.
TEST_F(UpdateRunTest, SnapshotsAreTakenOnRequest)
{
    EXPECT_EQ(snapshotInstalledModules(nullptr, &options), result::kNoSession);
    auto session = newSession();
    EXPECT_EQ(snapshotInstalledModules(session.get(), nullptr), result::kNoOptions);
    UpdaterEngineOptions silent;
    EXPECT_EQ(snapshotInstalledModules(session.get(), &silent), result::kNoCallback);

    writeText(modules / "modtest" / "9" / "modtest.dll", "corrupt");
    options.maxBackups = 2;
    ASSERT_EQ(snapshotInstalledModules(session.get(), &options), 0u);
    auto snapshots = snapshotsIn(download, modules);
    ASSERT_EQ(snapshots.size(), 1u);
    EXPECT_EQ(snapshots[0].timestamp, 1'800'000'000u);
    EXPECT_EQ(foldersOf(snapshots[0]), (std::vector<std::u16string>{u"modcore\\1", u"modtest\\6"}));
    EXPECT_EQ(session->setAside, std::vector<std::string>{"modtest build 9 (corrupted)"});
    EXPECT_EQ(readText(modules / "modtest" / "6" / "modtest.dll"), "installed build 6");

    for (int more = 1; more <= 2; ++more)
    {
        clock.advance(std::chrono::hours(1));
        ASSERT_EQ(snapshotInstalledModules(session.get(), &options), 0u);
    }
    snapshots = snapshotsIn(download, modules);
    ASSERT_EQ(snapshots.size(), 2u);
    EXPECT_EQ(snapshots[0].timestamp, 1'800'003'600u);
    EXPECT_EQ(snapshots[1].timestamp, 1'800'007'200u);

    std::filesystem::remove_all(modules);
    std::filesystem::create_directories(modules);
    EXPECT_EQ(snapshotInstalledModules(session.get(), &options), 0x1102u);
    EXPECT_EQ(snapshotsIn(download, modules).size(), 2u);
}

}  // namespace

// What the host hears of a download before it starts: the total the version file's sizes give (message 2), and
// over its size limit the question whether it may go ahead (message 20, with its tags); a refusal ends the run
// before any package is fetched. The limit is the whole download's, never a cap on one file.
TEST_F(UpdateRunTest, TheHostHearsTheDownloadSizeAndMayRefuseIt)
{
    const std::string content(3000, 'x');
    publishPackage("modtest7.nup", 7, content);
    const std::uint64_t size = std::filesystem::file_size(temp / "www" / "dll" / "modtest7.nup");
    publishVersionFile(
        "[modtest]\r\nbuild=7\r\nfilename=modtest.dll\r\nfile=modtest7.nup\r\nsize=" + std::to_string(size) + "\r\n");

    struct Heard
    {
        std::uint32_t answer = 0;
        std::vector<std::uint64_t> totals;
        std::vector<DownloadConfirmation> questions;
        std::vector<std::u16string> locations;
    };
    struct Case
    {
        const char* name;
        std::int32_t limitKiB;
        std::uint32_t answer;
        bool asked;
        bool installs;
    };
    for (const Case& c :
         {Case{"refused over the limit", 1, 0, true, false}, Case{"accepted over the limit", 1, 1, true, true},
          Case{"under the limit", 1024, 0, false, true}})
    {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(modules / "modtest" / "7");
        std::filesystem::remove_all(download);
        const std::size_t fetchedBefore = packagesFetched().size();
        const auto fetchedNow = [&] {
            const std::vector<std::string> all = packagesFetched();
            return std::vector<std::string>(all.begin() + static_cast<std::ptrdiff_t>(fetchedBefore), all.end());
        };
        Heard heard;
        heard.answer = c.answer;
        options.userData = &heard;
        options.sizeLimitEnabled = 1;
        options.sizeLimitKiB = c.limitKiB;
        options.hostTag1 = 0x11;
        options.hostTag2 = 0x22;
        options.callback = [](std::uint32_t message, void* argument, void* userData) -> std::uint32_t {
            auto& heard = *static_cast<Heard*>(userData);
            if (message == message::kProgressStart)
            {
                const auto* start = static_cast<const ProgressStart*>(argument);
                if (start->kind == progress_kind::kDownloadBytes)
                    heard.totals.push_back(start->amount);
            }
            if (message == message::kConfirmDownload)
            {
                heard.questions.push_back(*static_cast<const DownloadConfirmation*>(argument));
                return heard.answer;
            }
            if (message == message::kDownloadedFrom)
                heard.locations.emplace_back(static_cast<const DownloadLocation*>(argument)->server);
            return 0;
        };
        const Outcome outcome = runOnce();
        EXPECT_EQ(heard.totals, std::vector<std::uint64_t>{size});
        ASSERT_EQ(heard.questions.size(), c.asked ? 1u : 0u);
        if (c.asked)
        {
            EXPECT_EQ(heard.questions[0].size, static_cast<std::int32_t>(size));
            EXPECT_EQ(heard.questions[0].hostTag1, 0x11u);
            EXPECT_EQ(heard.questions[0].hostTag2, 0x22u);
        }
        if (c.installs)
        {
            ASSERT_EQ(outcome.code, 0u) << outcome.failure;
            EXPECT_EQ(readText(modules / "modtest" / "7" / "modtest.dll"), content);
            EXPECT_EQ(fetchedNow(), std::vector<std::string>{"modtest7.nup"});
            ASSERT_EQ(heard.locations.size(), 1u);
            EXPECT_EQ(korvan_modules_framework::utf16ToUtf8(heard.locations[0]).rfind(server.url(), 0), 0u);
        }
        else
        {
            EXPECT_EQ(outcome.code, result::kCancelled);
            EXPECT_NE(outcome.failure.find("refused a download of that size"), std::string::npos) << outcome.failure;
            EXPECT_TRUE(fetchedNow().empty());
            EXPECT_FALSE(std::filesystem::exists(modules / "modtest" / "7"));
            EXPECT_TRUE(heard.locations.empty());
        }
        EXPECT_EQ(readText(modules / "modtest" / "6" / "modtest.dll"), "installed build 6");
    }
}

// A host that installs afresh gets the offered build even when a newer one is in the module's folder; the newer
// builds are set aside into a switch_ folder of their own and the snapshots naming them go, while older builds,
// the other snapshots and anything a link in the module folder points to stay as they were.
TEST_F(UpdateRunTest, AFreshInstallSetsNewerBuildsAside)
{
    publishVersionFile("[modtest]\r\nbuild=1234\r\nfilename=modtest.dll\r\nfile=modtest1234.nup\r\n");
    publishPackage("modtest1234.nup", 1234, "module build 1234");
    writeText(modules / "modtest" / "1300" / "modtest.dll", "build 1300");
    writeText(modules / "modtest" / "1300" / "modtest.dll.cat", "signature of 1300");
    writeText(modules / "modtest" / "1200" / "modtest.dll", "build 1200");
    writeText(temp / "elsewhere" / "modtest.dll", "build 1400");
    std::filesystem::create_directory_symlink(temp / "elsewhere", modules / "modtest" / "1400");
    {
        const auto store = BackupStore::open(download / "backup" / "db.xml", download / "backup", modules, {}, clock);
        const auto named = [](std::uint64_t build) {
            BackupModule module;
            module.platform = 1;
            module.build = build;
            module.type = u"modtest";
            module.file = module.orig = u"modtest\\" + korvan_modules_framework::utf8ToUtf16(std::to_string(build));
            return module;
        };
        store->createSnapshot({named(1300)}, 5);
        clock.advance(std::chrono::hours(1));
        store->createSnapshot({named(1200)}, 5);
        clock.advance(std::chrono::hours(1));
    }
    options.installMode = 1;
    options.rollbackEnabled = 1;
    options.maxBackups = 5;
    options.rollbackDays = 1000;

    const Outcome outcome = runOnce();
    ASSERT_EQ(outcome.code, 0u) << outcome.failure;
    EXPECT_EQ(readText(modules / "modtest" / "1234" / "modtest.dll"), "module build 1234");
    EXPECT_EQ(readText(modules / "modtest" / "1200" / "modtest.dll"), "build 1200");
    EXPECT_EQ(readText(modules / "modtest" / "6" / "modtest.dll"), "installed build 6");
    const std::vector<std::filesystem::path> inNewer = updater::entriesOf(modules / "modtest" / "1300");
    ASSERT_EQ(inNewer.size(), 1u);
    EXPECT_EQ(inNewer[0].filename().string().rfind("switch_", 0), 0u);
    EXPECT_EQ(readText(inNewer[0] / "modtest.dll"), "build 1300");
    EXPECT_EQ(readText(inNewer[0] / "modtest.dll.cat"), "signature of 1300");
    EXPECT_EQ(readText(temp / "elsewhere" / "modtest.dll"), "build 1400");
    EXPECT_EQ(updater::entriesOf(temp / "elsewhere").size(), 1u);
    for (const BackupSnapshot& snapshot : snapshotsIn(download, modules))
        for (const BackupModule& module : snapshot.modules)
            if (module.type == u"modtest")
                EXPECT_LE(module.build, 1234u) << snapshot.timestamp;
    bool olderKept = false;
    for (const BackupSnapshot& snapshot : snapshotsIn(download, modules))
        olderKept = olderKept || foldersOf(snapshot) == std::vector<std::u16string>{u"modtest\\1200"};
    EXPECT_TRUE(olderKept);

    // The next run finds the build in place and leaves the set-aside build as it is.
    EXPECT_EQ(runOnce().code, result::kNothingToUpdate);
    EXPECT_EQ(updater::entriesOf(modules / "modtest" / "1300"), inNewer);
    EXPECT_EQ(readText(inNewer[0] / "modtest.dll"), "build 1300");
}
