// Authenticode verification of PE images and installer packages signed at test time by osslsigncode, with the
// certificates of the openssl test PKI; osslsigncode's own verify is the oracle for the outcome.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <string>
#include <vector>

#include "SignedFileTools.h"
#include "corelib/pki/authenticode/AuthenticodeDeformatter.h"
#include "corelib/pki/authenticode/AuthenticodeSignatureReader.h"
#include "corelib/pki/authenticode/CatalogContentReader.h"
#include "corelib/pki/authenticode/DirectoryCatalogStore.h"
#include "corelib/pki/authenticode/FileVerification.h"
#include "corelib/pki/chain/CertStoreInterface.h"
#include "corelib/pki/signedobj/FileAuthStream.h"
#include "corelib/pki/signedobj/SignedFileCheck.h"
#include "support/TempDir.h"
#include "x509/OpensslPki.h"

namespace
{

using corelib::AuthenticodeDeformatter;
using corelib::ByteArray;
using corelib::CountedPtr;
using corelib::FileTrustVerifier;
using pki_test::OpensslPki;

// A trust store with no roots that disallows certificates by serial number.
class DisallowingStore : public corelib::CertStoreInterface
{
public:
    bool Open() noexcept override { return m_open = true; }
    bool Close() noexcept override { return !(m_open = false); }
    bool IsOpen() noexcept override { return m_open; }
    const corelib::StoreCertificate* EnumCertificates(const corelib::StoreCertificate*) noexcept override
    {
        return nullptr;
    }
    const corelib::StoreCrl* EnumCRLs(const corelib::StoreCrl*) noexcept override { return nullptr; }
    std::int32_t SetCallback(std::uint32_t, corelib::StoreCallback, void*) noexcept override { return 0; }
    bool GetCallback(std::uint32_t, corelib::StoreCallback*, void**) noexcept override { return false; }
    CountedPtr<corelib::ExtendedKeyUsageExtension>
    GetExtendedKeyUsage(const corelib::StoreCertificate*) noexcept override
    {
        return {};
    }
    std::int32_t CheckDisallowed(corelib::X509Certificate* certificate) noexcept override
    {
        return disallowed.Equals(certificate->GetSerialNumber()) ? 2 : kNotListed;
    }

    ByteArray disallowed;

private:
    bool m_open = false;
};

class AuthenticodeTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        if (!OpensslPki::get().ready())
            return;
        s_folder = new vqtest::TempDir("vq-authenticode");
        const OpensslPki& pki = OpensslPki::get();
        // The signer's certificate with its issuing CA, as osslsigncode takes them; a self-made signer no
        // root vouches for; the time-stamping authority's certificate.
        ASSERT_EQ(corelib_test::runStatus("cat " + pki.path("code.pem").string() + " " +
                                          pki.path("inter.pem").string() + " > " + path("chain.pem")),
                  0);
        ASSERT_EQ(corelib_test::runStatus("openssl req -x509 -newkey rsa:2048 -nodes -keyout " + path("stranger.key") +
                                          " -out " + path("stranger.pem") +
                                          " -subj /CN=stranger -addext extendedKeyUsage=codeSigning -days 2 "
                                          "2>/dev/null"),
                  0);
        ASSERT_EQ(corelib_test::runStatus("cat " + pki.path("tsa.pem").string() + " > " + path("tsa-chain.pem")), 0);
        ASSERT_EQ(corelib_test::runStatus("/usr/bin/python3 " + corelib_test::toolPath("make_pe.py") + " " +
                                          path("plain.exe") + " --body 3000 >/dev/null"),
                  0);
        corelib_test::writeText(path("big.bin"), std::string(70000, 'z'));
        ASSERT_EQ(corelib_test::runStatus("msibuild " + path("plain.msi") + " -a Binary.big " + path("big.bin") +
                                          " >/dev/null"),
                  0);
    }
    static void TearDownTestSuite()
    {
        delete s_folder;
        s_folder = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(OpensslPki::get().ready()) << "openssl could not make the test PKI"; }

    static std::string path(const std::string& name) { return s_folder->path().string() + "/" + name; }
    static std::string pkiPath(const std::string& name) { return OpensslPki::get().path(name).string(); }

    // osslsigncode sign with the trusted signer (or the stranger); extra: more options (-nest, time stamps).
    static std::string sign(const std::string& input, const std::string& output, const std::string& hash,
                            bool trusted = true, const std::string& extra = "")
    {
        const std::string certs = trusted ? path("chain.pem") : path("stranger.pem");
        const std::string key = trusted ? pkiPath("code.key") : path("stranger.key");
        EXPECT_EQ(corelib_test::runStatus("osslsigncode sign -certs " + certs + " -key " + key + " -h " + hash + " " +
                                          extra + " -in " + input + " -out " + path(output) + " >/dev/null 2>&1"),
                  0)
            << output;
        return path(output);
    }

    static bool osslsigncodeTrusts(const std::string& file)
    {
        return corelib_test::runStatus("osslsigncode verify -CAfile " + pkiPath("root.pem") + " -TSA-CAfile " +
                                       pkiPath("root.pem") + " -in " + file + " >/dev/null 2>&1") == 0;
    }

    static std::string tampered(const std::string& file, std::size_t at)
    {
        std::vector<std::uint8_t> bytes = corelib_test::readBytes(file);
        bytes[at] ^= 1;
        const std::string out = file + ".tampered";
        corelib_test::writeText(out, std::string(bytes.begin(), bytes.end()));
        return out;
    }

    // A context of mode 1 whose anchors (and, when asked, pinned roots) are the test root.
    static FileTrustVerifier* context(corelib::CertStoreInterface* store = nullptr, bool pinned = false)
    {
        FileTrustVerifier* made = FileTrustVerifier::create(store, nullptr, 1, nullptr);
        EXPECT_NE(made, nullptr);
        const std::vector<unsigned char> root = OpensslPki::get().read("root.der");
        const corelib::CertificateBlob blob{root.data(), root.size()};
        EXPECT_TRUE(made->setCertificates(&blob, 1, false));
        if (pinned)
        {
            EXPECT_TRUE(made->setCertificates(&blob, 1, true));
        }
        return made;
    }

    // A signed catalog of the test signer (or the stranger) listing the given digests.
    static std::string makeCatalog(const std::string& file, bool trusted, const std::vector<std::string>& digests)
    {
        const std::string signer = trusted ? pkiPath("code.der") : path("stranger.der");
        const std::string key = trusted ? pkiPath("code.key") : path("stranger.key");
        if (!trusted)
        {
            EXPECT_EQ(
                corelib_test::runStatus("openssl x509 -in " + path("stranger.pem") + " -outform DER -out " + signer),
                0);
        }
        std::string command = "/usr/bin/python3 " + corelib_test::toolPath("make_catalog.py") + " " + file + " " +
                              signer + " " + key + (trusted ? " " + pkiPath("inter.der") : "");
        for (const std::string& digest : digests)
            command += " --member " + digest;
        EXPECT_EQ(corelib_test::runStatus(command), 0);
        return file;
    }

    static std::string imageDigest(const std::string& hash)
    {
        std::string text = corelib_test::runCommand("/usr/bin/python3 " + corelib_test::toolPath("make_pe.py") + " " +
                                                    path("digest-scratch.exe") + " --body 3000 --digest " + hash);
        while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
            text.pop_back();
        return text;
    }

    static std::int64_t now() { return OpensslPki::get().certificate("code")->GetNotBefore() + 3600; }

    struct Outcome
    {
        std::int32_t status = -1;
        std::int64_t signatures = 0;
        bool strictAfter = false;
        std::int64_t timeStampTime = -1;
    };

    static Outcome judge(const std::string& file, std::uint32_t flags, bool relaxed = false,
                         corelib::CertStoreInterface* store = nullptr, bool pinned = false)
    {
        FileTrustVerifier* trust = context(store, pinned);
        Outcome outcome;
        {
            std::unique_ptr<corelib::FileAuthStream> stream(corelib::FileAuthStream::open(file.c_str()));
            EXPECT_NE(stream, nullptr) << file;
            AuthenticodeDeformatter verifier(trust, now());
            verifier.SetFlags(flags);
            verifier.SetStrictSelection(!relaxed);
            verifier.Open(stream.get(), -1);
            outcome.status = verifier.GetStatus();
            outcome.signatures = verifier.GetSignatureCount();
            outcome.strictAfter = verifier.IsStrictSelection();
            outcome.timeStampTime = verifier.GetResult().timeStampTime;
        }
        FileTrustVerifier::destroy(trust);
        return outcome;
    }

    static vqtest::TempDir* s_folder;
};

vqtest::TempDir* AuthenticodeTest::s_folder = nullptr;

constexpr std::uint32_t kFlags = 0x001;

TEST_F(AuthenticodeTest, SignedFilesOfEveryDigestVerifyAndTamperedOnesDoNot)
{
    struct Case
    {
        const char* input;
        const char* hash;
        std::size_t tamperAt;  // inside the covered content: the PE body, the package's 'z' stream
    };
    const Case cases[] = {
        {"plain.exe", "sha1", 0x200 + 17},   {"plain.exe", "sha256", 0x200 + 17}, {"plain.exe", "sha384", 0x200 + 17},
        {"plain.exe", "sha512", 0x200 + 17}, {"plain.msi", "sha256", 4096 + 600}, {"plain.msi", "sha1", 4096 + 600},
    };
    for (const Case& c : cases)
    {
        const std::string file = sign(path(c.input), std::string(c.input) + "." + c.hash, c.hash);
        SCOPED_TRACE(file);
        EXPECT_TRUE(osslsigncodeTrusts(file));
        const Outcome sound = judge(file, kFlags);
        EXPECT_EQ(sound.status, 0);
        EXPECT_EQ(sound.signatures, 1);

        const std::string broken = tampered(file, c.tamperAt);
        EXPECT_FALSE(osslsigncodeTrusts(broken));
        EXPECT_EQ(judge(broken, kFlags).status, 2);
    }
}

// The signed-file check with the signed-data reader behind its seams: the first signature only.
TEST_F(AuthenticodeTest, SignedFileCheckReadsSignaturesThroughTheSignedDataReader)
{
    const std::string exe = sign(path("plain.exe"), "seam.exe", "sha384");
    const std::string msi = sign(path("plain.msi"), "seam.msi", "sha256");
    struct Case
    {
        std::string file;
        std::int32_t status;
    };
    const Case cases[] = {
        {exe, 0},
        {msi, 0},
        {tampered(exe, 0x200 + 17), 2},
        {tampered(msi, 4096 + 600), 2},
        {sign(path("plain.exe"), "seam-stranger.exe", "sha256", false), 6},
        {path("plain.exe"), 1},
    };
    corelib::CatalogContentReader catalogReader;
    FileTrustVerifier* trust = context();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.file);
        std::unique_ptr<corelib::FileAuthStream> stream(corelib::FileAuthStream::open(c.file.c_str()));
        corelib::AuthenticodeSignatureReader reader(trust, kFlags, now());
        EXPECT_EQ(corelib::checkSignedFile(stream.get(), reader, &catalogReader), c.status);
    }
    FileTrustVerifier::destroy(trust);
}

TEST_F(AuthenticodeTest, UnsignedAndUntrustedFilesAreRefused)
{
    EXPECT_EQ(judge(path("plain.exe"), kFlags).status, 1);
    // Catalogs would be asked next, but this context has no catalog store.
    EXPECT_EQ(judge(path("plain.exe"), kFlags | AuthenticodeDeformatter::kUseCatalogs).status, 1);

    const std::string stranger = sign(path("plain.exe"), "stranger.exe", "sha256", false);
    EXPECT_FALSE(osslsigncodeTrusts(stranger));
    // No path from the stranger to an anchor.
    EXPECT_EQ(judge(stranger, kFlags).status, 6);
}

TEST_F(AuthenticodeTest, NestedSignaturesAreJudgedInStrictAndRelaxedSelection)
{
    // Both trusted, with different digests: one pass over the file gives both.
    const std::string first = sign(path("plain.exe"), "nest-base.exe", "sha1");
    const std::string both = sign(first, "nest-both.exe", "sha256", true, "-nest");
    EXPECT_TRUE(osslsigncodeTrusts(both));
    for (bool relaxed : {false, true})
    {
        SCOPED_TRACE(relaxed);
        const Outcome outcome = judge(both, kFlags, relaxed);
        EXPECT_EQ(outcome.status, 0);
        EXPECT_EQ(outcome.signatures, 2);
        EXPECT_EQ(outcome.strictAfter, !relaxed);
    }

    // The first signature's signer is nobody the root vouches for; the nested one is trusted. Strict selection
    // takes the nested one; relaxed selection turns strict at the failure and ends with the same answer.
    const std::string strangerFirst = sign(path("plain.exe"), "nest-stranger.exe", "sha256", false);
    const std::string rescued = sign(strangerFirst, "nest-rescued.exe", "sha384", true, "-nest");
    for (bool relaxed : {false, true})
    {
        SCOPED_TRACE(relaxed);
        const Outcome outcome = judge(rescued, kFlags, relaxed);
        EXPECT_EQ(outcome.status, 0);
        EXPECT_EQ(outcome.signatures, 2);
        EXPECT_TRUE(outcome.strictAfter);
    }
    // Only the first signature is looked at with a nesting limit of one.
    {
        FileTrustVerifier* trust = context();
        std::unique_ptr<corelib::FileAuthStream> stream(corelib::FileAuthStream::open(rescued.c_str()));
        AuthenticodeDeformatter verifier(trust, now());
        verifier.SetFlags(kFlags);
        verifier.Open(stream.get(), 1);
        EXPECT_EQ(verifier.GetSignatureCount(), 1);
        EXPECT_NE(verifier.GetStatus(), 0);
        FileTrustVerifier::destroy(trust);
    }

    // A tampered file fails on the first signature's digest, whatever the nested one says.
    EXPECT_EQ(judge(tampered(both, 0x200 + 40), kFlags).status, 2);
}

// The signature osslsigncode made, placed again into a certificate table of our own making over the same image:
// what follows the PKCS #7 bytes inside the entry and inside the table decides.
TEST_F(AuthenticodeTest, BytesAroundTheSignatureInTheCertificateTableAreJudged)
{
    const std::string file = sign(path("plain.exe"), "table-source.exe", "sha256");
    const std::string der = path("table-source.der");
    ASSERT_EQ(
        corelib_test::runStatus("osslsigncode extract-signature -in " + file + " -out " + der + " >/dev/null 2>&1"), 0);
    const std::vector<std::uint8_t> signature = corelib_test::readBytes(der);
    ASSERT_FALSE(signature.empty());
    const std::size_t aligned = (signature.size() + 7) & ~std::size_t{7};

    struct Case
    {
        const char* name;
        std::size_t entryPadding;  // bytes after the signature inside the entry
        std::size_t nonZeroAt;     // index into the signature bytes set to 1, 0 for none
        std::size_t afterEntry;    // bytes after the entry inside the table
        std::uint8_t afterEntryByte;
        std::int32_t status;
        std::int32_t statusSkippingChecks;  // with 0x1000
    };
    const std::size_t padding = aligned - signature.size() + 8;
    const Case cases[] = {
        {"zeros up to and past the alignment", padding, 0, 0, 0, 0, 0},
        {"a byte past the alignment", padding, aligned, 0, 0, 54, 0},
        {"zeros after the entry", padding, 0, 8, 0, 0, 0},
        {"a byte after the entry", padding, 0, 8, 7, 26, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<std::uint8_t> entryBytes = signature;
        entryBytes.resize(signature.size() + c.entryPadding, 0);
        if (c.nonZeroAt != 0)
            entryBytes[c.nonZeroAt] = 1;
        const std::uint32_t length = static_cast<std::uint32_t>(entryBytes.size() + 8);
        std::vector<std::uint8_t> table = {static_cast<std::uint8_t>(length),
                                           static_cast<std::uint8_t>(length >> 8),
                                           static_cast<std::uint8_t>(length >> 16),
                                           static_cast<std::uint8_t>(length >> 24),
                                           0x00,
                                           0x02,
                                           0x02,
                                           0x00};
        table.insert(table.end(), entryBytes.begin(), entryBytes.end());
        table.resize(table.size() + c.afterEntry, 0);
        if (c.afterEntry != 0)
            table.back() = c.afterEntryByte;
        const std::string out = path(std::string("table-") + std::to_string(&c - cases) + ".exe");
        ASSERT_EQ(corelib_test::runStatus("/usr/bin/python3 " + corelib_test::toolPath("make_pe.py") + " " + out +
                                          " --body 3000 --table " + corelib_test::hexOfBytes(table) + " >/dev/null"),
                  0);
        EXPECT_EQ(judge(out, kFlags).status, c.status);
        EXPECT_EQ(judge(out, kFlags | AuthenticodeDeformatter::kSkipExtraData).status, c.statusSkippingChecks);
    }
}

// Catalog files from our writer, signed by openssl with the test signer's key (or the stranger's).
TEST_F(AuthenticodeTest, CatalogFilesAreJudgedByTheirOwnSignature)
{
    const std::vector<std::string> members = {std::string(64, 'a'), std::string(64, 'b')};
    const std::string good = makeCatalog(path("good.cat"), true, members);
    EXPECT_EQ(judge(good, kFlags).status, 0);
    EXPECT_EQ(judge(makeCatalog(path("stranger.cat"), false, members), kFlags).status, 6);
    // A member changed after signing: the list's digest no longer matches the signed one, and a catalog whose
    // signer check fails before its chain is built is reported as a catalog without a valid chain.
    const std::vector<std::uint8_t> bytes = corelib_test::readBytes(good);
    const std::string member(32, '\xaa');
    const std::size_t at = std::string(bytes.begin(), bytes.end()).find(member);
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ(judge(tampered(good, at + 3), kFlags).status, 6);

    // The reader's own answers: signed data around other content, and no signed data at all.
    corelib::CatalogContentReader reader;
    bool hasSigners = false;
    auto hash = corelib::createHashAlgorithm(corelib::HashAlgorithm::SHA256);
    const ByteArray catalogBytes = OpensslPki::toByteArray(corelib_test::readBytes(good));
    EXPECT_EQ(reader.readCatalog(catalogBytes, &hasSigners, hash.get()), 0);
    EXPECT_TRUE(hasSigners);
    EXPECT_EQ(reader.readCatalog(OpensslPki::get().bytes("attached.p7"), &hasSigners, nullptr), 16);
    EXPECT_EQ(reader.readCatalog(OpensslPki::get().bytes("root.der"), &hasSigners, nullptr), 9);
}

// An unsigned image listed in catalogs of a folder: SHA-256 catalogs are searched first, in name order, and
// the first that verifies decides; SHA-1 ones only when no catalog lists the SHA-256 digest.
TEST_F(AuthenticodeTest, UnsignedFilesAreFoundInTheCatalogFolder)
{
    const std::string sha1 = imageDigest("sha1");
    const std::string sha256 = imageDigest("sha256");
    ASSERT_EQ(sha1.size(), 40u);
    ASSERT_EQ(sha256.size(), 64u);
    const std::string other(64, 'c');

    const std::string both = path("catalogs-both");
    const std::string weak = path("catalogs-weak");
    const std::string none = path("catalogs-none");
    for (const std::string& folder : {both, weak, none})
        ASSERT_EQ(corelib_test::runStatus("mkdir -p " + folder), 0);
    makeCatalog(both + "/a-weak.cat", true, {sha1});
    makeCatalog(both + "/b-stranger.cat", false, {sha256});
    makeCatalog(both + "/c-trusted.cat", true, {other, sha256});
    corelib_test::writeText(both + "/d-broken.cat", "not a catalog");
    makeCatalog(weak + "/only-weak.cat", true, {sha1});
    makeCatalog(none + "/unrelated.cat", true, {other});

    struct Case
    {
        const std::string* folder;
        std::int32_t status;
        std::int32_t route;
        std::vector<std::string> listed;  // what the store hands out, in order
    };
    const Case cases[] = {
        {&both, 0, 2, {"b-stranger.cat", "c-trusted.cat"}},
        {&weak, 0, 2, {"only-weak.cat"}},
        {&none, 1, 0, {}},
    };
    const std::string file = path("plain.exe");
    for (const Case& c : cases)
    {
        SCOPED_TRACE(*c.folder);
        corelib::DirectoryCatalogStore catalogs(*c.folder);
        DisallowingStore roots;
        FileTrustVerifier* trust = FileTrustVerifier::create(&roots, &catalogs, 1, nullptr);
        ASSERT_NE(trust, nullptr);
        const std::vector<unsigned char> root = OpensslPki::get().read("root.der");
        const corelib::CertificateBlob blob{root.data(), root.size()};
        ASSERT_TRUE(trust->setCertificates(&blob, 1, false));

        std::unique_ptr<corelib::FileAuthStream> stream(corelib::FileAuthStream::open(file.c_str()));
        {
            AuthenticodeDeformatter verifier(trust, now());
            verifier.SetFlags(kFlags | AuthenticodeDeformatter::kUseCatalogs);
            verifier.Open(stream.get(), -1);
            EXPECT_EQ(verifier.GetStatus(), c.status);
            EXPECT_EQ(verifier.GetRoute(), c.route);
            if (c.status == 0)
            {
                // The signer reported is the catalog's.
                corelib::FileTrustInfo* record =
                    corelib::FileTrustInfo::create(corelib::FileTrustInfo::kWantSignerName);
                ASSERT_NE(record, nullptr);
                EXPECT_EQ(verifier.FillInfo(record), 0);
                EXPECT_NE(record->resultFlags & corelib::FileTrustInfo::kThroughCatalog, 0u);
                EXPECT_NE(std::wstring(record->text).find(L"code"), std::wstring::npos);
                corelib::FileTrustInfo::free(record);
            }
        }
        {
            AuthenticodeDeformatter withoutCatalogs(trust, now());
            withoutCatalogs.SetFlags(kFlags);
            withoutCatalogs.Open(stream.get(), -1);
            EXPECT_EQ(withoutCatalogs.GetStatus(), 1);
        }

        void* lookup = nullptr;
        ASSERT_EQ(catalogs.prepareLookup(stream.get(), &lookup), 0);
        std::vector<std::string> listed;
        for (;;)
        {
            wchar_t found[512];
            bool hit = false;
            ASSERT_EQ(catalogs.findNextCatalog(stream.get(), &hit, found, 512, lookup), 0);
            if (!hit)
                break;
            const std::wstring name(found);
            listed.push_back(std::string(name.begin() + static_cast<std::ptrdiff_t>(name.rfind(L'/') + 1), name.end()));
        }
        EXPECT_EQ(listed, c.listed);
        bool hit = true;
        wchar_t package[64];
        EXPECT_EQ(catalogs.findPackageCatalog(stream.get(), &hit, package, 64, lookup), 52);
        EXPECT_FALSE(hit);
        EXPECT_EQ(catalogs.releaseLookup(lookup), 0);
        FileTrustVerifier::destroy(trust);
    }

    // A short buffer receives a cut, terminated path.
    corelib::DirectoryCatalogStore catalogs(weak);
    std::unique_ptr<corelib::FileAuthStream> stream(corelib::FileAuthStream::open(file.c_str()));
    void* lookup = nullptr;
    ASSERT_EQ(catalogs.prepareLookup(stream.get(), &lookup), 0);
    wchar_t shortPath[6];
    bool hit = false;
    EXPECT_EQ(catalogs.findNextCatalog(stream.get(), &hit, shortPath, 6, lookup), 0);
    EXPECT_TRUE(hit);
    EXPECT_EQ(std::wstring(shortPath), std::wstring(weak.begin(), weak.begin() + 5));
    EXPECT_EQ(catalogs.findNextCatalog(stream.get(), &hit, nullptr, 6, lookup), 21);
    EXPECT_EQ(catalogs.releaseLookup(lookup), 0);
    EXPECT_EQ(catalogs.releaseLookup(nullptr), 21);
    EXPECT_EQ(catalogs.prepareLookup(nullptr, &lookup), 18);
}

// A file of no signed kind (no PE image, compound file or catalog) cannot carry a signature: it is trusted only
// through a catalog that lists the digest of all its bytes, as sha256sum and sha1sum give them.
TEST_F(AuthenticodeTest, FilesOfNoSignedKindAreListedByTheDigestOfAllTheirBytes)
{
    const std::string folder = path("catalogs-flat");
    ASSERT_EQ(corelib_test::runStatus("mkdir -p " + folder), 0);
    const std::string file = folder + "/module.so";
    // An ELF shared object's first bytes, then filler.
    std::string content = std::string(1, '\x7f') + "ELF";
    for (std::size_t i = 0; i < 70000; ++i)
        content += static_cast<char>((i * 7 + 3) & 0xFF);
    corelib_test::writeText(file, content);
    const auto digestOf = [&](const std::string& tool) {
        const std::string text = corelib_test::runCommand(tool + " " + file);
        return text.substr(0, text.find(' '));
    };
    const std::string sha256 = digestOf("sha256sum");
    const std::string sha1 = digestOf("sha1sum");

    DisallowingStore roots;
    const std::vector<unsigned char> root = OpensslPki::get().read("root.der");
    const corelib::CertificateBlob blob{root.data(), root.size()};
    const auto verify = [&](const std::string& path, std::uint32_t flags, corelib::FileTrustInfo* info) {
        corelib::DirectoryCatalogStore catalogs(folder);
        FileTrustVerifier* trust = FileTrustVerifier::create(&roots, &catalogs, 1, nullptr);
        EXPECT_NE(trust, nullptr);
        EXPECT_TRUE(trust->setCertificates(&blob, 1, false));
        const std::wstring wide(path.begin(), path.end());
        const std::int32_t status = corelib::verifyFileEx(trust, wide.c_str(), nullptr, flags, nullptr, info, now());
        FileTrustVerifier::destroy(trust);
        return status;
    };
    const std::uint32_t withCatalogs = kFlags | AuthenticodeDeformatter::kUseCatalogs;
    struct Case
    {
        const char* why;
        std::vector<std::string> listed;
        bool trusted;
        std::uint32_t flags;
        std::int32_t status;
    };
    const Case cases[] = {
        {"listed by its SHA-256", {sha256}, true, withCatalogs, 0},
        {"listed by its SHA-1 only", {sha1}, true, withCatalogs, 0},
        {"listed, but catalogs are not asked", {sha256}, true, kFlags, 47},
        {"not listed", {std::string(64, 'e')}, true, withCatalogs, 47},
        {"listed by a catalog of a signer no root vouches for", {sha256}, false, withCatalogs, 6},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.why);
        makeCatalog(folder + "/module.cat", c.trusted, c.listed);
        corelib::FileTrustInfo* info = corelib::FileTrustInfo::create(corelib::FileTrustInfo::kWantSignerName);
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(verify(file, c.flags, info), c.status);
        // The record tells a file judged through a catalog, trusted or not, from one no catalog lists.
        EXPECT_EQ((info->resultFlags & corelib::FileTrustInfo::kThroughCatalog) != 0, c.status == 0 || c.status == 6);
        corelib::FileTrustInfo::free(info);
    }

    // One byte changed after the catalog was made: it lists the file no more.
    makeCatalog(folder + "/module.cat", true, {sha256});
    corelib_test::writeText(file, content + "!");
    EXPECT_EQ(verify(file, withCatalogs, nullptr), 47);
}

// With the catalog cache, a catalog verified once answers for later files from its record: a catalog
// replaced behind the cache's back is not looked at again, while without the cache it is.
TEST_F(AuthenticodeTest, VerifiedCatalogsAreRememberedByTheContext)
{
    const std::string folder = path("catalogs-cached");
    ASSERT_EQ(corelib_test::runStatus("mkdir -p " + folder), 0);
    const std::string catalog = makeCatalog(folder + "/listed.cat", true, {imageDigest("sha256")});
    corelib::DirectoryCatalogStore catalogs(folder);
    DisallowingStore roots;
    FileTrustVerifier* trust = FileTrustVerifier::create(&roots, &catalogs, 1, nullptr);
    ASSERT_NE(trust, nullptr);
    const std::vector<unsigned char> root = OpensslPki::get().read("root.der");
    const corelib::CertificateBlob blob{root.data(), root.size()};
    ASSERT_TRUE(trust->setCertificates(&blob, 1, false));
    const std::string file = path("plain.exe");
    const auto run = [&](std::uint32_t flags, std::int32_t* route, corelib::FileTrustInfo* record) {
        std::unique_ptr<corelib::FileAuthStream> stream(corelib::FileAuthStream::open(file.c_str()));
        AuthenticodeDeformatter verifier(trust, now());
        verifier.SetFlags(flags);
        verifier.Open(stream.get(), -1);
        *route = verifier.GetRoute();
        if (record != nullptr)
        {
            EXPECT_EQ(verifier.FillInfo(record), 0);
        }
        return verifier.GetStatus();
    };
    const std::uint32_t cached =
        kFlags | AuthenticodeDeformatter::kUseCatalogs | AuthenticodeDeformatter::kCacheCatalogs;
    std::int32_t route = 0;
    EXPECT_EQ(run(cached, &route, nullptr), 0);
    EXPECT_EQ(route, 2);
    EXPECT_EQ(trust->getCatalogResults().size(), 1);

    makeCatalog(catalog, false, {imageDigest("sha256")});
    corelib::FileTrustInfo* record = corelib::FileTrustInfo::create(corelib::FileTrustInfo::kWantSignerName |
                                                                    corelib::FileTrustInfo::kWantThumbprint);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(run(cached, &route, record), 0);
    EXPECT_EQ(route, 3);
    EXPECT_NE(std::wstring(record->text).find(L"code"), std::wstring::npos);
    EXPECT_EQ(record->thumbprintLength, 20u);
    EXPECT_NE(record->resultFlags & corelib::FileTrustInfo::kThroughCatalog, 0u);
    corelib::FileTrustInfo::free(record);

    EXPECT_EQ(run(kFlags | AuthenticodeDeformatter::kUseCatalogs, &route, nullptr), 6);
    EXPECT_EQ(route, 2);
    FileTrustVerifier::destroy(trust);
}

// A cached catalog record that keeps the certificate path answers both the path and, as its last name, the
// signer's name.
TEST_F(AuthenticodeTest, CachedCatalogRecordsKeepTheCertificatePath)
{
    const std::string folder = path("catalogs-path");
    ASSERT_EQ(corelib_test::runStatus("mkdir -p " + folder), 0);
    makeCatalog(folder + "/listed.cat", true, {imageDigest("sha256")});
    corelib::DirectoryCatalogStore catalogs(folder);
    DisallowingStore roots;
    FileTrustVerifier* trust = FileTrustVerifier::create(&roots, &catalogs, 1, nullptr);
    ASSERT_NE(trust, nullptr);
    const std::vector<unsigned char> root = OpensslPki::get().read("root.der");
    const corelib::CertificateBlob blob{root.data(), root.size()};
    ASSERT_TRUE(trust->setCertificates(&blob, 1, false));
    const auto subject = [](const char* name) {
        return std::wstring(OpensslPki::get().certificate(name)->GetSubjectText());
    };
    const std::wstring fullPath = subject("root") + L"\\" + subject("inter") + L"\\" + subject("code");
    const std::uint32_t flags = kFlags | AuthenticodeDeformatter::kUseCatalogs |
                                AuthenticodeDeformatter::kCacheCatalogs | AuthenticodeDeformatter::kCachePath;
    struct Case
    {
        std::uint32_t wanted;
        std::wstring text;
        std::int32_t route;
    };
    // The first run verifies the catalog and fills the cache; the later ones answer from it.
    const Case cases[] = {{corelib::FileTrustInfo::kWantCertificatePath, fullPath, 2},
                          {corelib::FileTrustInfo::kWantCertificatePath, fullPath, 3},
                          {corelib::FileTrustInfo::kWantSignerName, subject("code"), 3}};
    for (const Case& c : cases)
    {
        std::unique_ptr<corelib::FileAuthStream> stream(corelib::FileAuthStream::open(path("plain.exe").c_str()));
        AuthenticodeDeformatter verifier(trust, now());
        verifier.SetFlags(flags);
        verifier.Open(stream.get(), -1);
        EXPECT_EQ(verifier.GetStatus(), 0);
        EXPECT_EQ(verifier.GetRoute(), c.route);
        corelib::FileTrustInfo* record = corelib::FileTrustInfo::create(c.wanted);
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(verifier.FillInfo(record), 0);
        ASSERT_NE(record->text, nullptr);
        EXPECT_EQ(std::wstring(record->text), c.text);
        corelib::FileTrustInfo::free(record);
    }
    FileTrustVerifier::destroy(trust);
}

TEST_F(AuthenticodeTest, DisallowedSignerIsRefused)
{
    const std::string file = sign(path("plain.exe"), "disallowed.exe", "sha256");
    DisallowingStore store;
    store.disallowed = OpensslPki::get().certificate("code")->GetSerialNumber();
    EXPECT_EQ(judge(file, kFlags | corelib::X509Chain::kCheckRevocation, false, &store).status, 44);
    DisallowingStore other;
    other.disallowed = OpensslPki::get().certificate("tsa")->GetSerialNumber();
    EXPECT_EQ(judge(file, kFlags | corelib::X509Chain::kCheckRevocation, false, &other).status, 0);
}

TEST_F(AuthenticodeTest, TimeStampTokensDateTheSignature)
{
    // osslsigncode's built-in authority answers offline with the given time; the signer is judged then.
    const std::int64_t stamped = now() + 600;
    const std::string file = sign(path("plain.exe"), "stamped.exe", "sha256", true,
                                  "-TSA-certs " + path("tsa-chain.pem") + " -TSA-key " + pkiPath("tsa.key") +
                                      " -TSA-time " + std::to_string(stamped));
    const Outcome outcome = judge(file, kFlags);
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.timeStampTime, stamped);
    // Without time-stamp checks the token is not looked at.
    EXPECT_EQ(judge(file, 0).timeStampTime, -1);

    // An authority nobody vouches for: the time stamp fails, which counts against the signer unless the
    // lenient judgement of 0x800 is asked for; then the signer is judged now.
    ASSERT_EQ(corelib_test::runStatus("openssl req -x509 -newkey rsa:2048 -nodes -keyout " + path("rogue-tsa.key") +
                                      " -out " + path("rogue-tsa.pem") +
                                      " -subj /CN=rogue-tsa -addext extendedKeyUsage=critical,timeStamping -days 2 "
                                      "2>/dev/null"),
              0);
    const std::string rogue = sign(path("plain.exe"), "rogue-stamped.exe", "sha256", true,
                                   "-TSA-certs " + path("rogue-tsa.pem") + " -TSA-key " + path("rogue-tsa.key") +
                                       " -TSA-time " + std::to_string(stamped));
    const Outcome refused = judge(rogue, kFlags);
    EXPECT_EQ(refused.status, 59);
    EXPECT_EQ(refused.timeStampTime, -1);
    EXPECT_EQ(judge(rogue, kFlags | AuthenticodeDeformatter::kPublisherCheck, false, nullptr, true).status, 0);
    EXPECT_EQ(judge(rogue, 0).status, 0);
}

// Old-style time stamps: a countersigner's SignerInfo over the signature's value, added to a signature
// osslsigncode made; osslsigncode's verify says whether it takes the time stamp.
TEST_F(AuthenticodeTest, CountersignaturesDateTheSignature)
{
    const std::string signedFile = sign(path("plain.exe"), "countersigned-base.exe", "sha256");
    ASSERT_EQ(corelib_test::runStatus("osslsigncode extract-signature -in " + signedFile + " -out " +
                                      path("countersigned-base.der") + " >/dev/null 2>&1"),
              0);
    ASSERT_EQ(corelib_test::runStatus("osslsigncode remove-signature -in " + signedFile + " -out " +
                                      path("countersigned-unsigned.exe") + " >/dev/null 2>&1"),
              0);
    ASSERT_EQ(corelib_test::runStatus("openssl x509 -in " + path("stranger.pem") + " -outform DER -out " +
                                      path("stranger-counter.der")),
              0);
    const std::int64_t stamped = now() + 600;
    const auto countersigned = [&](const std::string& mode, bool trustedSigner) {
        const std::string der = path("countersigned-" + mode + (trustedSigner ? "" : "-stranger") + ".der");
        const std::string out = der.substr(0, der.size() - 4) + ".exe";
        const std::string cert = trustedSigner ? pkiPath("tsa.der") : path("stranger-counter.der");
        const std::string key = trustedSigner ? pkiPath("tsa.key") : path("stranger.key");
        EXPECT_EQ(corelib_test::runStatus("/usr/bin/python3 " + corelib_test::toolPath("add_countersignature.py") +
                                          " " + path("countersigned-base.der") + " " + der + " " + cert + " " + key +
                                          " " + std::to_string(stamped) + " --mode " + mode),
                  0);
        // attach-signature verifies what it wrote and says so in its status: the file is what counts here.
        corelib_test::runStatus("osslsigncode attach-signature -sigin " + der + " -CAfile " + pkiPath("root.pem") +
                                " -TSA-CAfile " + pkiPath("root.pem") + " -in " + path("countersigned-unsigned.exe") +
                                " -out " + out + " >/dev/null 2>&1");
        EXPECT_FALSE(corelib_test::readBytes(out).empty()) << out;
        return out;
    };
    const auto osslsigncodeTakesTheTimeStamp = [&](const std::string& file) {
        return corelib_test::runCommand("osslsigncode verify -CAfile " + pkiPath("root.pem") + " -TSA-CAfile " +
                                        pkiPath("root.pem") + " -in " + file + " 2>/dev/null")
                   .find("Timestamp Server Signature verification: ok") != std::string::npos;
    };

    struct Case
    {
        const char* mode;
        bool trustedSigner;
        std::int32_t status;
        std::int64_t time;
        bool osslsigncodeTakesIt;
    };
    const Case cases[] = {
        {"good", true, 0, stamped, true},
        // What the countersigner signed is not this signature, or it does not say what it signed.
        {"digest", true, 56, -1, false},
        {"no-digest", true, 56, -1, false},
        // No certificate's key verifies the countersignature: the time stamp fails, and with it the signer.
        {"value", true, 59, -1, false},
        // A version this kind of countersigner never has, which osslsigncode does not look at.
        {"version", true, 25, -1, true},
        // A countersigner no root vouches for.
        {"good", false, 59, -1, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.mode) + (c.trustedSigner ? "" : " by a stranger"));
        const std::string file = countersigned(c.mode, c.trustedSigner);
        const Outcome outcome = judge(file, kFlags);
        EXPECT_EQ(outcome.status, c.status);
        EXPECT_EQ(outcome.timeStampTime, c.time);
        EXPECT_EQ(osslsigncodeTakesTheTimeStamp(file), c.osslsigncodeTakesIt);
        // Without time-stamp checks the countersignature is not looked at.
        EXPECT_EQ(judge(file, 0).status, 0);
    }
    // The lenient judgement of 0x800 forgives a countersigner whose chain fails and judges the signer now.
    EXPECT_EQ(
        judge(countersigned("good", false), kFlags | AuthenticodeDeformatter::kPublisherCheck, false, nullptr, true)
            .status,
        0);
}

TEST_F(AuthenticodeTest, FileVerificationOpensTheFileChecksTheContextAndThePublisher)
{
    const std::string file = sign(path("plain.exe"), "entry.exe", "sha256");
    const std::wstring wide(file.begin(), file.end());
    const std::string missing = path("missing.exe");
    const std::wstring wideMissing(missing.begin(), missing.end());

    EXPECT_EQ(corelib::verifyFile(nullptr, wideMissing.c_str(), 0x1E7, now()), 10);
    EXPECT_EQ(corelib::verifyFile(nullptr, wide.c_str(), 0x1E7, now()), 21);

    // The publisher check: the test signer is not the maker, so only a pinned root lets it through.
    FileTrustVerifier* plain = context();
    EXPECT_EQ(corelib::verifyFile(plain, wide.c_str(), 0x1E7, now()), 13);
    FileTrustVerifier::destroy(plain);
    FileTrustVerifier* pinned = context(nullptr, true);
    EXPECT_EQ(corelib::verifyFile(pinned, wide.c_str(), 0x1E7, now()), 0);
    const std::string broken = tampered(file, 0x200 + 17);
    const std::wstring wideBroken(broken.begin(), broken.end());
    EXPECT_EQ(corelib::verifyFile(pinned, wideBroken.c_str(), 0x1E7, now()), 2);

    // The extended entry needs a trust store unless told otherwise, and takes the flags as they are.
    corelib::FileTrustInfo info{};
    EXPECT_EQ(corelib::verifyFileEx(pinned, wide.c_str(), nullptr, 0x1E3, nullptr, &info, now()), 14);
    EXPECT_EQ(info.status, 14);
    EXPECT_EQ(corelib::verifyFileInfo(pinned, wide.c_str(), 0x1E7, &info, now()), 0);
    EXPECT_EQ(info.status, 0);

    // The signer's items, against what openssl says of the certificate.
    corelib::FileTrustInfo* record =
        corelib::FileTrustInfo::create(corelib::FileTrustInfo::kWantSignerName | corelib::FileTrustInfo::kWantSerial |
                                       corelib::FileTrustInfo::kWantIssuer | corelib::FileTrustInfo::kWantThumbprint |
                                       corelib::FileTrustInfo::kWantSelfIssued);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(corelib::verifyFileEx(pinned, wide.c_str(), nullptr, 0x1E7, nullptr, record, now()), 0);
    EXPECT_EQ(record->infoResult, 0);
    ASSERT_NE(record->text, nullptr);
    ASSERT_NE(record->issuer, nullptr);
    EXPECT_NE(std::wstring(record->text).find(L"code"), std::wstring::npos);
    EXPECT_NE(std::wstring(record->issuer).find(L"inter"), std::wstring::npos);
    EXPECT_EQ(record->resultFlags & corelib::FileTrustInfo::kSelfIssued, 0u);
    auto field = [](const std::string& command) {
        std::string text = corelib_test::runCommand(command);
        text = text.substr(text.find('=') + 1);
        std::string hex;
        for (char ch : text)
        {
            if (std::isxdigit(static_cast<unsigned char>(ch)))
                hex += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        }
        return hex;
    };
    ASSERT_EQ(record->thumbprintLength, 20u);
    EXPECT_EQ(corelib_test::hexOf(record->thumbprint, 20),
              field("openssl x509 -in " + pkiPath("code.pem") + " -noout -fingerprint -sha1"));
    const std::string serial = field("openssl x509 -in " + pkiPath("code.pem") + " -noout -serial");
    std::vector<std::uint8_t> reversed(record->serial, record->serial + record->serialLength);
    std::reverse(reversed.begin(), reversed.end());
    EXPECT_EQ(corelib_test::hexOfBytes(reversed), serial);
    corelib::FileTrustInfo::free(record);

    // The certificate path names the root, then each certificate below it down to the signer, and takes the
    // place of the signer's name; a file that is not judged has no path to give.
    corelib::FileTrustInfo* pathRecord = corelib::FileTrustInfo::create(corelib::FileTrustInfo::kWantSignerName |
                                                                        corelib::FileTrustInfo::kWantCertificatePath);
    ASSERT_NE(pathRecord, nullptr);
    EXPECT_EQ(corelib::verifyFileEx(pinned, wide.c_str(), nullptr, 0x1E7, nullptr, pathRecord, now()), 0);
    EXPECT_EQ(pathRecord->infoResult, 0);
    ASSERT_NE(pathRecord->text, nullptr);
    const auto subject = [](const char* name) {
        return std::wstring(OpensslPki::get().certificate(name)->GetSubjectText());
    };
    EXPECT_EQ(std::wstring(pathRecord->text), subject("root") + L"\\" + subject("inter") + L"\\" + subject("code"));
    EXPECT_NE(subject("root"), subject("inter"));
    EXPECT_EQ(corelib::verifyFileEx(pinned, wideBroken.c_str(), nullptr, 0x1E7, nullptr, pathRecord, now()), 2);
    EXPECT_EQ(pathRecord->infoResult, 5);
    corelib::FileTrustInfo::free(pathRecord);
    FileTrustVerifier::destroy(pinned);
}

}  // namespace
