// The running server keeps its modules up to date: its "UpdateModules" task fetches the signed version file from
// an update server on 127.0.0.1, refuses a tampered package, and a good one whose module file no catalog lists, with
// the installed modules left as they were and the reason in its log, and installs the next good one with its
// catalog, which the framework loads at once.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "modules/updater/UpdateFileVerifier.h"
#include "support/FreePort.h"
#include "support/HttpTestPeer.h"
#include "support/ShippedDataAccess.h"
#include "support/TempDir.h"
#include "tests/app/ServerProcess.h"
#include "tests/modules/updater/UpdateServerFixture.h"

namespace
{
using updatertest::readText;
using updatertest::writeText;

class ModuleUpdateEndToEnd : public ::testing::Test
{
protected:
    // The EDR data module as the build packs it, with another build number, and the catalog that lists it, signed
    // by the build's module key.
    std::filesystem::path packDataModule(std::uint32_t build)
    {
        const std::filesystem::path file = dir.path() / "made" / ("modedr" + std::to_string(build) + ".dll");
        std::string command = "/usr/bin/python3 '" VQ_SOURCE_DIR "/scripts/pack-module' pack --build " +
                              std::to_string(build) + " --version 9.9";
        for (const auto& document : std::filesystem::directory_iterator(VQ_SOURCE_DIR "/modules/data/edrmod"))
        {
            const std::string name = document.path().filename().string();
            command += " --resource " + name.substr(0, name.find('-')) + "='" + document.path().string() + "'";
        }
        updatertest::runOrThrow(command + " '" + file.string() + "'");
        updatertest::runOrThrow("/usr/bin/python3 '" VQ_SOURCE_DIR "/scripts/pack-module' catalog --key '" VQ_BINARY_DIR
                                "/modules/signing/signer.key' --certificate '" VQ_BINARY_DIR
                                "/modules/signing/signer.pem' '" +
                                file.string() + ".cat' '" + file.string() + "'");
        return file;
    }

    void publishPackage(const std::filesystem::path& module, std::uint32_t build, bool tampered)
    {
        signer.pack("modedr.dll", build, module, dir.path() / "container");
        signer.sign("signer", dir.path() / "container", www / "dll" / "modedr.nup");
        if (!tampered)
            return;
        std::string bytes = readText(www / "dll" / "modedr.nup");
        const std::size_t at = bytes.find("Korvan module");
        ASSERT_NE(at, std::string::npos);
        bytes[at] = 'k';
        writeText(www / "dll" / "modedr.nup", bytes);
    }

    vqtest::TempDir dir;
    vqtest::ShippedDataAccess data{"modupdate_e2e"};
    httptest::TestCertificates certificates{dir.path() / "certificates"};
    std::filesystem::path www = dir.path() / "www";
    updatertest::UpdateSigner signer{dir.path() / "keys", std::string(updater::kUpdateSignerName)};
    updatertest::UpdateServer updateServer{dir.path() / "update-server", www};
    std::uint16_t webPort = vqtest::freeLocalPort();
    std::uint16_t agentsPort = vqtest::freeLocalPort();
};

TEST_F(ModuleUpdateEndToEnd, ATamperedPackageAndAModuleNoCatalogListsAreRefusedAndTheNextGoodOneIsLoaded)
{
    const std::filesystem::path build2 = packDataModule(2);
    writeText(dir.path() / "plain.ver",
              "[modedr]\r\nbuild=2\r\nfilename=modedr.dll\r\nfile=modedr.nup\r\nsignature=modedr2.cat\r\n");
    signer.sign("signer", dir.path() / "plain.ver", www / "dll" / "update.ver.signed");
    // What an update server of the earlier scheme published under the same name: a detached signature of the file.
    updatertest::runOrThrow("openssl cms -sign -binary -md sha256 -in '" + build2.string() +
                            "' -signer '" VQ_BINARY_DIR "/modules/signing/signer.pem' -inkey '" VQ_BINARY_DIR
                            "/modules/signing/signer.key' -outform DER -out '" +
                            (www / "dll" / "modedr2.cat").string() + "'");
    publishPackage(build2, 2, true);

    const std::filesystem::path modules = dir.path() / "modules";
    std::vector<std::string> environment = servertest::serverEnvironment(
        {.folder = dir.path(), .certificate = certificates.serverPkcs12, .webPort = webPort, .agentsPort = agentsPort},
        data.database());
    environment.insert(
        environment.end(),
        {"VQ_Server_ModulesPath=" + modules.string(), "VQ_Server_StaticModulesPath=" VQ_BINARY_DIR "/modules/static",
         "VQ_Server_ModulesRootsPath=" VQ_BINARY_DIR "/modules/roots", "VQ_Updater_URL=" + updateServer.url(),
         "VQ_Updater_FrequencyMin=2s", "VQ_Updater_TempModuleUpdaterDownloadDir=" + (dir.path() / "updater").string(),
         "VQ_Updater_UpdateRootsPath=" + signer.roots().string()});
    servertest::ServerProcess server({"--wait", "900", "--mockCloud"}, environment, dir.path() / "server.log");
    ASSERT_TRUE(server.waitForOutput("Data server has started")) << server.output();
    ASSERT_TRUE(std::filesystem::exists(modules / "modedr" / "1" / "modedr.dll")) << server.output();

    // The first period comes one period, two seconds, after the start; the next ones as often.
    ASSERT_TRUE(server.waitForOutput("Korvan Modules Updater: a package was refused")) << server.output();
    EXPECT_NE(server.output().find("signature does not verify"), std::string::npos) << server.output();
    EXPECT_FALSE(std::filesystem::exists(modules / "modedr" / "2" / "modedr.dll"));
    EXPECT_TRUE(std::filesystem::exists(modules / "modedr" / "1" / "modedr.dll"));

    // The package verifies, but what it brings is listed by no catalog: the swap is undone.
    publishPackage(build2, 2, false);
    ASSERT_TRUE(server.waitForOutput("not trusted by the modules' catalog check")) << server.output();
    EXPECT_NE(server.output().find("Korvan Modules: module file " + (modules / "modedr" / "2" / "modedr.dll").string() +
                                   " refused: no catalog beside it lists its content"),
              std::string::npos)
        << server.output();
    EXPECT_FALSE(std::filesystem::exists(modules / "modedr" / "2" / "modedr.dll"));
    EXPECT_TRUE(std::filesystem::exists(modules / "modedr" / "1" / "modedr.dll"));

    std::filesystem::copy_file(build2.string() + ".cat", www / "dll" / "modedr2.cat",
                               std::filesystem::copy_options::overwrite_existing);
    ASSERT_TRUE(server.waitForOutput("Update from EdrServer module build 2 finished")) << server.output();
    EXPECT_NE(server.output().find("Korvan Modules Updater: new module builds installed"), std::string::npos);
    EXPECT_EQ(readText(modules / "modedr" / "2" / "modedr.dll"), readText(build2));
    EXPECT_EQ(readText(modules / "modedr" / "2" / "modedr.dll.cat"), readText(build2.string() + ".cat"));
    // Tidying after the run keeps the newest build only.
    EXPECT_FALSE(std::filesystem::exists(modules / "modedr" / "1"));
    EXPECT_EQ(servertest::queryValue(data, "SELECT value FROM config WHERE name = 'edrServerDataModuleBuild'"), "2");

    server.signal(SIGTERM);
    EXPECT_EQ(server.finish(), 0) << server.output();
}

}  // namespace
