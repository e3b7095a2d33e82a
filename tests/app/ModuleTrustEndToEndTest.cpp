// The running server trusts its module files through the signed catalogs beside them: the files the build ships
// load through theirs, and a file changed after its catalog was made, one its catalog leaves out and one whose
// catalog is signed under another root are refused with the reason in the log; a PE image or a compound file put
// in a module's place is judged by its own signature.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "support/FreePort.h"
#include "support/HttpTestPeer.h"
#include "support/ModuleCatalogs.h"
#include "support/ShippedDataAccess.h"
#include "support/TempDir.h"
#include "tests/app/ServerProcess.h"
#include "tests/modules/updater/UpdateServerFixture.h"

namespace
{
// A root of its own with a code-signing certificate below it: a signer no roots folder of the server names.
constexpr const char* kMakeStranger = R"SCRIPT(
set -e
printf 'basicConstraints=CA:false\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=codeSigning\n' > signer.ext
openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout root.key -out root.pem -days 2 \
  -subj "/CN=stranger module root" -addext basicConstraints=critical,CA:true -addext keyUsage=critical,keyCertSign \
  2>/dev/null
openssl req -new -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout signer.key -out signer.csr \
  -subj "/CN=stranger module signer" 2>/dev/null
openssl x509 -req -in signer.csr -CA root.pem -CAkey root.key -CAcreateserial -days 2 -sha256 -extfile signer.ext \
  -out signer.pem 2>/dev/null
)SCRIPT";

const std::string kBuildKey = VQ_BINARY_DIR "/modules/signing/signer.key";
const std::string kBuildCertificate = VQ_BINARY_DIR "/modules/signing/signer.pem";

std::string quoted(const std::string& text)
{
    return "'" + text + "'";
}

class ModuleTrustEndToEnd : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::filesystem::create_directories(stranger());
        std::ofstream(stranger() / "make.sh") << kMakeStranger;
        updatertest::runOrThrow("cd " + quoted(stranger().string()) + " && sh make.sh");
        std::filesystem::create_directories(dir.path() / "no-static-modules");
    }

    std::filesystem::path stranger() const { return dir.path() / "stranger"; }
    std::filesystem::path made() const { return dir.path() / "made"; }

    // The packer's catalog of the files, signed with the given key, written to output.
    static void catalog(const std::filesystem::path& output, const std::vector<std::filesystem::path>& files,
                        const std::string& key = kBuildKey, const std::string& certificate = kBuildCertificate)
    {
        std::string command = "/usr/bin/python3 " + quoted(VQ_SOURCE_DIR "/scripts/pack-module") + " catalog --key " +
                              quoted(key) + " --certificate " + quoted(certificate) + " " + quoted(output.string());
        for (const auto& file : files)
            command += " " + quoted(file.string());
        updatertest::runOrThrow(command);
    }

    // A file signed by its own signature with osslsigncode.
    std::filesystem::path signOwn(const std::filesystem::path& input, const std::string& key,
                                  const std::string& certificate)
    {
        const std::filesystem::path output = made() / ("signed-" + input.filename().string());
        updatertest::runOrThrow("osslsigncode sign -certs " + quoted(certificate) + " -key " + quoted(key) +
                                " -h sha256 -in " + quoted(input.string()) + " -out " + quoted(output.string()) +
                                " >/dev/null");
        return output;
    }

    // The server over a modules folder that starts as the build ships it and is then changed; the updater is off,
    // so the data module is installed at start.
    std::string runServer(const std::string& name, const std::function<void(const std::filesystem::path&)>& change,
                          const std::vector<std::string>& awaited)
    {
        const std::filesystem::path modules = dir.path() / name;
        std::filesystem::copy(VQ_BINARY_DIR "/modules/static", modules, std::filesystem::copy_options::recursive);
        change(modules);
        std::vector<std::string> environment = servertest::serverEnvironment({.folder = dir.path() / ("server-" + name),
                                                                              .certificate = certificates.serverPkcs12,
                                                                              .webPort = vqtest::freeLocalPort(),
                                                                              .agentsPort = vqtest::freeLocalPort(),
                                                                              .loggingLevel = 0},
                                                                             data.database());
        environment.insert(environment.end(),
                           {"VQ_Server_ModulesPath=" + modules.string(),
                            "VQ_Server_StaticModulesPath=" + (dir.path() / "no-static-modules").string(),
                            "VQ_Server_ModulesRootsPath=" VQ_BINARY_DIR "/modules/roots", "VQ_Updater_Enabled=false"});
        servertest::ServerProcess server({"--wait", "900", "--mockCloud"}, environment,
                                         dir.path() / ("server-" + name + ".log"));
        EXPECT_TRUE(server.waitForOutput("Data server has started")) << server.output();
        for (const std::string& line : awaited)
            EXPECT_TRUE(server.waitForOutput(line)) << name << ": " << line << "\n" << server.output();
        server.signal(SIGTERM);
        EXPECT_EQ(server.finish(), 0) << server.output();
        return server.output();
    }

    vqtest::TempDir dir;
    vqtest::ShippedDataAccess data{"modtrust_e2e"};
    httptest::TestCertificates certificates{dir.path() / "certificates"};
};

TEST_F(ModuleTrustEndToEnd, TheShippedModulesLoadThroughTheirCatalogs)
{
    const std::string folder = (dir.path() / "shipped").string();
    const std::string output = runServer(
        "shipped", [](const std::filesystem::path&) {},
        {"Korvan Modules: modules successfully loaded",
         "Korvan Modules: module file " + folder + "/modedr/1/modedr.dll trusted through the catalog beside it"});
    for (const char* file : {"/modcore/1/modcore.dll", "/modres/1/modres.dll"})
        EXPECT_NE(
            output.find("Korvan Modules: module file " + folder + file + " trusted through the catalog beside it"),
            std::string::npos)
            << file << "\n"
            << output;
    EXPECT_EQ(output.find(" refused: "), std::string::npos) << output;
    EXPECT_EQ(servertest::queryValue(data, "SELECT value FROM config WHERE name = 'edrServerDataModuleBuild'"), "1");
}

TEST_F(ModuleTrustEndToEnd, ChangedUnlistedAndStrangersFilesAreRefusedWithTheirReason)
{
    // The resource module changed after its catalog was made; the data module's catalog signed under another root.
    std::string folder = (dir.path() / "changed").string();
    runServer(
        "changed",
        [this](const std::filesystem::path& modules) {
            vqtest::flipByte(modules / "modres" / "1" / "modres.dll", 200);
            catalog(modules / "modedr" / "1" / "modedr.dll.cat", {modules / "modedr" / "1" / "modedr.dll"},
                    (stranger() / "signer.key").string(), (stranger() / "signer.pem").string());
        },
        {"Korvan Modules: module file " + folder +
             "/modres/1/modres.dll refused: no catalog beside it lists its content (SHA-256 ",
         "Korvan Modules: failed loading module translator",
         "Korvan Modules: module file " + folder +
             "/modedr/1/modedr.dll refused: the catalog beside it that lists it is signed by a signer whose chain "
             "does not end at a trusted root"});

    // The core's catalog lists the other modules, not the core: nothing is loaded.
    folder = (dir.path() / "unlisted").string();
    runServer("unlisted",
              [](const std::filesystem::path& modules) {
                  catalog(modules / "modcore" / "1" / "modcore.dll.cat",
                          {modules / "modres" / "1" / "modres.dll", modules / "modedr" / "1" / "modedr.dll"});
              },
              {"Korvan Modules: module file " + folder +
                   "/modcore/1/modcore.dll refused: no catalog beside it lists its content",
               "Korvan Modules: failed loading module loader"});
}

TEST_F(ModuleTrustEndToEnd, APeImageOrACompoundFileInAModulesPlaceIsJudgedByItsOwnSignature)
{
    std::filesystem::create_directories(made());
    updatertest::runOrThrow("/usr/bin/python3 " + quoted(VQ_SOURCE_DIR "/tests/corelib/pki/tools/make_pe.py") + " " +
                            quoted((made() / "image.dll").string()) + " --body 3000 >/dev/null");
    std::ofstream(made() / "big.bin", std::ios::binary) << std::string(70000, 'z');
    updatertest::runOrThrow("msibuild " + quoted((made() / "package.msi").string()) + " -a Binary.big " +
                            quoted((made() / "big.bin").string()) + " >/dev/null");
    // The image signed with the build's module key; the package by the stranger.
    const std::filesystem::path image = signOwn(made() / "image.dll", kBuildKey, kBuildCertificate);
    const std::filesystem::path package =
        signOwn(made() / "package.msi", (stranger() / "signer.key").string(), (stranger() / "signer.pem").string());

    const std::string folder = (dir.path() / "own").string();
    const std::string output = runServer(
        "own",
        [&](const std::filesystem::path& modules) {
            for (const auto& [name, source] : {std::pair{"modres", image}, std::pair{"modedr", package}})
            {
                const std::filesystem::path file = modules / name / "1" / (std::string(name) + ".dll");
                // The catalog beside it lists the shipped file; a file with a signature of its own is judged by
                // that signature alone.
                std::filesystem::copy_file(source, file, std::filesystem::copy_options::overwrite_existing);
            }
        },
        {"Korvan Modules: module file " + folder + "/modres/1/modres.dll trusted by its own signature",
         "Korvan Modules: failed loading module translator",
         "Korvan Modules: module file " + folder +
             "/modedr/1/modedr.dll refused: its own signature is signed by a signer whose chain does not end at a "
             "trusted root"});
    EXPECT_EQ(output.find("/modres/1/modres.dll refused"), std::string::npos) << output;
}

}  // namespace
