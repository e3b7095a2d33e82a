/*
 * Exercises ML-DSA keys and signatures in certificates, signed data and chains, with inputs made
 * outside the library. The suite writes two scripts and a Python DER writer into a temporary
 * folder and runs them once; node with @noble/post-quantum makes the keys and signatures, and
 * der.py wraps them in DER. The tests then read the resulting files by name. They cover issuer
 * signatures across parameter sets, the choice of set from a key's identifier, signed data with
 * and without attributes, and a chain to a listed root.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "../SignatureOracle.h"
#include "OpensslPki.h"
#include "corelib/pki/chain/FileTrustVerifier.h"
#include "corelib/pki/chain/X509Chain.h"
#include "corelib/pki/pkcs7/ContentInfo.h"
#include "corelib/pki/pkcs7/SignedData.h"
#include "corelib/pki/x509/X509Certificate.h"
#include "support/TempDir.h"

using corelib::ByteArray;
using corelib::CountedPtr;
using corelib::X509Certificate;
using pki_test::OpensslPki;

namespace
{

// ML-DSA keys from fixed seeds and signatures with them, by the independent implementation:
// node ml.mjs PACKAGE pk SET SEED OUT, or node ml.mjs PACKAGE sign SET SEED FILE (writes FILE.sig).
const char* const kMlDsaTool = R"(
import { readFileSync, writeFileSync } from 'fs';
const [base, mode, set, seed, file] = process.argv.slice(2);
const m = await import(base + '/node_modules/@noble/post-quantum/ml-dsa.js');
const algorithm = [m.ml_dsa44, m.ml_dsa65, m.ml_dsa87][Number(set)];
const keys = algorithm.keygen(new Uint8Array(32).fill(Number(seed)));
if (mode === 'pk') writeFileSync(file, keys.publicKey);
else writeFileSync(file + '.sig', algorithm.sign(readFileSync(file), keys.secretKey));
)";

// Certificates whose signed part der.py writes and the ML-DSA tool signs: an ML-DSA-87 root, an ML-DSA-65
// leaf below it, a self-signed ML-DSA-44 certificate, and a leaf whose ML-DSA-44 identifier does not fit its
// ML-DSA-65 key; and the leaf key's signature over a message.
const char* const kMakeCertificates = R"(
set -e
ml() { node ml.mjs "$NOBLE" "$@"; }
# name issuer key-identifier key-file signature-identifier signing-set signing-seed serial
make() {
  /usr/bin/python3 der.py tbs $1.tbs $2 $1 $3 $4 $5 $8
  ml sign $6 $7 $1.tbs
  /usr/bin/python3 der.py cert $1.der $1.tbs $5 $1.tbs.sig
}
a=2.16.840.1.101.3.4.3
ml pk 2 1 mlroot.pk; ml pk 1 2 mlleaf.pk; ml pk 0 3 ml44.pk
make mlroot mlroot $a.19 mlroot.pk $a.19 2 1 1
make mlleaf mlroot $a.18 mlleaf.pk $a.19 2 1 2
make ml44 ml44 $a.17 ml44.pk $a.17 0 3 3
make mlwrong mlroot $a.17 mlleaf.pk $a.19 2 1 4
printf 'a module to load\n' > content.bin
ml sign 1 2 content.bin
# Signed data by the ML-DSA-65 leaf, with and without signed attributes.
export CMS_SIGNER="node ml.mjs '$NOBLE' sign 1 2" CMS_SIGNATURE_OID=$a.18
/usr/bin/python3 der.py cms ml-attached.p7 mlleaf.der - content.bin
/usr/bin/python3 der.py cms ml-attached-noattr.p7 mlleaf.der - content.bin --noattr
)";

}  // namespace

// The generated files are shared by the whole suite, since making them means starting node and
// Python many times. The tests only read them and flip bits in copies, so their order does not
// matter.
class MlDsaCertificateTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_folder = new vqtest::TempDir("vq-mldsa-certificates");
        const std::filesystem::path prefix = corelib_test::noblePrefix();
        // Leaving here keeps s_ready false, so SetUp fails each test with the installation hint
        // and no half-made files are read.
        if (!std::filesystem::exists(prefix / "node_modules/@noble/post-quantum/ml-dsa.js"))
            return;
        // Each stream is a temporary that closes at the end of its statement, so the scripts are
        // complete on disk before bash starts.
        std::ofstream(s_folder->path() / "ml.mjs") << kMlDsaTool;
        std::ofstream(s_folder->path() / "der.py") << pki_test::kDerPy;
        std::ofstream(s_folder->path() / "make.sh") << kMakeCertificates;
        const std::string line = "cd " + corelib_test::quoted(s_folder->path()) +
                                 " && NOBLE=" + corelib_test::quoted(prefix) + " bash make.sh > make.log 2>&1";
        // make.sh runs under set -e, so a tool that fails part-way gives a non-zero status and
        // s_ready stays false.
        s_ready = std::system(line.c_str()) == 0;
    }

    static void TearDownTestSuite()
    {
        delete s_folder;
        s_folder = nullptr;
    }

    void SetUp() override
    {
        ASSERT_TRUE(s_ready) << "the ML-DSA certificates are signed by @noble/post-quantum under "
                             << corelib_test::noblePrefix() << ", run by node; scripts/setup installs it";
    }

    static ByteArray bytes(const std::string& name)
    {
        return corelib_test::byteArrayOf(corelib_test::readOctets(s_folder->path() / name));
    }

    static CountedPtr<X509Certificate> load(const std::string& name)
    {
        return corelib::CreateX509Certificate(bytes(name + ".der"));
    }

    static inline vqtest::TempDir* s_folder = nullptr;
    static inline bool s_ready = false;
};

TEST_F(MlDsaCertificateTest, CertificatesVerifyWithTheIssuersSetWhateverTheirOwnKeysSet)
{
    struct Case
    {
        const char* child;
        const char* issuer;
        bool signedBy;
    };
    // A signature is checked with the issuer's set: mlleaf holds an ML-DSA-65 key but was signed
    // by the ML-DSA-87 root. mlwrong verifies too, because its own unfit key plays no part in
    // checking the signature on it. The last three rows name an issuer that did not sign the
    // child, with the same or another set.
    const Case cases[] = {
        {"mlroot", "mlroot", true},  {"mlleaf", "mlroot", true}, {"ml44", "ml44", true},    {"mlwrong", "mlroot", true},
        {"mlleaf", "mlleaf", false}, {"mlleaf", "ml44", false},  {"ml44", "mlroot", false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.child) + " by " + c.issuer);
        CountedPtr<X509Certificate> child = load(c.child);
        ASSERT_TRUE(child);
        EXPECT_EQ(child->GetKeyKind(), X509Certificate::MLDSA);
        EXPECT_EQ(child->IsSignedBy(load(c.issuer).get()), c.signedBy);
    }
    const ByteArray encoded = bytes("mlleaf.der");
    CountedPtr<X509Certificate> root = load("mlroot");
    // One flip in the signed part and one in the signature. Bit 800 is the lowest bit of byte 100,
    // which der.py's layout makes the last letter of the subject: mlleaf becomes mlleag and the
    // certificate still decodes. Length * 8 - 20 is bit 4 of the third byte from the end, inside
    // the signature that closes the certificate.
    for (const std::int64_t bit : {std::int64_t{8 * 100}, 8 * encoded.GetLength() - 20})
    {
        CountedPtr<X509Certificate> flipped = corelib::CreateX509Certificate(OpensslPki::withBitFlipped(encoded, bit));
        ASSERT_TRUE(flipped);
        EXPECT_FALSE(flipped->IsSignedBy(root.get())) << bit;
    }
}

TEST_F(MlDsaCertificateTest, TheKeysOwnIdentifierNamesItsSetAndALengthThatDoesNotFitGivesNoKey)
{
    struct Case
    {
        const char* name;
        bool hasKey;
        std::uint32_t set;
        std::int64_t keyLength;
    };
    // The third column is the set named by the key's own identifier, the fourth the raw key
    // length. mlwrong names ML-DSA-44, whose keys have 1312 bytes, over a key of 1952: the raw
    // bytes can still be read, but no key object may come out. Its set of 0 is never compared.
    const Case cases[] = {
        {"mlroot", true, corelib::MLDSAAlgorithm::kMlDsa87, 2592},
        // Its certificate is signed with ML-DSA-87, its key is ML-DSA-65.
        {"mlleaf", true, corelib::MLDSAAlgorithm::kMlDsa65, 1952},
        {"ml44", true, corelib::MLDSAAlgorithm::kMlDsa44, 1312},
        {"mlwrong", false, 0, 1952},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CountedPtr<X509Certificate> certificate = load(c.name);
        ASSERT_TRUE(certificate);
        EXPECT_EQ(certificate->GetPublicKey().GetLength(), c.keyLength);
        CountedPtr<corelib::MLDSAAlgorithm> key = certificate->GetMLDSAPublicKey();
        EXPECT_EQ(static_cast<bool>(key), c.hasKey);
        // The deformatter has to be missing exactly when the key is, so a caller must test it
        // before use.
        EXPECT_EQ(static_cast<bool>(certificate->GetSignatureDeformatter()), c.hasKey);
        if (key)
            EXPECT_EQ(key->GetParameterSet(), c.set);
        EXPECT_FALSE(certificate->GetEd25519PublicKey());
    }
    const ByteArray content = bytes("content.bin");
    const ByteArray signature = bytes("content.bin.sig");
    CountedPtr<corelib::AsymmetricSignatureDeformatter> leaf = load("mlleaf")->GetSignatureDeformatter();
    ASSERT_TRUE(leaf);
    EXPECT_EQ(leaf->GetKind(), corelib::AlgorithmKind::MLDSA);
    EXPECT_TRUE(leaf->VerifyHash(content, signature));
    // Bit 9 is bit 1 of byte 1, the space after the first letter; bit 300 in the next check is bit
    // 4 of byte 37 of the signature. One changed bit on either side must be enough to fail.
    EXPECT_FALSE(leaf->VerifyHash(OpensslPki::withBitFlipped(content, 9), signature));
    EXPECT_FALSE(leaf->VerifyHash(content, OpensslPki::withBitFlipped(signature, 300)));
    EXPECT_FALSE(load("mlroot")->GetSignatureDeformatter()->VerifyHash(content, signature));
}

TEST_F(MlDsaCertificateTest, SignedDataOfAnMlDsaSignerVerifiesOverItsAttributesOrContent)
{
    for (const std::string name : {"ml-attached.p7", "ml-attached-noattr.p7"})
    {
        SCOPED_TRACE(name);
        const ByteArray encoded = bytes(name);
        // der.py wraps the signed data in an outer ContentInfo, so that is opened first and its
        // content parsed as SignedData. An outer layer that does not decode gives a null pointer,
        // which the assertions below catch.
        auto signedDataOf = [](const ByteArray& message) {
            CountedPtr<corelib::CPKCS7::ContentInfo> outer = corelib::CPKCS7::ContentInfo::FromBytes(message, false);
            return outer ? corelib::CPKCS7::SignedData::FromBytes(outer->GetContent(), false)
                         : CountedPtr<corelib::CPKCS7::SignedData>();
        };
        CountedPtr<corelib::CPKCS7::SignedData> signedData = signedDataOf(encoded);
        ASSERT_TRUE(signedData);
        // The argument is the content type der.py writes into the message. With attributes the
        // signature covers the encoded attribute set, which holds the content's digest; with
        // --noattr it covers the content bytes directly.
        EXPECT_EQ(signedData->VerifySignature("1.2.840.113549.1.7.1"), 0);
        ASSERT_TRUE(signedData->GetSignerCertificate());
        EXPECT_EQ(X509Certificate::Compare(signedData->GetSignerCertificate().get(), load("mlleaf").get()), 0);
        // The signer's signature is the last element of the message, so bit length * 8 - 30, which
        // is bit 2 of the fourth byte from the end, falls inside it. The structure still decodes
        // and only the verification fails.
        CountedPtr<corelib::CPKCS7::SignedData> flipped =
            signedDataOf(OpensslPki::withBitFlipped(encoded, 8 * encoded.GetLength() - 30));
        ASSERT_TRUE(flipped);
        EXPECT_EQ(flipped->VerifySignature("1.2.840.113549.1.7.1"), 29);
    }
}

TEST_F(MlDsaCertificateTest, ALeafChainsToAListedRootOfAnotherSet)
{
    corelib::FileTrustVerifier* context = corelib::FileTrustVerifier::create(nullptr, nullptr, 1, nullptr);
    ASSERT_NE(context, nullptr);
    const corelib_test::Octets root = corelib_test::readOctets(s_folder->path() / "mlroot.der");
    // The blob points into root, which therefore has to stay alive while the list is set.
    const corelib::CertificateBlob blob{root.data(), root.size()};
    ASSERT_TRUE(context->setCertificates(&blob, 1, false));
    corelib::ChainPolicy policy;
    policy.kind = corelib::ChainPolicy::kAnyUsage;
    CountedPtr<X509Certificate> leaf = load("mlleaf");
    for (const char* name : {"mlleaf", "ml44"})
    {
        corelib::X509Chain chain(context);
        // der.py gives its certificates one fixed validity, so a moment just after the leaf's
        // start suits ml44 as well. ml44 is self-signed but not on the list, so time is not what
        // sets its result apart from mlleaf's.
        EXPECT_EQ(chain.Build(load(name), 0, leaf->GetNotBefore() + 60, policy), std::string(name) == "mlleaf" ? 0 : 6)
            << name << " " << std::hex << chain.GetStatus();
    }
    corelib::FileTrustVerifier::destroy(context);
}
