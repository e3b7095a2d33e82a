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
# Below the trusted root also a signer whose usages leave out code signing and one that names no usages.
printf 'basicConstraints=CA:false\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=serverAuth\n' > web.ext
printf 'basicConstraints=CA:false\nkeyUsage=critical,digitalSignature\n' > plain.ext
for name in web plain; do
  openssl req -new -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout $name.key -out $name.csr \
    -subj "/CN=$name module signer" 2>/dev/null
  openssl x509 -req -in $name.csr -CA trusted-root.pem -CAkey trusted-root.key -CAcreateserial -days 2 -sha256 \
    -extfile $name.ext -out $name.pem 2>/dev/null
done
mkdir -p roots
openssl x509 -in trusted-root.pem -outform DER -out roots/root.der
)SCRIPT";

void flipByte(const std::filesystem::path& file, std::streamoff offset)
{
    std::fstream stream(file, std::ios::in | std::ios::out | std::ios::binary);
    stream.seekg(offset);
    const char original = static_cast<char>(stream.get());
    stream.seekp(offset);
    stream.put(static_cast<char>(original ^ 0x01));
}

// Runs the real check, then does something to the file before the loader goes on: what a rival process could do
// between the check and the load.
class AfterCheck : public kmf::IModuleFileVerifier
{
public:
    AfterCheck(kmf::IModuleFileVerifierPtr inner, std::function<void(const std::filesystem::path&)> then)
        : m_inner(std::move(inner)), m_then(std::move(then))
    {
    }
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
    void SetUp() override
    {
        std::filesystem::create_directories(pki());
        std::ofstream(pki() / "make.sh", std::ios::binary) << kMakeSigners;
        run("cd " + quoted(pki().string()) + " && sh make.sh");
    }

    std::filesystem::path pki() const { return m_temp.path() / "pki"; }

    void sign(const std::filesystem::path& file, const std::string& signer, const std::string& extra = "")
    {
        const std::string key = (pki() / signer).string();
        run("openssl cms -sign -binary -md sha256 " + extra + " -in " + quoted(file.string()) + " -signer " +
            quoted(key + ".pem") + " -inkey " + quoted(key + ".key") + " -outform DER -out " +
            quoted(file.string() + kmf::SignedModuleVerifier::kSignatureSuffix));
    }

    std::shared_ptr<kmf::SignedModuleVerifier> verifier()
    {
        return std::make_shared<kmf::SignedModuleVerifier>(
            pki() / "roots", reporter, std::make_shared<kmf::DigestManifestVerifier>(manifestPath()));
    }

    std::shared_ptr<korvan_modules_framework::KorvanModulesFramework> frameworkWith(kmf::IModuleFileVerifierPtr check)
    {
        auto framework = std::make_shared<korvan_modules_framework::KorvanModulesFramework>(
            reporter, modulesDir(), std::nullopt, std::vector<std::uint32_t>{59}, std::move(check));
        kmf::swapMessageHandler(framework);
        return framework;
    }
};

TEST_F(SignedModulesTest, OnlyACoreSignedByATrustedSignerOverItsExactBytesLoads)
{
    struct Case
    {
        const char* why;
        std::function<void(const std::filesystem::path&)> prepare;
        bool loads;
        const char* logged;
    };
    const Case cases[] = {
        {"signed and listed", [](const std::filesystem::path&) {}, true, nullptr},
        {"a byte flipped after signing", [](const std::filesystem::path& file) { flipByte(file, 40); }, false,
         "its signature does not verify"},
        {"no signature beside it",
         [](const std::filesystem::path& file) { std::filesystem::remove(file.string() + ".p7s"); }, false,
         "it has no readable signature modcore.dll.p7s"},
        {"signed by a signer of another root", [this](const std::filesystem::path& file) { sign(file, "unknown"); },
         false, "its signature does not verify against the trusted roots"},
        {"a signature over other bytes it carries itself",
         [this](const std::filesystem::path& file) {
             const auto other = m_temp.path() / "other.bin";
             std::ofstream(other, std::ios::binary) << "other bytes";
             sign(other, "trusted", "-nodetach");
             std::filesystem::copy_file(other.string() + ".p7s", file.string() + ".p7s",
                                        std::filesystem::copy_options::overwrite_existing);
         },
         false, "carries content of its own"},
        {"a signature that is no PKCS #7 message",
         [](const std::filesystem::path& file) {
             std::ofstream(file.string() + ".p7s", std::ios::binary) << "not a signature";
         },
         false, "is not a PKCS #7 signed-data message"},
        {"signed but left out of the manifest",
         [this](const std::filesystem::path&) { std::ofstream(manifestPath()) << "# nothing trusted\n"; }, false,
         "its digest is not in the trusted manifest"},
        {"signed by a trusted signer whose usages leave out code signing",
         [this](const std::filesystem::path& file) { sign(file, "web"); }, false,
         "its signer is not allowed to sign code"},
        {"signed by a trusted signer that names no usages",
         [this](const std::filesystem::path& file) { sign(file, "plain"); }, true, nullptr},
        {"signed by a disallowed signer",
         [this](const std::filesystem::path&) {
             std::filesystem::create_directories(pki() / "roots" / "disallowed");
             run("openssl x509 -in " + quoted((pki() / "trusted.pem").string()) + " -outform DER -out " +
                 quoted((pki() / "roots" / "disallowed" / "signer.der").string()));
         },
         false, "its signer is disallowed or revoked"},
        {"a root restricted to other usages by its side file",
         [this](const std::filesystem::path&) {
             std::ofstream(pki() / "eku.cnf") << "asn1=SEQUENCE:usages\n[usages]\nu1=OID:serverAuth\n";
             run("openssl asn1parse -genconf " + quoted((pki() / "eku.cnf").string()) + " -noout -out " +
                 quoted((pki() / "roots" / "root.der.eku").string()));
         },
         false, "its signer is not allowed to sign code"},
        {"an empty roots folder",
         [this](const std::filesystem::path&) { std::filesystem::remove(pki() / "roots" / "root.der"); }, false,
         "no trusted roots"},
    };
    for (const Case& c : cases)
    {
        reporter.clear();
        std::filesystem::remove_all(modulesDir());
        std::filesystem::remove_all(pki() / "roots");
        std::filesystem::create_directories(pki() / "roots");
        run("openssl x509 -in " + quoted((pki() / "trusted-root.pem").string()) + " -outform DER -out " +
            quoted((pki() / "roots" / "root.der").string()));
        const auto core = packModule("modcore", 3, "1.0.0");
        sign(core, "trusted");
        trust({core});
        c.prepare(core);

        const auto check = verifier();
        auto framework = frameworkWith(check);
        EXPECT_EQ(framework->loadModules(), c.loads) << c.why;
        EXPECT_EQ(check->verifyFile(core, 0x1E7), c.loads) << c.why;
        if (c.logged != nullptr)
        {
            EXPECT_TRUE(reporter.contains("module file " + core.string() + " refused: ")) << c.why;
            EXPECT_TRUE(reporter.contains(c.logged)) << c.why;
            EXPECT_TRUE(reporter.contains("not loaded: it is not trusted")) << c.why;
        }
        framework->unloadModules();
        kmf::swapMessageHandler(nullptr);
    }
}

TEST_F(SignedModulesTest, BytesWithoutAFileAreNeverTrusted)
{
    const auto core = packModule("modcore", 3, "1.0.0");
    sign(core, "trusted");
    trust({core});
    const auto bytes = kmf::readWholeFile(core, 1 << 20);
    ASSERT_TRUE(bytes);
    EXPECT_FALSE(verifier()->verifyContent(bytes->data(), bytes->size()));
}

TEST_F(SignedModulesTest, ACoreChangedOrReplacedAfterItsCheckIsNotLoaded)
{
    const auto core = packModule("modcore", 3, "1.0.0");
    sign(core, "trusted");
    // A second core, itself signed and listed, so that only the swap is what the loader refuses.
    const auto other = packModule("spare", 4, "2.0.0");
    sign(other, "trusted");
    trust({core, other});
    const auto original = kmf::readWholeFile(core, 1 << 20);
    ASSERT_TRUE(original);

    struct Case
    {
        const char* why;
        std::function<void(const std::filesystem::path&)> after;
        const char* logged;
    };
    const Case cases[] = {
        {"renamed over by another file",
         [&](const std::filesystem::path& file) {
             std::filesystem::copy_file(other, file.string() + ".new");
             std::filesystem::rename(file.string() + ".new", file);
         },
         "it was replaced after it was checked"},
        {"written in place", [](const std::filesystem::path& file) { flipByte(file, 40); },
         "it changed while it was checked"},
    };
    for (const Case& c : cases)
    {
        reporter.clear();
        std::ofstream(core, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(original->data()), static_cast<std::streamsize>(original->size()));
        ASSERT_TRUE(verifier()->verifyFile(core, 0)) << c.why;

        auto framework = frameworkWith(std::make_shared<AfterCheck>(verifier(), c.after));
        EXPECT_FALSE(framework->loadModules()) << c.why;
        EXPECT_TRUE(reporter.contains("module file " + core.string() + " not loaded: " + c.logged)) << c.why;
        framework->unloadModules();
        kmf::swapMessageHandler(nullptr);
    }
}

TEST_F(SignedModulesTest, ADataModuleTheCoreOpensIsCheckedByTheSignatureBesideIt)
{
    const auto core = packModule("modcore", 3, "1.0.0");
    sign(core, "trusted");
    const auto data = packModule("modedr", 5, "2.5", {{4, "<exclusions/>"}});
    trust({core, data});
    struct Case
    {
        const char* why;
        const char* signer;
        bool loads;
    };
    const Case cases[] = {{"signed by the trusted signer", "trusted", true},
                          {"signed by another root's signer", "unknown", false},
                          {"not signed", nullptr, false}};
    for (const Case& c : cases)
    {
        reporter.clear();
        std::filesystem::remove(data.string() + kmf::SignedModuleVerifier::kSignatureSuffix);
        if (c.signer != nullptr)
            sign(data, c.signer);
        auto framework = frameworkWith(verifier());
        ASSERT_TRUE(framework->loadModules()) << c.why;
        {
            korvan_modules_framework::EdrServerModuleExports exports(*framework);
            pugi::xml_document document;
            EXPECT_EQ(exports.loadDocument(document, 4), c.loads) << c.why;
            // The core hands the file over by its open descriptor; the signature is still found beside the file.
            EXPECT_EQ(reporter.contains("modedr.dll refused"), !c.loads) << c.why;
        }
        framework->unloadModules();
        kmf::swapMessageHandler(nullptr);
    }
}
