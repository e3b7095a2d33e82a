/*
 * Checks which module files the verifier accepts and that the loader uses nothing but the bytes
 * that were checked. For every test a shell script makes a small set of throwaway keys and
 * certificates, catalog() signs lists of files with one of them, and verifier() judges the files
 * against the roots folder beside the keys. Most tests walk a table: restore a good state, apply
 * one change, then compare the verdict and the logged reason. The reporter, the modules directory
 * and the global message handler are shared by the cases, so each round has to clean up what it
 * uses.
 */
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ModuleFilesFixture.h"
#include "modules/exports/EdrServerModuleExports.h"
#include "modules/framework/SignedModuleVerifier.h"
#include "platform/modules/ModuleFileReading.h"
#include "tests/support/RealTime.h"

namespace
{
namespace kmf = korvan_modules_framework;

// Two unrelated roots, each with a code-signing certificate: "trusted" is the one the server's roots folder holds.
constexpr const char* kMakeSigners = R"SCRIPT(
set -e
printf 'basicConstraints=CA:false\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=codeSigning\n' > signer.ext
for name in trusted unknown; do
  openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout $name-root.key -out $name-root.pem \
    -days 2 -subj "/CN=$name module root" -addext basicConstraints=critical,CA:true \
    -addext keyUsage=critical,keyCertSign 2>/dev/null
  openssl req -new -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout $name.key -out $name.csr \
    -subj "/CN=$name module signer" 2>/dev/null
  openssl x509 -req -in $name.csr -CA $name-root.pem -CAkey $name-root.key -CAcreateserial -days 2 -sha256 \
    -extfile signer.ext -out $name.pem 2>/dev/null
done
# Below the trusted root also a signer whose usages leave out code signing, one that names no usages, and an RSA
# one for the signing tools that take only RSA keys.
printf 'basicConstraints=CA:false\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=serverAuth\n' > web.ext
printf 'basicConstraints=CA:false\nkeyUsage=critical,digitalSignature\n' > plain.ext
for name in web plain; do
  openssl req -new -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout $name.key -out $name.csr \
    -subj "/CN=$name module signer" 2>/dev/null
  openssl x509 -req -in $name.csr -CA trusted-root.pem -CAkey trusted-root.key -CAcreateserial -days 2 -sha256 \
    -extfile $name.ext -out $name.pem 2>/dev/null
done
for name in trusted unknown; do
  openssl req -new -newkey rsa:2048 -nodes -keyout $name-rsa.key -out $name-rsa.csr \
    -subj "/CN=$name module signer (RSA)" 2>/dev/null
  openssl x509 -req -in $name-rsa.csr -CA $name-root.pem -CAkey $name-root.key -CAcreateserial -days 2 -sha256 \
    -extfile signer.ext -out $name-rsa.pem 2>/dev/null
  openssl x509 -in $name-rsa.pem -outform DER -out $name-rsa.der
done
mkdir -p roots
openssl x509 -in trusted-root.pem -outform DER -out roots/root.der
)SCRIPT";

// Runs the real check, then does something to the file before the loader goes on: what a rival process could do
// between the check and the load.
class AfterCheck : public kmf::IModuleFileVerifier
{
public:
    AfterCheck(kmf::IModuleFileVerifierPtr inner, std::function<void(const std::filesystem::path&)> then)
        : m_inner(std::move(inner)), m_then(std::move(then))
    {
    }
    // Passed straight on without the extra action. The action belongs to the check of an opened
    // file, the one a load goes through, so calling verifyFile directly disturbs nothing.
    bool verifyFile(const std::filesystem::path& file, std::uint32_t flags) const override
    {
        return m_inner->verifyFile(file, flags);
    }
    bool verifyContent(const std::uint8_t* data, std::size_t size) const override
    {
        return m_inner->verifyContent(data, size);
    }
    bool verifyOpenedFile(int descriptor, const std::filesystem::path& file) const override
    {
        // The verdict is taken before the action runs and returned unchanged after it. The loader
        // is thus told "trusted" about a file that has just been altered, and must discover the
        // change by its own means.
        const bool trusted = m_inner->verifyOpenedFile(descriptor, file);
        m_then(file);
        return trusted;
    }

private:
    kmf::IModuleFileVerifierPtr m_inner;
    std::function<void(const std::filesystem::path&)> m_then;
};
}  // namespace

class SignedModulesTest : public vqtest::ModuleFilesFixture
{
protected:
    // Runs for each test, so no keys are shared between tests and a case may alter the roots
    // folder freely. The script stops at the first failing openssl command, and run() reports its
    // nonzero exit.
    void SetUp() override
    {
        std::filesystem::create_directories(pki());
        std::ofstream(pki() / "make.sh", std::ios::binary) << kMakeSigners;
        run("cd " + quoted(pki().string()) + " && sh make.sh");
    }

    std::filesystem::path pki() const { return m_temp.path() / "pki"; }

    // The packer's catalog of the files by one of the signers, written as "<first file>.cat" unless named.
    std::filesystem::path catalog(const std::vector<std::filesystem::path>& files, const std::string& signer,
                                  std::filesystem::path output = {})
    {
        // One catalog is written even for several files, and it lands beside the first. With
        // {core, other}, the directory of the second file gets none, so the order of the list
        // matters.
        if (output.empty())
            output = kmf::SignedModuleVerifier::catalogOf(files.front());
        // The signer is the base name of a key pair: "trusted-rsa" stands for trusted-rsa.key and
        // trusted-rsa.pem. Any signer the setup script produced in that form can be named.
        const std::string key = (pki() / signer).string();
        std::string command = packer() + " catalog --key " + quoted(key + ".key") + " --certificate " +
                              quoted(key + ".pem") + " " + quoted(output.string());
        for (const auto& file : files)
            command += " " + quoted(file.string());
        run(command);
        return output;
    }

    std::shared_ptr<kmf::SignedModuleVerifier> verifier()
    {
        return std::make_shared<kmf::SignedModuleVerifier>(pki() / "roots", reporter, vqtest::realTime());
    }

    // Takes any verifier, so a test can slip in a wrapper. The framework is also installed as the
    // global message handler, which keeps it alive until the caller swaps in nullptr or another
    // one.
    std::shared_ptr<korvan_modules_framework::KorvanModulesFramework> frameworkWith(kmf::IModuleFileVerifierPtr check)
    {
        auto framework = std::make_shared<korvan_modules_framework::KorvanModulesFramework>(
            reporter, modulesDir(), std::nullopt, std::vector<std::uint32_t>{59}, std::move(check));
        kmf::swapMessageHandler(framework);
        return framework;
    }

    // The digest comes from a separate tool, so the expected value does not depend on the code
    // being tested. sha256sum prints the digest first, 32 bytes as 64 hex digits, and the file
    // name after it, which is cut off.
    std::string digestOf(const std::filesystem::path& file)
    {
        const std::filesystem::path out = m_temp.path() / "digest.txt";
        run("sha256sum " + quoted(file.string()) + " > " + quoted(out.string()));
        std::string line;
        std::getline(std::ifstream(out), line);
        return line.substr(0, 64);
    }
};

TEST_F(SignedModulesTest, OnlyACoreListedByATrustedCatalogOverItsExactBytesLoads)
{
    // The prepare step finds a packed core with a valid catalog of the trusted signer already
    // beside it, so it has to overwrite or remove whatever its case does not want. An empty logged
    // text marks the cases in which the file must be trusted.
    struct Case
    {
        const char* why;
        std::function<void(const std::filesystem::path&)> prepare;
        bool loads;
        std::string logged;
    };
    const Case cases[] = {
        {"listed by the trusted signer's catalog", [](const std::filesystem::path&) {}, true, ""},
        {"a byte flipped after the catalog was made",
         [](const std::filesystem::path& file) { vqtest::flipByte(file, 40); }, false,
         "no catalog beside it lists its content (SHA-256 "},
        {"no catalog beside it",
         [](const std::filesystem::path& file) { std::filesystem::remove(kmf::SignedModuleVerifier::catalogOf(file)); },
         false, "it has no signature of its own and there is no catalog beside it"},
        {"listed by a catalog of another root's signer",
         [this](const std::filesystem::path& file) { catalog({file}, "unknown"); }, false,
         "the catalog beside it that lists it is signed by a signer whose chain does not end at a trusted root, or "
         "passes a revoked or disallowed certificate (status 6)"},
        {"the trusted catalog lists other files only",
         [this](const std::filesystem::path& file) {
             // The other file's catalog is written under the name of the core's, replacing it. Its
             // signer is trusted and its signature valid, so what fails is the lookup of the
             // core's digest.
             const auto other = packModule("modspare", 1, "other");
             catalog({other}, "trusted", kmf::SignedModuleVerifier::catalogOf(file));
         },
         false, "no catalog beside it lists its content"},
        {"beside it a detached signature instead of a catalog",
         [this](const std::filesystem::path& file) {
             // The signature is made with the trusted key over the right bytes, but it is not a
             // list of digests. Stored under the catalog's name it lists nothing, so the refusal
             // is the same as for an unlisted file.
             const std::string key = (pki() / "trusted").string();
             run("openssl cms -sign -binary -md sha256 -in " + quoted(file.string()) + " -signer " +
                 quoted(key + ".pem") + " -inkey " + quoted(key + ".key") + " -outform DER -out " +
                 quoted(kmf::SignedModuleVerifier::catalogOf(file).string()));
         },
         false, "no catalog beside it lists its content"},
        {"a stranger's catalog beside the trusted one",
         [this](const std::filesystem::path& file) { catalog({file}, "unknown", file.parent_path() / "a-first.cat"); },
         true, ""},
        {"listed by a trusted signer whose usages leave out code signing",
         [this](const std::filesystem::path& file) { catalog({file}, "web"); }, false,
         "is signed by a signer not allowed to sign code (status 55)"},
        {"listed by a trusted signer that names no usages",
         [this](const std::filesystem::path& file) { catalog({file}, "plain"); }, true, ""},
        {"listed by an RSA signer's catalog",
         [this](const std::filesystem::path& file) { catalog({file}, "trusted-rsa"); }, true, ""},
        {"listed by a disallowed signer",
         [this](const std::filesystem::path&) {
             // Puts the signer's own certificate into the disallowed folder while its root stays
             // trusted. The chain would still end well, so the listing there has to outweigh it;
             // the status is 6, as for an unknown root.
             std::filesystem::create_directories(pki() / "roots" / "disallowed");
             run("openssl x509 -in " + quoted((pki() / "trusted.pem").string()) + " -outform DER -out " +
                 quoted((pki() / "roots" / "disallowed" / "signer.der").string()));
         },
         false, "passes a revoked or disallowed certificate (status 6)"},
        {"a root restricted to other usages by its side file",
         [this](const std::filesystem::path&) {
             // Builds a DER sequence holding the single usage serverAuth and stores it as
             // root.der.eku beside root.der. The signer's certificate does allow code signing, so
             // the refusal with status 55 shows that the side file narrows what is accepted below
             // that root.
             std::ofstream(pki() / "eku.cnf") << "asn1=SEQUENCE:usages\n[usages]\nu1=OID:serverAuth\n";
             run("openssl asn1parse -genconf " + quoted((pki() / "eku.cnf").string()) + " -noout -out " +
                 quoted((pki() / "roots" / "root.der.eku").string()));
         },
         false, "is signed by a signer not allowed to sign code (status 55)"},
        {"an empty roots folder",
         [this](const std::filesystem::path&) { std::filesystem::remove(pki() / "roots" / "root.der"); }, false,
         "no trusted roots"},
    };
    for (const Case& c : cases)
    {
        reporter.clear();
        std::filesystem::remove_all(modulesDir());
        // Some cases delete the root, add a disallowed certificate or write a side file, so the
        // folder is rebuilt from the PEM copy outside it. Otherwise one case would decide the
        // outcome of the next.
        std::filesystem::remove_all(pki() / "roots");
        std::filesystem::create_directories(pki() / "roots");
        run("openssl x509 -in " + quoted((pki() / "trusted-root.pem").string()) + " -outform DER -out " +
            quoted((pki() / "roots" / "root.der").string()));
        const auto core = packModule("modcore", 3, "1.0.0");
        catalog({core}, "trusted");
        // Comes after packing and cataloguing because it changes their results. Anything that
        // repacked or catalogued the core after this point would undo the case.
        c.prepare(core);

        // Created once the roots folder has its final content for the case, so it does not matter
        // at which moment the verifier reads it.
        const auto check = verifier();
        auto framework = frameworkWith(check);
        EXPECT_EQ(framework->loadModules(), c.loads) << c.why;
        // Asks the same verifier directly as well, so a wrong result can be placed: if this check
        // agrees and the load does not, the fault lies in the loading and not in the verdict.
        EXPECT_EQ(check->verifyFile(core, 0x1E7), c.loads) << c.why;
        if (!c.logged.empty())
        {
            // A refusal leaves two messages: the verifier's, with the file and the reason, and the
            // loader's, saying that the file was not loaded for lack of trust.
            EXPECT_TRUE(reporter.contains("module file " + core.string() + " refused: ")) << c.why;
            EXPECT_TRUE(reporter.contains(c.logged)) << c.why;
            EXPECT_TRUE(reporter.contains("not loaded: it is not trusted")) << c.why;
        }
        else
        {
            EXPECT_TRUE(reporter.contains("module file " + core.string() + " trusted through the catalog beside it"))
                << c.why;
        }
        // Unloads before the next round deletes the modules directory, and then releases the
        // handler's share of the framework so that no earlier one lingers.
        framework->unloadModules();
        kmf::swapMessageHandler(nullptr);
    }
}

// What a changed file is refused with names the digest a catalog would have to list: that of all its bytes.
TEST_F(SignedModulesTest, TheRefusalOfAnUnlistedFileNamesTheDigestOfAllItsBytes)
{
    const auto core = packModule("modcore", 3, "1.0.0");
    catalog({core}, "trusted");
    vqtest::flipByte(core, 40);
    EXPECT_FALSE(verifier()->verifyFile(core, 0));
    // The digest is computed after the flip, so the message must name what the file contains now
    // and not the value the existing catalog lists.
    EXPECT_TRUE(reporter.contains("no catalog beside it lists its content (SHA-256 " + digestOf(core) +
                                  "): it is not the file that was signed"));
}

TEST_F(SignedModulesTest, BytesWithoutAFileAreNeverTrusted)
{
    const auto core = packModule("modcore", 3, "1.0.0");
    catalog({core}, "trusted");
    const auto bytes = kmf::readWholeFile(core, 1 << 20);
    ASSERT_TRUE(bytes);
    // The very same bytes are listed in a catalog on disk, but a catalog is looked for beside a
    // file. Bytes handed over without a path have no such place, so the answer is no even here.
    EXPECT_FALSE(verifier()->verifyContent(bytes->data(), bytes->size()));
}

TEST_F(SignedModulesTest, ACoreChangedOrReplacedAfterItsCheckIsNotLoaded)
{
    const auto core = packModule("modcore", 3, "1.0.0");
    // A second core, listed in the same catalog, so that only the swap is what the loader refuses.
    const auto other = packModule("spare", 4, "2.0.0");
    catalog({core, other}, "trusted");
    // Kept in memory because both cases destroy the file on disk, and the catalog made above
    // matches exactly these bytes.
    const auto original = kmf::readWholeFile(core, 1 << 20);
    ASSERT_TRUE(original);

    // The two ways of tampering need different defences. A rename puts another file under the path
    // while an open descriptor still refers to the old one; a write in place keeps the same file
    // and changes its content.
    struct Case
    {
        const char* why;
        std::function<void(const std::filesystem::path&)> after;
        const char* logged;
    };
    const Case cases[] = {
        {"renamed over by another file",
         [&](const std::filesystem::path& file) {
             // The copy is made under a temporary name first, so the rename swaps the path to a
             // complete file in one step. That file is listed in the catalog too, so checking the
             // digest again would not reveal the swap.
             std::filesystem::copy_file(other, file.string() + ".new");
             std::filesystem::rename(file.string() + ".new", file);
         },
         "it was replaced after it was checked"},
        {"written in place", [](const std::filesystem::path& file) { vqtest::flipByte(file, 40); },
         "it changed while it was checked"},
    };
    for (const Case& c : cases)
    {
        reporter.clear();
        // Writes the original back under the core's path. After the rename case that path holds
        // the other core, whose size may differ, so truncating matters: leftover bytes at the end
        // would change the digest.
        std::ofstream(core, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(original->data()), static_cast<std::streamsize>(original->size()));
        // Confirms that the restored core is accepted when nobody interferes, so the refusal below
        // can only come from the action that follows the check.
        ASSERT_TRUE(verifier()->verifyFile(core, 0)) << c.why;

        // The wrapper gets a fresh verifier and the case's action, which fires while the core is
        // being loaded, between verdict and use.
        auto framework = frameworkWith(std::make_shared<AfterCheck>(verifier(), c.after));
        EXPECT_FALSE(framework->loadModules()) << c.why;
        EXPECT_TRUE(reporter.contains("module file " + core.string() + " not loaded: " + c.logged)) << c.why;
        framework->unloadModules();
        kmf::swapMessageHandler(nullptr);
    }
}

TEST_F(SignedModulesTest, ADataModuleTheCoreOpensIsCheckedByTheCatalogBesideIt)
{
    const auto core = packModule("modcore", 3, "1.0.0");
    catalog({core}, "trusted");
    const auto data = packModule("modedr", 5, "2.5", {{4, "<exclusions/>"}});
    // The signer is null for the case without a catalog, which is why the loop tests the pointer
    // before it signs anything.
    struct Case
    {
        const char* why;
        const char* signer;
        bool loads;
    };
    const Case cases[] = {{"listed by the trusted signer", "trusted", true},
                          {"listed by another root's signer", "unknown", false},
                          {"no catalog", nullptr, false}};
    for (const Case& c : cases)
    {
        reporter.clear();
        // The catalog of the previous case would still vouch for the data file, so it is removed
        // first. The core's catalog stays, since the core has to load in all three cases.
        std::filesystem::remove(kmf::SignedModuleVerifier::catalogOf(data));
        if (c.signer != nullptr)
            catalog({data}, c.signer);
        auto framework = frameworkWith(verifier());
        // The data module is opened lazily, so even a refused one does not make this call fail;
        // the difference shows when the document is asked for.
        ASSERT_TRUE(framework->loadModules()) << c.why;
        {
            korvan_modules_framework::EdrServerModuleExports exports(*framework);
            pugi::xml_document document;
            EXPECT_EQ(exports.loadDocument(document, 4), c.loads) << c.why;
            // The core hands the file over by its open descriptor; the catalog is still found beside the file.
            EXPECT_EQ(reporter.contains(data.string() + " refused"), !c.loads) << c.why;
        }
        framework->unloadModules();
        kmf::swapMessageHandler(nullptr);
    }
}

// A file of a kind that carries its own signature is judged by it: a PE image by its certificate table, a compound
// file by its signature stream, each over the digest its own kind defines; without one, a catalog lists it by that
// digest too, so a catalog that lists the digest of all its bytes does not vouch for it.
TEST_F(SignedModulesTest, FilesThatCarryTheirOwnSignatureAreJudgedByIt)
{
    // The files are made outside the modules directory, because the loop wipes that directory for
    // each case and copies in the one file it needs.
    const std::filesystem::path made = m_temp.path() / "made";
    std::filesystem::create_directories(made);
    const std::string tools = std::string("/usr/bin/python3 ") + VQ_SOURCE_DIR + "/tests/corelib/pki/tools/";
    run(tools + "make_pe.py " + quoted((made / "plain.dll").string()) + " --body 3000 >/dev/null");
    // Gives the installer database a long run of one letter, which the tampering step can find
    // again without knowing the layout of the container.
    std::ofstream(made / "big.bin", std::ios::binary) << std::string(70000, 'z');
    run("msibuild " + quoted((made / "plain.msi").string()) + " -a Binary.big " + quoted((made / "big.bin").string()) +
        " >/dev/null");
    // Embeds a signature made with the signer's RSA key. The output is named after signer and
    // input, as in trusted-plain.dll, so the four signed files do not overwrite each other.
    const auto signWithOwnSignature = [&](const std::string& input, const std::string& signer) {
        const std::filesystem::path output = made / (signer + "-" + input);
        const std::string key = (pki() / (signer + "-rsa")).string();
        run("osslsigncode sign -certs " + quoted(key + ".pem") + " -key " + quoted(key + ".key") + " -h sha256 -in " +
            quoted((made / input).string()) + " -out " + quoted(output.string()) + " >/dev/null 2>&1");
        return output;
    };
    const auto signedPe = signWithOwnSignature("plain.dll", "trusted");
    const auto strangerPe = signWithOwnSignature("plain.dll", "unknown");
    const auto signedMsi = signWithOwnSignature("plain.msi", "trusted");
    const auto strangerMsi = signWithOwnSignature("plain.msi", "unknown");
    const auto tamperedMsi = made / "tampered.msi";
    {
        std::ifstream in(signedMsi, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // Looks for 64 equal letters so that the hit lies in the stored payload. Changing one of
        // them in place keeps the file's size and leaves its signature intact, so the mismatch
        // with the signed content is what gets reported: status 2, not a complaint about the
        // chain.
        const std::size_t at = bytes.find(std::string(64, 'z'));
        ASSERT_NE(at, std::string::npos);
        bytes[at] = 'y';
        std::ofstream(tamperedMsi, std::ios::binary) << bytes;
    }

    struct Case
    {
        const char* why;
        std::filesystem::path source;
        // "image": the packer's catalog (image digest); "flat": a catalog of the digest of all the file's bytes.
        const char* catalog;
        bool trusted;
        const char* logged;
    };
    // The two unsigned rows use the same plain.dll and a trusted signer, and differ only in the
    // digest listed. The image digest leaves out parts of a PE file, such as its checksum field,
    // so it is not the digest of all the bytes, and only the former is accepted.
    const Case cases[] = {
        {"a PE image signed by the trusted signer", signedPe, nullptr, true, "trusted by its own signature"},
        {"a PE image signed by another root's signer", strangerPe, nullptr, false,
         "its own signature is signed by a signer whose chain does not end at a trusted root"},
        {"an unsigned PE image listed by its image digest", made / "plain.dll", "image", true,
         "trusted through the catalog beside it"},
        {"an unsigned PE image listed by the digest of all its bytes", made / "plain.dll", "flat", false,
         "no catalog beside it lists its content"},
        {"a compound file signed by the trusted signer", signedMsi, nullptr, true, "trusted by its own signature"},
        {"a compound file signed by another root's signer", strangerMsi, nullptr, false,
         "its own signature is signed by a signer whose chain does not end at a trusted root"},
        {"a compound file changed after it was signed", tamperedMsi, nullptr, false,
         "its own signature does not match what its signer signed (status 2)"},
    };
    // Any module path would do, as the verifier is called directly and no framework is loaded in
    // this test.
    const auto module = modulesDir() / "modedr" / "5" / "modedr.dll";
    for (const Case& c : cases)
    {
        reporter.clear();
        // Removing the directory also removes the catalog of the previous case, and leaves the
        // target path free, since copy_file fails on a file that already exists.
        std::filesystem::remove_all(modulesDir());
        std::filesystem::create_directories(module.parent_path());
        std::filesystem::copy_file(c.source, module);
        // The null test has to come first, because a std::string cannot be built from a null
        // pointer. The conversion is needed because == on two char pointers would compare
        // addresses.
        if (c.catalog != nullptr && std::string(c.catalog) == "image")
            catalog({module}, "trusted");
        // The project's packer lists a PE file by its image digest, so this case uses a different
        // tool that takes the digest as given, here the one sha256sum computes over the whole
        // file.
        if (c.catalog != nullptr && std::string(c.catalog) == "flat")
            run(tools + "make_catalog.py " + quoted(kmf::SignedModuleVerifier::catalogOf(module).string()) + " " +
                quoted((pki() / "trusted-rsa.der").string()) + " " + quoted((pki() / "trusted-rsa.key").string()) +
                " --member " + digestOf(module));
        EXPECT_EQ(verifier()->verifyFile(module, 0x1E7), c.trusted) << c.why;
        EXPECT_TRUE(reporter.contains(c.logged)) << c.why;
    }
}
