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

// Puts a finished file into an update folder in one step, as a copy tool that renames what it has written does: the
// server's runs never read half of one.
void placeInFolder(const std::filesystem::path& made, const std::filesystem::path& target)
{
    std::filesystem::create_directories(target.parent_path());
    const std::filesystem::path staged = target.string() + ".staged";
    std::filesystem::copy_file(made, staged, std::filesystem::copy_options::overwrite_existing);
    std::filesystem::rename(staged, target);
}

// The server's settings with an update source of the test's choosing: a folder on this machine, or a share.
std::vector<std::string> environmentWithSource(const std::filesystem::path& folder, const std::string& source,
                                               const httptest::TestCertificates& certificates, std::uint16_t webPort,
                                               std::uint16_t agentsPort, const vqtest::ShippedDataAccess& data,
                                               const updatertest::UpdateSigner& signer)
{
    std::vector<std::string> environment = servertest::serverEnvironment(
        {.folder = folder, .certificate = certificates.serverPkcs12, .webPort = webPort, .agentsPort = agentsPort},
        data.database());
    environment.insert(environment.end(), {"VQ_Server_ModulesPath=" + (folder / "modules").string(),
                                           "VQ_Server_StaticModulesPath=" VQ_BINARY_DIR "/modules/static",
                                           "VQ_Server_ModulesRootsPath=" VQ_BINARY_DIR "/modules/roots",
                                           "VQ_Updater_URL=" + source, "VQ_Updater_FrequencyMin=2s",
                                           "VQ_Updater_TempModuleUpdaterDownloadDir=" + (folder / "updater").string(),
                                           "VQ_Updater_UpdateRootsPath=" + signer.roots().string()});
    return environment;
}

TEST_F(ModuleUpdateEndToEnd, ATamperedPackageAndAModuleNoCatalogListsAreRefusedAndTheNextGoodOneIsLoaded)
{
    const std::filesystem::path build2 = packDataModule(2);
    writeText(dir.path() / "plain.ver",
              "[modedr]\r\nbuild=2\r\nfilename=modedr.dll\r\nfile=modedr.nup\r\nsignature=modedr2.cat\r\n");
    signer.sign("signer", dir.path() / "plain.ver", www / "dll" / "update.ver.signed");
    // What an update server of the earlier scheme published under the same name: a detached signature of the file,
    // here as the update signer signs every signature file.
    updatertest::runOrThrow("openssl cms -sign -binary -md sha256 -in '" + build2.string() +
                            "' -signer '" VQ_BINARY_DIR "/modules/signing/signer.pem' -inkey '" VQ_BINARY_DIR
                            "/modules/signing/signer.key' -outform DER -out '" +
                            (dir.path() / "detached.p7s").string() + "'");
    signer.sign("signer", dir.path() / "detached.p7s", www / "dll" / "modedr2.cat");
    publishPackage(build2, 2, true);

    const std::filesystem::path modules = dir.path() / "modules";
    servertest::ServerProcess server(
        {"--wait", "900", "--mockCloud"},
        environmentWithSource(dir.path(), updateServer.url(), certificates, webPort, agentsPort, data, signer),
        dir.path() / "server.log");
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

    signer.sign("signer", build2.string() + ".cat", www / "dll" / "modedr2.cat");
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

// A folder on this machine (one mounted from a share, say) as the update source: the running server reads the
// version file and the packages from it with every check a download gets, refuses a package that is missing,
// altered or named outside the folder and an altered version file, each with its reason in the log and the
// installed modules left as they were, and installs the good package.
TEST_F(ModuleUpdateEndToEnd, AnUpdateFolderIsCheckedAsAServerIsAndItsGoodPackageInstalled)
{
    const std::filesystem::path build2 = packDataModule(2);
    const std::filesystem::path made = dir.path() / "made";
    const std::filesystem::path folder = dir.path() / "update-folder";
    const std::filesystem::path dll = folder / "dll";
    const auto signOffer = [&](const std::string& package, const std::filesystem::path& target) {
        writeText(made / "offer.ver",
                  "[modedr]\r\nbuild=2\r\nfilename=modedr.dll\r\nfile=" + package + "\r\nsignature=modedr.dll.cat\r\n");
        signer.sign("signer", made / "offer.ver", target);
    };
    const auto offer = [&](const std::string& package) {
        signOffer(package, made / "update.ver.signed");
        placeInFolder(made / "update.ver.signed", dll / "update.ver.signed");
    };
    signer.pack("modedr.dll", 2, build2, made / "container");
    signer.sign("signer", made / "container", made / "modedr.nup");
    std::string bytes = readText(made / "modedr.nup");
    ASSERT_NE(bytes.find("Korvan module"), std::string::npos);
    bytes[bytes.find("Korvan module")] = 'k';
    writeText(made / "altered.nup", bytes);
    signOffer("modedr.nup", made / "altered.ver.signed");
    bytes = readText(made / "altered.ver.signed");
    ASSERT_NE(bytes.find("build=2"), std::string::npos);
    bytes[bytes.find("build=2") + 6] = '3';
    writeText(made / "altered.ver.signed", bytes);
    signer.sign("signer", build2.string() + ".cat", made / "modedr.dll.cat");
    placeInFolder(made / "modedr.dll.cat", dll / "modedr.dll.cat");
    offer("modedr.nup");

    const std::filesystem::path modules = dir.path() / "modules";
    servertest::ServerProcess server(
        {"--wait", "900", "--mockCloud"},
        environmentWithSource(dir.path(), "FILE:" + folder.string(), certificates, webPort, agentsPort, data, signer),
        dir.path() / "server.log");
    ASSERT_TRUE(server.waitForOutput("Data server has started")) << server.output();
    ASSERT_TRUE(std::filesystem::exists(modules / "modedr" / "1" / "modedr.dll")) << server.output();
    const auto stayedAsTheyWere = [&] {
        EXPECT_FALSE(std::filesystem::exists(modules / "modedr" / "2" / "modedr.dll"));
        EXPECT_TRUE(std::filesystem::exists(modules / "modedr" / "1" / "modedr.dll"));
    };

    const std::string notObtained =
        "Korvan Modules Updater: a package could not be obtained, so the installed modules stay as they were: ";
    ASSERT_TRUE(server.waitForOutput(notObtained + (dll / "modedr.nup").string() +
                                     " cannot be read: No such file or directory"))
        << server.output();
    stayedAsTheyWere();

    placeInFolder(made / "altered.nup", dll / "modedr.nup");
    ASSERT_TRUE(server.waitForOutput("Korvan Modules Updater: a package was refused, so the installed modules stay as "
                                     "they were: its signature does not verify"))
        << server.output();
    stayedAsTheyWere();

    // The good package lies where the name leads, outside the folder.
    placeInFolder(made / "modedr.nup", folder / "modedr.nup");
    offer("../modedr.nup");
    ASSERT_TRUE(server.waitForOutput(notObtained + "FILE:" + dll.string() + "/../modedr.nup is refused"))
        << server.output();
    stayedAsTheyWere();

    placeInFolder(made / "altered.ver.signed", dll / "update.ver.signed");
    ASSERT_TRUE(server.waitForOutput("Korvan Modules Updater: no version file: its signature does not verify"))
        << server.output();
    stayedAsTheyWere();

    placeInFolder(made / "modedr.nup", dll / "modedr.nup");
    offer("modedr.nup");
    ASSERT_TRUE(server.waitForOutput("Update from EdrServer module build 2 finished")) << server.output();
    EXPECT_NE(server.output().find("Korvan Modules Updater: new module builds installed"), std::string::npos);
    EXPECT_EQ(readText(modules / "modedr" / "2" / "modedr.dll"), readText(build2));
    EXPECT_EQ(servertest::queryValue(data, "SELECT value FROM config WHERE name = 'edrServerDataModuleBuild'"), "2");

    server.signal(SIGTERM);
    EXPECT_EQ(server.finish(), 0) << server.output();
}

// A share address needs the share connected with the updater's account, which this system leaves to a mount: the
// running server refuses it by name and says how to reach the share instead.
TEST_F(ModuleUpdateEndToEnd, AShareAddressIsRefusedWithTheAdviceToMountTheShare)
{
    const std::filesystem::path modules = dir.path() / "modules";
    servertest::ServerProcess server({"--wait", "900", "--mockCloud"},
                                     environmentWithSource(dir.path(), "\\\\updates.example\\korvan\\agent",
                                                           certificates, webPort, agentsPort, data, signer),
                                     dir.path() / "server.log");
    ASSERT_TRUE(server.waitForOutput("Data server has started")) << server.output();
    ASSERT_TRUE(server.waitForOutput(
        "Korvan Modules Updater: no version file: //updates.example/korvan/agent/dll/update.ver.signed is a share "
        "address, which this server does not connect: mount the share and give the mounted folder as the update "
        "source, as FILE: followed by its path"))
        << server.output();
    EXPECT_TRUE(std::filesystem::exists(modules / "modedr" / "1" / "modedr.dll"));
    EXPECT_FALSE(std::filesystem::exists(modules / "modedr" / "2"));

    server.signal(SIGTERM);
    EXPECT_EQ(server.finish(), 0) << server.output();
}

}  // namespace
