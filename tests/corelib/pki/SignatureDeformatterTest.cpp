/*
 * Exercises the signature deformatters, which check a signature with a public key, for RSA, ECDSA,
 * Ed25519 and Ed448. The suite setup runs the openssl command line once to fill a temporary folder
 * with a message, keys and signatures, and the tests read those files back through the fixture
 * helpers. Ed25519 signatures come from the library's own signing function instead. RSA and ECDSA
 * deformatters are given a digest, so their tests hash the message first, while the Edwards-curve
 * ones are given the message itself. ML-DSA appears only in the factory test, where no signature
 * is checked.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "HashOracle.h"
#include "SignatureOracle.h"
#include "corelib/pki/ecc/ECCDSA.h"
#include "corelib/pki/eddsa/ED448SignatureDeformatter.h"
#include "corelib/pki/eddsa/Ed25519.h"
#include "corelib/pki/eddsa/Ed25519Algorithm.h"
#include "corelib/pki/eddsa/Ed448Algorithm.h"
#include "corelib/pki/mldsa/MLDSAAlgorithm.h"
#include "corelib/pki/rsa/RSAImpl.h"
#include "corelib/pki/sig/AsymmetricSignatureDeformatter.h"
#include "support/TempDir.h"

using namespace corelib_test;
using corelib::AlgorithmKind;
using corelib::AsymmetricSignatureDeformatter;
using corelib::CountedPtr;
using corelib::HashAlgorithm;

namespace
{

// A failed import is recorded as a test failure but does not stop the caller, because the fatal
// ASSERT macros cannot be used in a function that returns a value.
CountedPtr<corelib::Ed25519Algorithm> ed25519KeyOf(const Octets& publicKey)
{
    CountedPtr<corelib::Ed25519Algorithm> key = corelib::MakeCounted<corelib::Ed25519Algorithm>();
    EXPECT_TRUE(key && key->ImportKey(byteArrayOf(publicKey)));
    return key;
}

CountedPtr<corelib::Ed448Algorithm> ed448KeyOf(const Octets& publicKey)
{
    CountedPtr<corelib::Ed448Algorithm> key = corelib::MakeCounted<corelib::Ed448Algorithm>();
    EXPECT_TRUE(key && key->ImportKey(byteArrayOf(publicKey)));
    return key;
}

// Hashes the whole message in one call and copies the result out of the library's array type,
// ready to pass to VerifyHash.
Octets deformatterDigestOf(HashAlgorithm::HashAlgorithmType type, const Octets& message)
{
    CountedPtr<HashAlgorithm> hash = corelib::createHashAlgorithm(type);
    corelib::ByteArray digest;
    EXPECT_TRUE(hash && hash->computeHash(byteArrayOf(message), digest));
    return Octets(digest.GetData(), digest.GetData() + digest.GetLength());
}

// RSA, ECDSA and Ed448 keys and signatures made by openssl over one message.
class SignatureDeformatterTest : public ::testing::Test
{
protected:
    // Runs once before the first test of the suite. Order matters: the folder must exist before
    // file() is called, the message before anything signs it, and each key before the commands
    // that read it. A failed ASSERT leaves the function at once, so later files are then not made.
    static void SetUpTestSuite()
    {
        s_folder = new vqtest::TempDir("vq-deformatter");
        const std::string message = file("message");
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file before openssl reads it.
        std::ofstream(message) << "a module signed for the host";
        const std::string rsa = file("rsa.pem");
        const std::string ec = file("ec.pem");
        const std::string ed448 = file("ed448.pem");
        ASSERT_TRUE(runQuietly("openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048 -out '" + rsa + "'"));
        ASSERT_TRUE(
            runQuietly("openssl dgst -sha256 -sign '" + rsa + "' -out '" + file("rsa-sha256") + "' '" + message + "'"));
        ASSERT_TRUE(
            runQuietly("openssl dgst -md5 -sign '" + rsa + "' -out '" + file("rsa-md5") + "' '" + message + "'"));
        // Salt length 32 and SHA-256 have to match the PSS parameters that the RSA test sets, or
        // its accepting check fails.
        ASSERT_TRUE(runQuietly("openssl dgst -sha256 -sigopt rsa_padding_mode:pss -sigopt rsa_pss_saltlen:32 -sign '" +
                               rsa + "' -out '" + file("rsa-pss") + "' '" + message + "'"));
        ASSERT_TRUE(runQuietly("openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out '" + ec + "'"));
        // DER output places the raw public key at the very end of the structure, which lets
        // ecKey() cut it off the tail without parsing.
        ASSERT_TRUE(runQuietly("openssl pkey -in '" + ec + "' -pubout -outform DER -out '" + file("ec.pub") + "'"));
        ASSERT_TRUE(
            runQuietly("openssl dgst -sha256 -sign '" + ec + "' -out '" + file("ec-sha256") + "' '" + message + "'"));
        ASSERT_TRUE(runQuietly("openssl genpkey -algorithm ed448 -out '" + ed448 + "'"));
        ASSERT_TRUE(
            runQuietly("openssl pkey -in '" + ed448 + "' -pubout -outform DER -out '" + file("ed448.pub") + "'"));
        // Ed448 signs the message itself, so the raw input option is used here rather than a
        // digest command.
        ASSERT_TRUE(runQuietly("openssl pkeyutl -sign -rawin -inkey '" + ed448 + "' -in '" + message + "' -out '" +
                               file("ed448-sig") + "'"));
        // The command prints a label, an equals sign and the modulus in hex; only the part after
        // the sign is decoded.
        const std::string modulus = runCommand("openssl rsa -in '" + rsa + "' -noout -modulus");
        const std::size_t at = modulus.find('=');
        ASSERT_NE(at, std::string::npos);
        s_modulus = octetsFromHex(modulus.substr(at + 1));
    }

    static void TearDownTestSuite()
    {
        // Resetting the pointer keeps it from dangling once the folder object is gone.
        delete s_folder;
        s_folder = nullptr;
    }

    // Needs the folder made by the suite setup, since the pointer is dereferenced without a check.
    static std::string file(const std::string& name) { return (s_folder->path() / name).string(); }
    static Octets octets(const std::string& name) { return readOctets(file(name)); }

    // Builds a public-only key from the modulus saved by the setup. The size matches the 2048 bits
    // generated there, and the bytes 01 00 01 are the exponent 65537, the openssl default.
    static CountedPtr<corelib::RSAImpl> rsaKey()
    {
        CountedPtr<corelib::RSAImpl> key = corelib::createRsaAlgorithm();
        EXPECT_TRUE(key && key->PrepareKeySize(2048));
        EXPECT_TRUE(key->ImportParameters(byteArrayOf(s_modulus), byteArrayOf({0x01, 0x00, 0x01})));
        return key;
    }

    // Takes the last 65 bytes of the DER file: an uncompressed P-256 point is one marker byte plus
    // two 32-byte coordinates, 1 + 32 + 32.
    static CountedPtr<corelib::ECCDSA> ecKey()
    {
        CountedPtr<corelib::ECCDSA> key = corelib::createEccAlgorithm(1);
        const Octets spki = octets("ec.pub");
        EXPECT_GE(spki.size(), 65u);
        EXPECT_TRUE(key && key->ImportPublicKey(byteArrayOf(Octets(spki.end() - 65, spki.end()))));
        return key;
    }

    // Static because the suite setup fills both members once and all tests share them; the tests
    // only read them.
    static inline vqtest::TempDir* s_folder = nullptr;
    static inline Octets s_modulus;
};

// Only the kind and the presence of a key are checked, so the Edwards keys can be filler bytes of
// the right length, 32 and 57.
TEST_F(SignatureDeformatterTest, FactoryPicksTheDeformatterOfTheKeysKind)
{
    const Octets edKey = Octets(32, 1);
    // No key material is imported here, yet HasKey is expected to be true below, so it must not
    // depend on an import.
    CountedPtr<corelib::MLDSAAlgorithm> mldsa = corelib::createMlDsaAlgorithm(corelib::MLDSAAlgorithm::kMlDsa65);
    const struct
    {
        CountedPtr<corelib::AsymmetricAlgorithm> key;
        AlgorithmKind kind;
    } cases[] = {
        {rsaKey(), AlgorithmKind::RSA},
        {ecKey(), AlgorithmKind::ECC},
        {ed25519KeyOf(edKey), AlgorithmKind::Ed25519},
        {ed448KeyOf(Octets(57, 2)), AlgorithmKind::Ed448},
        {mldsa, AlgorithmKind::MLDSA},
    };
    for (const auto& c : cases)
    {
        CountedPtr<AsymmetricSignatureDeformatter> deformatter = corelib::createSignatureDeformatter(c.key);
        ASSERT_TRUE(deformatter);
        EXPECT_EQ(deformatter->GetKind(), c.kind);
        EXPECT_TRUE(deformatter->HasKey());
    }
    // A null key gives a null deformatter rather than one without a key.
    EXPECT_FALSE(corelib::createSignatureDeformatter({}));
}

// A key of another kind is ignored: the deformatter keeps the key it had, or stays without one and refuses
// everything.
TEST_F(SignatureDeformatterTest, SetKeyKeepsOnlyKeysOfItsKind)
{
    // The public key is derived from the seed, and the signature is made with the same seed, so
    // the pair belongs together.
    const Octets seed = patternOctets(32, 3);
    Octets publicKey(32);
    corelib::ed25519PublicKey(seed.data(), publicKey.data());
    const Octets message = patternOctets(50, 4);
    Octets signature(64);
    corelib::ed25519Sign(message.data(), message.size(), seed.data(), signature.data());

    CountedPtr<AsymmetricSignatureDeformatter> ed25519 = corelib::createSignatureDeformatter(ed25519KeyOf(publicKey));
    ASSERT_TRUE(ed25519);
    // Two keys of other kinds and a null one are offered in turn. The signature verifies
    // afterwards only if the first key survived all three calls.
    ed25519->SetKey(ed448KeyOf(Octets(57, 0)));
    ed25519->SetKey(rsaKey());
    ed25519->SetKey({});
    EXPECT_TRUE(ed25519->VerifyHash(byteArrayOf(message), byteArrayOf(signature)));

    // A deformatter made without a key never takes a key of another kind.
    CountedPtr<corelib::ED448SignatureDeformatter> bare = corelib::MakeCounted<corelib::ED448SignatureDeformatter>();
    ASSERT_TRUE(bare);
    bare->SetKey(ed25519KeyOf(publicKey));
    EXPECT_FALSE(bare->HasKey());
    // 114 bytes is the proper Ed448 signature length, so this refusal cannot be put down to the
    // length; the missing key has to cause it.
    EXPECT_FALSE(bare->VerifyHash(byteArrayOf(message), byteArrayOf(Octets(114, 0))));
    EXPECT_FALSE(bare->VerifyHash(byteArrayOf(message), byteArrayOf(signature)));
}

TEST_F(SignatureDeformatterTest, EdwardsDeformattersRefuseWrongLengthsAndEmptyMessages)
{
    const Octets seed = patternOctets(32, 8);
    Octets publicKey(32);
    corelib::ed25519PublicKey(seed.data(), publicKey.data());
    const Octets message = octets("message");
    Octets signature(64);
    corelib::ed25519Sign(message.data(), message.size(), seed.data(), signature.data());
    Octets emptySignature(64);
    // Signing zero bytes gives a genuine signature, which the check on the empty message further
    // down depends on.
    corelib::ed25519Sign(nullptr, 0, seed.data(), emptySignature.data());

    CountedPtr<AsymmetricSignatureDeformatter> ed25519 = corelib::createSignatureDeformatter(ed25519KeyOf(publicKey));
    // The hash type must have no influence, because Ed25519 verifies over the message and not over
    // a digest chosen by the caller.
    for (const auto type : {HashAlgorithm::none, HashAlgorithm::MD5, HashAlgorithm::SHA512})
    {
        ed25519->SetHashAlgorithm(type);
        EXPECT_TRUE(ed25519->VerifyHash(byteArrayOf(message), byteArrayOf(signature)));
    }
    // One byte either side of 64. The longer case holds the complete valid signature plus a zero
    // byte, so a check for a minimum length alone would accept it.
    for (const std::size_t length : {63u, 65u})
    {
        Octets resized = signature;
        resized.resize(length, 0);
        EXPECT_FALSE(ed25519->VerifyHash(byteArrayOf(message), byteArrayOf(resized))) << length;
    }
    // Valid for the bare function, refused by the deformatter: nothing signs an empty message here.
    ASSERT_EQ(corelib::ed25519Verify(nullptr, 0, publicKey.data(), emptySignature.data()), 0);
    EXPECT_FALSE(ed25519->VerifyHash(byteArrayOf({}), byteArrayOf(emptySignature)));

    // An Ed448 public key is 57 bytes and closes the DER file, so the tail is the raw key.
    const Octets spki = octets("ed448.pub");
    ASSERT_GE(spki.size(), 57u);
    CountedPtr<AsymmetricSignatureDeformatter> ed448 =
        corelib::createSignatureDeformatter(ed448KeyOf(Octets(spki.end() - 57, spki.end())));
    const Octets ed448Signature = octets("ed448-sig");
    ed448->SetHashAlgorithm(HashAlgorithm::SHA256);
    EXPECT_TRUE(ed448->VerifyHash(byteArrayOf(message), byteArrayOf(ed448Signature)));
    // Same idea around the Ed448 length of 114: 113 loses the last byte and 115 gains a zero.
    for (const std::size_t length : {113u, 115u})
    {
        Octets resized = ed448Signature;
        resized.resize(length, 0);
        EXPECT_FALSE(ed448->VerifyHash(byteArrayOf(message), byteArrayOf(resized))) << length;
    }
    EXPECT_FALSE(ed448->VerifyHash(byteArrayOf({}), byteArrayOf(ed448Signature)));
    // Flipping one bit of the message while leaving the signature intact shows that the message
    // content takes part in the check.
    Octets altered = message;
    altered[0] ^= 1;
    EXPECT_FALSE(ed448->VerifyHash(byteArrayOf(altered), byteArrayOf(ed448Signature)));
}

TEST_F(SignatureDeformatterTest, RsaDeformatterChecksPkcs1AndPssDigests)
{
    const Octets message = octets("message");
    CountedPtr<AsymmetricSignatureDeformatter> rsa = corelib::createSignatureDeformatter(rsaKey());
    ASSERT_TRUE(rsa);
    const Octets digest = deformatterDigestOf(HashAlgorithm::SHA256, message);

    rsa->SetHashAlgorithm(HashAlgorithm::SHA256);
    // Null parameters select PKCS #1 v1.5 padding, so the PSS signature over the same digest has
    // to fail in this mode.
    rsa->SetPssParameters({});
    EXPECT_TRUE(rsa->VerifyHash(byteArrayOf(digest), byteArrayOf(octets("rsa-sha256"))));
    EXPECT_FALSE(rsa->VerifyHash(byteArrayOf(digest), byteArrayOf(octets("rsa-pss"))));

    CountedPtr<corelib::RsaPssParams> pss = corelib::MakeCounted<corelib::RsaPssParams>();
    ASSERT_TRUE(pss);
    pss->mgf1Hash = HashAlgorithm::SHA256;
    pss->saltLength = 32;
    // Setting parameters switches to PSS, and the two signatures swap roles: the PSS one passes
    // and the PKCS #1 one is refused.
    rsa->SetPssParameters(pss);
    EXPECT_TRUE(rsa->VerifyHash(byteArrayOf(digest), byteArrayOf(octets("rsa-pss"))));
    EXPECT_FALSE(rsa->VerifyHash(byteArrayOf(digest), byteArrayOf(octets("rsa-sha256"))));
    // The salt length is changed on the shared object without another SetPssParameters call. The
    // refusal therefore also needs the deformatter to look at that same object when it verifies.
    pss->saltLength = 20;
    EXPECT_FALSE(rsa->VerifyHash(byteArrayOf(digest), byteArrayOf(octets("rsa-pss"))));

    // Through a finished hash object, which also sets the hash type.
    rsa->SetPssParameters({});
    // Deliberately the wrong type: the next check passes only if VerifySignature replaces SHA1
    // with the type of the hash object.
    rsa->SetHashAlgorithm(HashAlgorithm::SHA1);
    CountedPtr<HashAlgorithm> hash = corelib::createHashAlgorithm(HashAlgorithm::SHA256);
    hash->finish(message.data(), 0, message.size());
    EXPECT_TRUE(rsa->VerifySignature(hash.get(), byteArrayOf(octets("rsa-sha256"))));
    EXPECT_FALSE(rsa->VerifySignature(nullptr, byteArrayOf(octets("rsa-sha256"))));
    Octets altered = octets("rsa-sha256");
    // Byte 100 lies inside the 256-byte signature, so the length stays right and only the value is
    // wrong.
    altered[100] ^= 0x08;
    EXPECT_FALSE(rsa->VerifySignature(hash.get(), byteArrayOf(altered)));
    // A digest whose length does not fit the hash type.
    rsa->SetHashAlgorithm(HashAlgorithm::SHA384);
    EXPECT_FALSE(rsa->VerifyHash(byteArrayOf(digest), byteArrayOf(octets("rsa-sha256"))));
}

// MD5 signatures are refused unless the caller switches weak digests on for an anchor's own signature.
TEST_F(SignatureDeformatterTest, WeakDigestsPassOnlyWithTheSwitch)
{
    // Key, digest and signature stay the same through all three checks, so only the switch can
    // change the outcome. The last check shows that turning it off again takes effect.
    const Octets message = octets("message");
    CountedPtr<AsymmetricSignatureDeformatter> rsa = corelib::createSignatureDeformatter(rsaKey());
    const Octets digest = deformatterDigestOf(HashAlgorithm::MD5, message);
    rsa->SetHashAlgorithm(HashAlgorithm::MD5);
    EXPECT_FALSE(rsa->VerifyHash(byteArrayOf(digest), byteArrayOf(octets("rsa-md5"))));
    rsa->SetWeakDigestsAllowed(true);
    EXPECT_TRUE(rsa->VerifyHash(byteArrayOf(digest), byteArrayOf(octets("rsa-md5"))));
    rsa->SetWeakDigestsAllowed(false);
    EXPECT_FALSE(rsa->VerifyHash(byteArrayOf(digest), byteArrayOf(octets("rsa-md5"))));
}

TEST_F(SignatureDeformatterTest, EccDeformatterChecksOpenSslSignatures)
{
    const Octets message = octets("message");
    CountedPtr<AsymmetricSignatureDeformatter> ecc = corelib::createSignatureDeformatter(ecKey());
    ASSERT_TRUE(ecc);
    const Octets digest = deformatterDigestOf(HashAlgorithm::SHA256, message);
    ecc->SetHashAlgorithm(HashAlgorithm::SHA256);
    // PSS parameters mean nothing for ECDSA; the call is made through the common base type and
    // must not disturb the check that follows.
    ecc->SetPssParameters({});
    // The signature file is used just as openssl wrote it, in DER form, so the deformatter has to
    // decode the two integers itself.
    EXPECT_TRUE(ecc->VerifyHash(byteArrayOf(digest), byteArrayOf(octets("ec-sha256"))));
    Octets alteredDigest = digest;
    alteredDigest[5] ^= 1;
    EXPECT_FALSE(ecc->VerifyHash(byteArrayOf(alteredDigest), byteArrayOf(octets("ec-sha256"))));
    // An empty signature must come back as a plain refusal.
    EXPECT_FALSE(ecc->VerifyHash(byteArrayOf(digest), byteArrayOf({})));
    // The digest and signature are the pair accepted above, and only the declared type differs:
    // MD5 digests have 16 bytes, this one has 32, and weak digests were not switched on.
    ecc->SetHashAlgorithm(HashAlgorithm::MD5);
    EXPECT_FALSE(ecc->VerifyHash(byteArrayOf(digest), byteArrayOf(octets("ec-sha256"))));
}

}  // namespace
