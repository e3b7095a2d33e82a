// Update runs whose module headers are read through the framework core the host lends (messages 28 and 29), with
// module files made by the project's packer and the update server on 127.0.0.1.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "modules/framework/KorvanModulesFramework.h"
#include "modules/framework/SignedModuleVerifier.h"
#include "modules/updater/BackupStore.h"
#include "modules/updater/ModuleUpdateTask.h"
#include "modules/updater/UpdateFileVerifier.h"
#include "modules/updater/UpdaterSession.h"
#include "platform/modules/ModuleText.h"
#include "support/FakeTimeSource.h"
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
namespace kmf = korvan_modules_framework;

template <std::size_t N>
void setField(char16_t (&field)[N], const std::string& text)
{
    const std::u16string wide = kmf::utf8ToUtf16(text);
    std::copy_n(wide.begin(), std::min(wide.size(), N - 1), field);
}

class CoreHeaderRunTest : public ::testing::Test
{
protected:
    CoreHeaderRunTest() : signer(temp / "keys", std::string(kUpdateSignerName)), server(temp / "server", temp / "www")
    {
        setField(options.server, server.url());
        setField(options.optionStore, optionStoreAddress(download));
        options.callback = updaterHostCallback;
        options.userData = &context;
    }

    void SetUp() override
    {
        const std::filesystem::path core = pack(modules / "modcore" / "1" / "modcore.dll", 1, "--version 1.0");
        ASSERT_TRUE(vqtest::catalogModuleFiles({core}));
        framework = std::make_shared<kmf::KorvanModulesFramework>(
            reporter, modules, std::nullopt, std::vector<std::uint32_t>{},
            std::make_shared<kmf::SignedModuleVerifier>(vqtest::buildModuleRoots(), reporter, vqtest::realTime()));
        ASSERT_TRUE(framework->loadModules());
        context.framework = framework.get();
    }

    static std::string packer() { return std::string("/usr/bin/python3 ") + VQ_SOURCE_DIR + "/scripts/pack-module"; }

    static std::filesystem::path pack(const std::filesystem::path& file, std::uint32_t build,
                                      const std::string& extra = "")
    {
        updatertest::runOrThrow(packer() + " pack --build " + std::to_string(build) + " " + extra + " '" +
                                file.string() + "'");
        return file;
    }

    void publishVersionFile(const std::string& text)
    {
        writeText(temp / "plain.ver", text);
        signer.sign("signer", temp / "plain.ver", temp / "www" / "dll" / "update.ver.signed");
    }

    void publishDifference(const std::string& name, std::uint64_t build, std::uint64_t base, const std::string& from,
                           const std::string& to)
    {
        std::filesystem::remove(temp / "container");
        writeText(temp / "from", from);
        writeText(temp / "to", to);
        signer.difference(temp / "from", temp / "to", temp / "payload");
        signer.pack("modtest.dll", build, temp / "payload", temp / "container",
                    {"base=" + std::to_string(base), "level=1"});
        signer.sign("signer", temp / "container", temp / "www" / "dll" / name);
    }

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

    std::uint32_t runOnce(std::vector<std::string>* setAside = nullptr)
    {
        auto session = createSession(download, modules, "3.2.6164.0", "zuviagent", clock);
        session->policy.updateRoots = signer.roots();
        std::uint32_t flags = 0;
        const std::uint32_t code = run(session.get(), &options, flags);
        failure = session->lastFailure;
        if (setAside != nullptr)
            *setAside = session->setAside;
        return code;
    }

    vqtest::TempDir temp{"vq-upd-core"};
    updatertest::UpdateSigner signer;
    updatertest::UpdateServer server;
    std::filesystem::path modules = temp / "modules";
    std::filesystem::path download = temp / "download";
    std::filesystem::path bases = download / "updfiles" / "base_nonnups";
    vqtest::RecordingReporter reporter;
    UpdaterHostContext context{reporter};
    std::shared_ptr<kmf::KorvanModulesFramework> framework;
    UpdaterEngineOptions options;
    vqtest::FakeTimeSource clock{utils::TimePoint(std::chrono::seconds(1'800'000'000))};
    std::string failure;
};

// The installed builds are told apart by their headers as the core reads them: an unreadable one is set aside as
// corrupted and one recording another build as a mismatch; the snapshot names each build's kind and platform. Of
// the bases kept in base_nonnups, an unreadable one goes with its companion and a readable one serves a continuous
// package. The core is given back: the framework can replace it afterwards.
TEST_F(CoreHeaderRunTest, HeadersReadThroughTheLentCoreDecideTheInstalledBuildsTheSnapshotAndTheKeptBases)
{
    pack(modules / "modtest" / "6" / "modtest.dll", 6, "--version 6.0");
    writeText(modules / "modtest" / "8" / "modtest.dll", "no module header");
    pack(modules / "modtest" / "9" / "modtest.dll", 10);
    pack(bases / "modtest_5.dll.nup", 5, "--type modtest");
    writeText(bases / "modtest_5.dll.nup.raw", "module build 5");
    writeText(bases / "broken.dll.nup", "no module header");
    writeText(bases / "broken.dll.nup.raw", "its companion");
    // Build 7 comes only through the continuous package from build 5: its full package is not published.
    publishVersionFile("[modtest]\r\nbuild=7\r\nfilename=modtest.dll\r\nfile=modtest7.nup\r\n"
                       "[CONTINUOUS_modtest]\r\ncategory=dll\r\nplatform=x64\r\nbuild=7\r\nbase=5\r\n"
                       "filename=modtest.dll\r\nfile=c7.nup\r\n");
    publishDifference("c7.nup", 7, 5, "module build 5", "module build 7");
    options.rollbackEnabled = 1;
    options.maxBackups = 2;
    options.rollbackDays = 1;

    std::vector<std::string> setAside;
    ASSERT_EQ(runOnce(&setAside), 0u) << failure;
    EXPECT_EQ(readText(modules / "modtest" / "7" / "modtest.dll"), "module build 7");
    EXPECT_EQ(packagesFetched(), std::vector<std::string>{"c7.nup"});
    EXPECT_EQ(setAside, (std::vector<std::string>{"modtest build 9 (mismatch)", "modtest build 8 (corrupted)"}));
    EXPECT_EQ(updatertest::entryNames(modules / "modtest" / "9"), std::vector<std::string>{"mismatch_"});
    EXPECT_EQ(updatertest::entryNames(modules / "modtest" / "8"), std::vector<std::string>{"corrupted_"});
    EXPECT_FALSE(std::filesystem::exists(bases / "broken.dll.nup"));
    EXPECT_FALSE(std::filesystem::exists(bases / "broken.dll.nup.raw"));
    EXPECT_TRUE(std::filesystem::exists(bases / "modtest_5.dll.nup"));

    const auto store = BackupStore::open(download / "backup" / "db.xml", download / "backup", modules, {}, clock);
    const std::vector<BackupSnapshot> snapshots = store->listSnapshots();
    ASSERT_EQ(snapshots.size(), 1u);
    ASSERT_EQ(snapshots[0].modules.size(), 2u);
    const BackupModule& core = snapshots[0].modules[0];
    const BackupModule& module = snapshots[0].modules[1];
    EXPECT_EQ(core.type, u"modcore");
    EXPECT_EQ(core.id, static_cast<std::int32_t>(kmf::package_kind::kCore));
    EXPECT_EQ(core.platform, 1);
    EXPECT_EQ(module.type, u"modtest");
    EXPECT_EQ(module.build, 6u);
    EXPECT_EQ(module.id, static_cast<std::int32_t>(kmf::package_kind::kCode));
    EXPECT_EQ(module.platform, 1);

    EXPECT_TRUE(framework->unloadModules());
}

// Without a core the host can lend, no header can be read: nothing is set aside and nothing kept is deleted.
TEST_F(CoreHeaderRunTest, WithoutACoreNothingIsSetAsideOrDeleted)
{
    writeText(modules / "modtest" / "8" / "modtest.dll", "no module header");
    writeText(bases / "broken.dll.nup", "no module header");
    publishVersionFile("[modtest]\r\nbuild=7\r\nfilename=modtest.dll\r\nfile=modtest7.nup\r\n");
    ASSERT_TRUE(framework->unloadModules());

    std::vector<std::string> setAside;
    runOnce(&setAside);
    EXPECT_TRUE(setAside.empty());
    EXPECT_EQ(readText(modules / "modtest" / "8" / "modtest.dll"), "no module header");
    EXPECT_TRUE(std::filesystem::exists(bases / "broken.dll.nup"));
}

}  // namespace
