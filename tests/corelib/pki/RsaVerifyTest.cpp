/*
 * Verifies RSA signatures and the bare public operation against two independent judges: the
 * openssl command line for signatures and Python's pow() for the arithmetic. The fixture makes
 * keys of three sizes once; tests sign with them, load the modulus into an RSAImpl and compare
 * verdicts, also for blocks and signatures altered on purpose. A key is set up in a fixed order:
 * PrepareKeySize, then ImportParameters, then verification or PublicOperation. The fixture's
 * helpers exchange data with openssl through files of fixed names in one folder, so each result is
 * read back before the next command overwrites it.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "HashOracle.h"
#include "SignatureOracle.h"
#include "corelib/pki/hash/HashAlgorithm.h"
#include "corelib/pki/rsa/RSAImpl.h"
#include "support/TempDir.h"

using corelib::ByteArray;
using corelib::HashAlgorithm;
using corelib::RSAImpl;

namespace
{

// An unreadable file gives an empty vector, not an error.
std::vector<unsigned char> readAll(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

ByteArray bytesFrom(const std::vector<unsigned char>& bytes)
{
    ByteArray array;
    EXPECT_TRUE(array.Assign(static_cast<std::int64_t>(bytes.size()), bytes.data()));
    return array;
}

// Odd-length text gets a zero digit in front, since numbers printed without leading zeros may have
// one: "10001" becomes "010001" and then 01 00 01. Empty text gives no octets.
std::vector<unsigned char> fromHexText(std::string hex)
{
    if (hex.size() % 2 != 0)
        hex.insert(hex.begin(), '0');
    std::vector<unsigned char> bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(static_cast<unsigned char>(std::stoul(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

// Any nonzero exit status is false, so a refused signature and a failed command look alike to the
// caller.
bool quietly(const std::string& command)
{
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

// Keys and signatures made by openssl; the key's modulus is read back from openssl's own text.
class RsaVerifyTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_folder = new vqtest::TempDir("vq-rsa-verify");
        std::ofstream(s_folder->path() / "message") << "an update package";
        // 1033 is not a multiple of 8: its modulus fills 130 octets with a single bit used in the
        // first. That separates code that counts octets from code that counts bits.
        for (const int bits : {1024, 2048, 1033})
        {
            const std::string key = file("key" + std::to_string(bits));
            ASSERT_TRUE(quietly("openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:" + std::to_string(bits) +
                                " -out '" + key + "'"));
            // The public half goes into its own file because opensslVerifies checks with the
            // public key alone.
            ASSERT_TRUE(quietly("openssl pkey -in '" + key + "' -pubout -out '" + key + ".pub'"));
        }
    }

    static void TearDownTestSuite()
    {
        delete s_folder;
        s_folder = nullptr;
    }

    static std::string file(const std::string& name) { return (s_folder->path() / name).string(); }

    // openssl prints one line of the form Modulus=HEX; the text between the equals sign and the
    // line end is the number.
    static std::vector<unsigned char> modulusOf(int bits)
    {
        std::string text = corelib_test::runCommand("openssl rsa -in '" + file("key" + std::to_string(bits)) +
                                                    "' -modulus -noout 2>/dev/null");
        text = text.substr(text.find('=') + 1);
        text = text.substr(0, text.find('\n'));
        return fromHexText(text);
    }

    static corelib::CountedPtr<RSAImpl> keyOf(int bits, const std::vector<unsigned char>& modulus)
    {
        corelib::CountedPtr<RSAImpl> key = corelib::createRsaAlgorithm();
        // The size prepared is the modulus's octets times 8, so a 1033-bit key is prepared as 130
        // * 8 = 1040 bits. GetModulusBits must still report the true 1033. The exponent 01 00 01
        // is 65537, openssl's default when generating keys.
        EXPECT_TRUE(key->PrepareKeySize(static_cast<std::int32_t>(8 * modulus.size())));
        EXPECT_TRUE(key->ImportParameters(bytesFrom(modulus), bytesFrom({0x01, 0x00, 0x01})));
        EXPECT_EQ(key->GetModulusBits(), static_cast<std::uint32_t>(bits));
        return key;
    }

    static std::vector<unsigned char> sign(int bits, const std::string& digest, const std::string& options)
    {
        // The same file serves every signing, so the octets are returned to the caller instead of
        // a path.
        const std::string out = file("signature");
        EXPECT_TRUE(quietly("openssl dgst -" + digest + " -sign '" + file("key" + std::to_string(bits)) + "' " +
                            options + " -out '" + out + "' '" + file("message") + "'"));
        return readAll(out);
    }

    static ByteArray digestOf(HashAlgorithm& hash)
    {
        ByteArray digest;
        EXPECT_TRUE(hash.computeHash(bytesFrom(readAll(s_folder->path() / "message")), digest));
        return digest;
    }

    // The digest of a file as openssl computes it.
    static std::vector<unsigned char> opensslDigest(const std::string& digest, const std::string& input)
    {
        // The file is shared with opensslVerifies, which writes its own digest there before it is
        // read again.
        EXPECT_TRUE(
            quietly("openssl dgst -" + digest + " -binary -out '" + file("judged-digest") + "' '" + input + "'"));
        return readAll(file("judged-digest"));
    }

    // The raw private operation on an encoded block of k octets: openssl's decryption without padding, so that
    // blocks no signer would make can be signed.
    static std::vector<unsigned char> signBlock(int bits, const std::vector<unsigned char>& block)
    {
        // The block must have exactly the modulus's octets and be a smaller number than the
        // modulus, or openssl refuses it. A leading zero octet ensures the latter for these keys:
        // at 1033 bits it keeps the block below 2^1032.
        corelib_test::writeOctets(file("block"), block);
        EXPECT_TRUE(quietly("openssl pkeyutl -decrypt -inkey '" + file("key" + std::to_string(bits)) +
                            "' -pkeyopt rsa_padding_mode:none -in '" + file("block") + "' -out '" +
                            file("block-signature") + "'"));
        return readAll(file("block-signature"));
    }

    // openssl's verdict on a signature over a digest, with its RSA_verify rules (options add PSS).
    static bool opensslVerifies(int bits, const std::string& digest, const std::vector<unsigned char>& digestBytes,
                                const std::vector<unsigned char>& signature, const std::string& options = "")
    {
        // The digest is handed over ready-made, so openssl judges the padding and the signature
        // without hashing a message itself.
        corelib_test::writeOctets(file("judged-digest"), digestBytes);
        corelib_test::writeOctets(file("judged-signature"), signature);
        return quietly("openssl pkeyutl -verify -pubin -inkey '" + file("key" + std::to_string(bits)) +
                       ".pub' -pkeyopt digest:" + digest + " " + options + " -in '" + file("judged-digest") +
                       "' -sigfile '" + file("judged-signature") + "'");
    }

    static inline vqtest::TempDir* s_folder = nullptr;
};

// Works on a copy, so the original can be used again in the next check. Bits count from the lowest
// bit of the first octet: bit 77 is bit 5 of octet 9. The bit must lie within the array.
ByteArray withBitFlipped(const ByteArray& bytes, std::int64_t bit)
{
    ByteArray copy;
    EXPECT_TRUE(copy.Assign(bytes.GetLength(), bytes.GetData()));
    *copy.ElementAt(bit / 8) ^= static_cast<unsigned char>(1u << (bit % 8));
    return copy;
}

}  // namespace

TEST_F(RsaVerifyTest, Pkcs1v15SignaturesOfOpensslVerifyAndOneFlippedBitFails)
{
    for (const int bits : {1024, 2048, 1033})
    {
        for (const auto& [name, type] : std::vector<std::pair<std::string, HashAlgorithm::HashAlgorithmType>>{
                 {"sha256", HashAlgorithm::SHA256}, {"sha1", HashAlgorithm::SHA1}, {"sha512", HashAlgorithm::SHA512}})
        {
            SCOPED_TRACE(name + " " + std::to_string(bits));
            const std::vector<unsigned char> modulus = modulusOf(bits);
            corelib::CountedPtr<RSAImpl> key = keyOf(bits, modulus);
            corelib::CountedPtr<HashAlgorithm> hash = corelib::createHashAlgorithm(type);
            const ByteArray digest = digestOf(*hash);
            const ByteArray signature = bytesFrom(sign(bits, name, ""));
            EXPECT_TRUE(corelib::rsaPkcs1v15Verify(key.get(), hash.get(), digest, signature));
            // VerifyHash takes the hash type instead of a hash object; both entry points must
            // agree.
            EXPECT_TRUE(key->VerifyHash(digest, type, signature));
            EXPECT_FALSE(corelib::rsaPkcs1v15Verify(key.get(), hash.get(), withBitFlipped(digest, 5), signature));
            EXPECT_FALSE(corelib::rsaPkcs1v15Verify(key.get(), hash.get(), digest, withBitFlipped(signature, 77)));
            std::vector<unsigned char> flippedModulus = modulus;
            // The middle octet is changed so that the first and last stay as they were: the
            // modulus keeps its length and stays odd, and the refusal can only come from the
            // different value.
            flippedModulus[modulus.size() / 2] ^= 0x10;
            corelib::CountedPtr<RSAImpl> otherKey = corelib::createRsaAlgorithm();
            ASSERT_TRUE(otherKey->PrepareKeySize(static_cast<std::int32_t>(8 * modulus.size())));
            ASSERT_TRUE(otherKey->ImportParameters(bytesFrom(flippedModulus), bytesFrom({0x01, 0x00, 0x01})));
            EXPECT_FALSE(corelib::rsaPkcs1v15Verify(otherKey.get(), hash.get(), digest, signature));
        }
    }
}

TEST_F(RsaVerifyTest, PssSignaturesOfOpensslVerify)
{
    // At 1033 bits the PSS message has 1032 bits, exactly 129 octets, one fewer than the
    // signature's 130. At 2048 bits it has 2047 bits and both are 256 octets long.
    for (const int bits : {2048, 1033})
    {
        for (const std::int64_t salt : {32, 0})
        {
            SCOPED_TRACE(std::to_string(bits) + " salt " + std::to_string(salt));
            const std::vector<unsigned char> modulus = modulusOf(bits);
            corelib::CountedPtr<RSAImpl> key = keyOf(bits, modulus);
            corelib::CountedPtr<HashAlgorithm> hash = corelib::createHashAlgorithm(HashAlgorithm::SHA256);
            const ByteArray digest = digestOf(*hash);
            const ByteArray signature =
                bytesFrom(sign(bits, "sha256",
                               "-sigopt rsa_padding_mode:pss -sigopt rsa_mgf1_md:sha256 -sigopt rsa_pss_saltlen:" +
                                   std::to_string(salt)));
            EXPECT_TRUE(corelib::rsaPssVerify(key.get(), hash.get(), digest, signature, salt));
            EXPECT_FALSE(corelib::rsaPssVerify(key.get(), hash.get(), digest, signature, salt + 1));
            EXPECT_FALSE(corelib::rsaPssVerify(key.get(), hash.get(), withBitFlipped(digest, 0), signature, salt));
            EXPECT_FALSE(corelib::rsaPssVerify(key.get(), hash.get(), digest, withBitFlipped(signature, 1000), salt));
            // A valid PSS signature must not pass under the other padding scheme.
            EXPECT_FALSE(corelib::rsaPkcs1v15Verify(key.get(), hash.get(), digest, signature));
            // A salt of 10000 octets cannot fit in the block, so the length has to be checked
            // before it is used to compute offsets.
            EXPECT_FALSE(corelib::rsaPssVerify(key.get(), hash.get(), digest, signature, 10000));
        }
    }
}

TEST_F(RsaVerifyTest, WeakKeysAndDigestsAreRefused)
{
    const RSAImpl sizes;
    // The legal sizes run from 1024 to 16384 in steps of 8. 1016 and 16392 lie one step outside,
    // and 1025 is in range but not a multiple of 8.
    for (const int bits : {0, 384, 512, 1016, 1025, 16392})
        EXPECT_FALSE(sizes.IsLegalKeySize(bits)) << bits;
    for (const int bits : {1024, 1032, 2048, 16384})
        EXPECT_TRUE(sizes.IsLegalKeySize(bits)) << bits;

    corelib::CountedPtr<RSAImpl> fresh = corelib::createRsaAlgorithm();
    // Without PrepareKeySize an import fails, and without a key the public operation fails too.
    EXPECT_FALSE(fresh->ImportParameters(bytesFrom({1, 2, 3}), bytesFrom({3})));
    ByteArray output;
    EXPECT_FALSE(fresh->PublicOperation(bytesFrom({2}), output));
    ASSERT_TRUE(fresh->PrepareKeySize(2048));
    // A refused import must not leave a half-set key behind, which HasKey confirms.
    EXPECT_FALSE(fresh->ImportParameters(bytesFrom(modulusOf(2048)), ByteArray()));
    EXPECT_FALSE(fresh->HasKey());

    // The public operation gives k octets, leading zeros included.
    corelib::CountedPtr<RSAImpl> key = keyOf(2048, modulusOf(2048));
    // 1 to any power is 1, so the expected output is known without a judge: 255 zero octets and a
    // final 01.
    ASSERT_TRUE(key->PublicOperation(bytesFrom({1}), output));
    ASSERT_EQ(output.GetLength(), 256);
    EXPECT_EQ(output.GetAt(0), 0);
    EXPECT_EQ(output.GetAt(255), 1);

    // MD5 signatures, however well formed, are refused.
    corelib::CountedPtr<HashAlgorithm> md5 = corelib::createHashAlgorithm(HashAlgorithm::MD5);
    const ByteArray signature = bytesFrom(sign(2048, "md5", ""));
    // Makes sure openssl really signed; an empty signature would be refused for its length and
    // prove nothing about MD5.
    ASSERT_FALSE(signature.IsEmpty());
    EXPECT_FALSE(corelib::rsaPkcs1v15Verify(key.get(), md5.get(), digestOf(*md5), signature));
    EXPECT_FALSE(key->VerifyHash(digestOf(*md5), HashAlgorithm::MD5, signature));

    // An exponent of 1 is refused before any arithmetic.
    corelib::CountedPtr<RSAImpl> identity = corelib::createRsaAlgorithm();
    ASSERT_TRUE(identity->PrepareKeySize(2048));
    // Import accepts the exponent, so the refusal is expected from VerifyHash. With an exponent of
    // 1 the public operation returns its input, and any encoded block would count as its own
    // signature.
    ASSERT_TRUE(identity->ImportParameters(bytesFrom(modulusOf(2048)), bytesFrom({1})));
    corelib::CountedPtr<HashAlgorithm> sha256 = corelib::createHashAlgorithm(HashAlgorithm::SHA256);
    EXPECT_FALSE(identity->VerifyHash(digestOf(*sha256), HashAlgorithm::SHA256, bytesFrom(sign(2048, "sha256", ""))));
}

namespace
{

using RsaBytes = std::vector<unsigned char>;

RsaBytes rsaJoined(std::initializer_list<RsaBytes> parts)
{
    RsaBytes out;
    for (const RsaBytes& part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

// 0x00 0x01 FF..FF 0x00 T in k octets.
RsaBytes rsaPkcs1Block(std::size_t k, const RsaBytes& t)
{
    // t may have at most k - 3 octets, or the unsigned subtraction wraps. The 51-octet SHA-256
    // DigestInfo in k = 256 leaves 202 octets of FF.
    return rsaJoined({{0x00, 0x01}, RsaBytes(k - 3 - t.size(), 0xFF), {0x00}, t});
}

// DigestInfo { AlgorithmIdentifier { oid, NULL when asked }, OCTET STRING digest }, lengths in short form
// unless longForm asks for the outer one in the long form.
RsaBytes rsaDigestInfo(const RsaBytes& oid, bool withNull, const RsaBytes& digest, bool longForm = false)
{
    // Each length is one octet, which holds while the contents stay below 128. For SHA-256 with
    // the NULL, the identifier is 11 + 2 = 13 octets, and the content is 15 + 34 = 49.
    const RsaBytes algorithm = rsaJoined({{0x30, static_cast<unsigned char>(oid.size() + (withNull ? 2 : 0))},
                                          oid,
                                          withNull ? RsaBytes{0x05, 0x00} : RsaBytes{}});
    const RsaBytes content = rsaJoined({algorithm, {0x04, static_cast<unsigned char>(digest.size())}, digest});
    // 0x81 announces one length octet to follow. The value is the same but the encoding is not the
    // shortest, which DER forbids.
    const RsaBytes header = longForm ? RsaBytes{0x30, 0x81, static_cast<unsigned char>(content.size())}
                                     : RsaBytes{0x30, static_cast<unsigned char>(content.size())};
    return rsaJoined({header, content});
}

// a + b over equal lengths; empty when the sum does not fit.
RsaBytes rsaSum(const RsaBytes& a, const RsaBytes& b)
{
    // Adds from the last octet, the least significant one, towards the first. b must be as long as
    // a, because a's size drives the index.
    RsaBytes sum(a.size());
    unsigned carry = 0;
    for (std::size_t i = a.size(); i-- > 0;)
    {
        const unsigned value = a[i] + b[i] + carry;
        sum[i] = static_cast<unsigned char>(value);
        carry = value >> 8;
    }
    return carry == 0 ? sum : RsaBytes{};
}

const RsaBytes kRsaSha1Oid = {0x06, 0x05, 0x2B, 0x0E, 0x03, 0x02, 0x1A};
// Differs from the SHA-384 identifier in the last octet only, so swapping the two changes the hash
// named but no length in the block.
const RsaBytes kRsaSha256Oid = {0x06, 0x09, 0x60, 0x86, 0x48, 0x01, 0x65, 0x03, 0x04, 0x02, 0x01};
const RsaBytes kRsaSha384Oid = {0x06, 0x09, 0x60, 0x86, 0x48, 0x01, 0x65, 0x03, 0x04, 0x02, 0x02};

}  // namespace

// Each signature has one byte form: openssl's RSA_verify is the judge of every variant, and only the k-octet
// signature below n of the block with the DigestInfo and its NULL passes.
TEST_F(RsaVerifyTest, Pkcs1v15TakesExactlyTheSignaturesOpensslTakes)
{
    struct Setting
    {
        int bits;
        std::string name;
        HashAlgorithm::HashAlgorithmType type;
        RsaBytes oid;
        // Identifier of a different hash, placed in front of the right digest in one of the
        // variants.
        RsaBytes otherOid;
    };
    for (const Setting& setting : {Setting{2048, "sha256", HashAlgorithm::SHA256, kRsaSha256Oid, kRsaSha384Oid},
                                   Setting{2048, "sha1", HashAlgorithm::SHA1, kRsaSha1Oid, kRsaSha256Oid},
                                   Setting{1033, "sha256", HashAlgorithm::SHA256, kRsaSha256Oid, kRsaSha1Oid}})
    {
        const std::vector<unsigned char> modulus = modulusOf(setting.bits);
        // Octets in the modulus, and so in every valid signature and block: 256 for 2048 bits, 130
        // for 1033.
        const std::size_t k = modulus.size();
        corelib::CountedPtr<RSAImpl> key = keyOf(setting.bits, modulus);
        corelib::CountedPtr<HashAlgorithm> hash = corelib::createHashAlgorithm(setting.type);
        const RsaBytes digest = opensslDigest(setting.name, file("message"));
        const RsaBytes info = rsaDigestInfo(setting.oid, true, digest);
        const RsaBytes signature = sign(setting.bits, setting.name, "");
        // This padding has no random part, so the hand-built block must sign to exactly openssl's
        // signature. That proves the block builders and signBlock right before the altered
        // variants rely on them.
        ASSERT_EQ(signature, signBlock(setting.bits, rsaPkcs1Block(k, info)));

        RsaBytes otherPadding = rsaPkcs1Block(k, info);
        // The FF run starts at index 2, so index 5 lies inside it and the markers around it stay
        // intact.
        otherPadding[5] = 0xFE;
        struct Case
        {
            std::string name;
            RsaBytes digest;
            RsaBytes signature;
            bool valid;
        };
        // Each variant departs from the valid signature in one respect. Altered blocks keep k
        // octets, for example by building the block for k - 1 when a zero is put in front, so
        // their length cannot be what gets them refused.
        std::vector<Case> cases = {
            {"as openssl signs it", digest, signature, true},
            {"DigestInfo without NULL", digest,
             signBlock(setting.bits, rsaPkcs1Block(k, rsaDigestInfo(setting.oid, false, digest))), false},
            {"bare digest", digest, signBlock(setting.bits, rsaPkcs1Block(k, digest)), false},
            {"DigestInfo naming another hash", digest,
             signBlock(setting.bits, rsaPkcs1Block(k, rsaDigestInfo(setting.otherOid, true, digest))), false},
            {"DigestInfo length in the long form", digest,
             signBlock(setting.bits, rsaPkcs1Block(k, rsaDigestInfo(setting.oid, true, digest, true))), false},
            {"extra zero octet before 00 01", digest,
             signBlock(setting.bits, rsaJoined({{0x00}, rsaPkcs1Block(k - 1, info)})), false},
            {"padding octet other than FF", digest, signBlock(setting.bits, otherPadding), false},
            {"octet after the DigestInfo", digest, signBlock(setting.bits, rsaPkcs1Block(k, rsaJoined({info, {0x00}}))),
             false},
            {"extra leading zero octet", digest, rsaJoined({{0x00}, signature}), false},
            {"two extra leading zero octets", digest, rsaJoined({{0x00, 0x00}, signature}), false},
        };
        // Adding n changes the number but not its remainder, so both open to the same block. For
        // 2048 bits the sum often needs a 257th octet; rsaSum is then empty and the case is left
        // out.
        if (const RsaBytes lifted = rsaSum(signature, modulus); !lifted.empty())
            cases.push_back({"signature plus the modulus", digest, lifted, false});
        if (setting.bits == 1033)
        {
            // Below n < 2^1033 in 130 octets, a signature starts with a zero octet at least half the time.
            for (int attempt = 0; attempt < 40; ++attempt)
            {
                const std::string input = file("short-message-" + std::to_string(attempt));
                std::ofstream(input) << "update " << attempt;
                const RsaBytes shortDigest = opensslDigest(setting.name, input);
                const RsaBytes candidate =
                    signBlock(setting.bits, rsaPkcs1Block(k, rsaDigestInfo(setting.oid, true, shortDigest)));
                // A first octet of zero means the signature is below 2^1032. A try misses with a
                // chance of at most one half, so 40 misses in a row are practically ruled out.
                if (candidate.at(0) != 0x00)
                    continue;
                // Dropping the zero leaves the number unchanged, so these 129 octets must be
                // refused for their length alone.
                cases.push_back({"starting zero octet left off", shortDigest,
                                 RsaBytes(candidate.begin() + 1, candidate.end()), false});
                cases.push_back({"with its starting zero octet", shortDigest, candidate, true});
                break;
            }
            // The valid case is pushed last, so the final name tells whether the search found a
            // signature; without this check the loop could end silently with both cases absent.
            ASSERT_EQ(cases.back().name, "with its starting zero octet");
        }
        for (const Case& c : cases)
        {
            SCOPED_TRACE(setting.name + " " + std::to_string(setting.bits) + ": " + c.name);
            // The table is checked against openssl first, then both of the library's entry points
            // against openssl, so a wrong expectation shows up separately from a wrong verifier.
            const bool openssl = opensslVerifies(setting.bits, setting.name, c.digest, c.signature);
            EXPECT_EQ(openssl, c.valid);
            EXPECT_EQ(corelib::rsaPkcs1v15Verify(key.get(), hash.get(), bytesFrom(c.digest), bytesFrom(c.signature)),
                      openssl);
            EXPECT_EQ(key->VerifyHash(bytesFrom(c.digest), setting.type, bytesFrom(c.signature)), openssl);
        }
    }

    // A hash without a digest identifier could only be encoded as the bare digest: it never verifies.
    const std::vector<unsigned char> modulus = modulusOf(2048);
    corelib::CountedPtr<RSAImpl> key = keyOf(2048, modulus);
    corelib::CountedPtr<HashAlgorithm> sha512_256 = corelib::createHashAlgorithm(HashAlgorithm::SHA512_256);
    const ByteArray digest = digestOf(*sha512_256);
    // The block is well formed and correctly signed around the 32-octet digest, so the refusal has
    // to come from the hash having no identifier.
    const RsaBytes bare =
        signBlock(2048, rsaPkcs1Block(modulus.size(), RsaBytes(digest.GetData(), digest.GetData() + 32)));
    EXPECT_FALSE(corelib::rsaPkcs1v15Verify(key.get(), sha512_256.get(), digest, bytesFrom(bare)));
}

// A PSS signature raised by the modulus opens to the same block; only the value below n is the signature.
TEST_F(RsaVerifyTest, PssTakesOnlyTheSignatureBelowTheModulus)
{
    // With 1033 bits the sum of signature and modulus stays below 2^1034 and fits in 130 octets,
    // so the lifted signature can always be built.
    const std::vector<unsigned char> modulus = modulusOf(1033);
    corelib::CountedPtr<RSAImpl> key = keyOf(1033, modulus);
    corelib::CountedPtr<HashAlgorithm> hash = corelib::createHashAlgorithm(HashAlgorithm::SHA256);
    // Verification takes these as -pkeyopt, while signing with dgst takes the same settings as
    // -sigopt.
    const std::string options = "-pkeyopt rsa_padding_mode:pss -pkeyopt rsa_pss_saltlen:32";
    const RsaBytes signature =
        sign(1033, "sha256", "-sigopt rsa_padding_mode:pss -sigopt rsa_mgf1_md:sha256 -sigopt rsa_pss_saltlen:32");
    const RsaBytes digest = opensslDigest("sha256", file("message"));
    const RsaBytes lifted = rsaSum(signature, modulus);
    ASSERT_FALSE(lifted.empty());
    EXPECT_TRUE(opensslVerifies(1033, "sha256", digest, signature, options));
    EXPECT_TRUE(corelib::rsaPssVerify(key.get(), hash.get(), bytesFrom(digest), bytesFrom(signature), 32));
    EXPECT_FALSE(opensslVerifies(1033, "sha256", digest, lifted, options));
    EXPECT_FALSE(corelib::rsaPssVerify(key.get(), hash.get(), bytesFrom(digest), bytesFrom(lifted), 32));
}

namespace
{

// Python's pow() over odd moduli of 1024 to 16384 bits: random ones, ones whose top limbs are all ones (long
// carries in the reduction) and ones with a sparse top limb; exponents 3, 17, 65537 and 64-bit ones; inputs
// at the ends of the range, just below and at or above the modulus (which the operation reduces first).
const char* const kPowScript = R"(
import random
random.seed(20261221)
for bits in [1024, 1032, 1536, 2048, 2056, 3072, 4096, 6144, 8192, 12288, 16384]:
    k = bits // 8
    moduli = [random.getrandbits(bits) | (1 << (bits - 1)) | 1,
              (1 << bits) - 1 - 2 * random.getrandbits(32),
              (1 << (bits - 1)) + 2 * random.getrandbits(64) + 1]
    for n in moduli:
        exponents = [3, 17, 65537, random.getrandbits(64) | (1 << 63) | 1, 2**64 - 1]
        if bits > 4096:
            exponents = [3, 65537, random.getrandbits(64) | (1 << 63)]
        for e in exponents:
            values = [0, 1, 2, n - 1, n - 2, random.randrange(n), random.randrange(n), n, n + 1, 2**(8 * k) - 1]
            for x in values:
                if x < 2**(8 * k):
                    print(bits, format(n, "x"), format(e, "x"), format(x, "x"), pow(x, e, n).to_bytes(k, "big").hex())
)";

// One line of the script's output. The modulus, exponent and input are hexadecimal without leading
// zeros; expected is padded to the modulus's octets, so it also pins the length of the result.
struct PowCase
{
    int bits;
    std::string modulus, exponent, input, expected;
};

std::vector<PowCase> powCases()
{
    // The script is passed in single quotes, so it must not contain one itself. Its fixed seed
    // gives both tests that call this the same cases.
    const std::string output = corelib_test::runCommand("/usr/bin/python3 -c '" + std::string(kPowScript) + "'");
    std::vector<PowCase> cases;
    std::istringstream lines(output);
    PowCase c;
    // Reading stops at the first incomplete line. If Python cannot run, the list is empty and the
    // size checks in the tests report it.
    while (lines >> c.bits >> c.modulus >> c.exponent >> c.input >> c.expected)
        cases.push_back(c);
    return cases;
}

// Two lower-case digits per octet, zeros included, to match Python's hex(): 0x1F gives "1f" and
// 0x00 gives "00".
std::string hexOf(const ByteArray& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (std::int64_t i = 0; i < bytes.GetLength(); ++i)
    {
        text += digits[bytes.GetAt(i) >> 4];
        text += digits[bytes.GetAt(i) & 15];
    }
    return text;
}

// k big-endian octets of a hexadecimal value.
ByteArray padded(const std::string& hex, std::size_t k)
{
    std::vector<unsigned char> bytes = fromHexText(hex);
    // The value must fit in k octets, or the unsigned difference wraps. For k = 128 the input "2"
    // becomes 127 zero octets and 02.
    bytes.insert(bytes.begin(), k - bytes.size(), 0);
    return bytesFrom(bytes);
}

}  // namespace

// One key object per modulus and exponent takes all of its inputs, as a certificate's key takes every
// signature under it, and a re-imported key answers for its new modulus only.
TEST(RsaPublicOperationTest, AgreesWithPythonPowAcrossSizesExponentsAndInputs)
{
    const std::vector<PowCase> cases = powCases();
    // The script yields up to 1410 cases: seven sizes up to 4096 bits with 3 moduli, 5 exponents
    // and 10 inputs, and four larger sizes with 3 exponents. The bound catches output that was cut
    // short.
    ASSERT_GT(cases.size(), 1000u);
    std::map<std::tuple<std::string, std::string>, corelib::CountedPtr<RSAImpl>> keys;
    corelib::CountedPtr<RSAImpl> reused = corelib::createRsaAlgorithm();
    for (const PowCase& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.bits) + " bits, e " + c.exponent + ", x " + c.input.substr(0, 32));
        const std::size_t k = static_cast<std::size_t>(c.bits) / 8;
        // Looking up a new pair inserts a null pointer, which marks the key as still to be made.
        // Map references stay valid across later insertions, and the key is reused for the pair's
        // remaining inputs.
        corelib::CountedPtr<RSAImpl>& key = keys[{c.modulus, c.exponent}];
        if (!key)
        {
            key = corelib::createRsaAlgorithm();
            ASSERT_TRUE(key->PrepareKeySize(c.bits));
            ASSERT_TRUE(key->ImportParameters(bytesFrom(fromHexText(c.modulus)), bytesFrom(fromHexText(c.exponent))));
        }
        ByteArray output;
        // Inputs at or above the modulus must succeed too, here given as k octets with leading
        // zeros.
        ASSERT_TRUE(key->PublicOperation(padded(c.input, k), output));
        EXPECT_EQ(hexOf(output), c.expected);
        // The same object, given this case's key over whatever key it had before.
        ASSERT_TRUE(reused->PrepareKeySize(c.bits));
        // Anything the object derived from its former modulus has to be dropped here, or the
        // result below would belong to the old key.
        ASSERT_TRUE(reused->ImportParameters(bytesFrom(fromHexText(c.modulus)), bytesFrom(fromHexText(c.exponent))));
        ASSERT_TRUE(reused->PublicOperation(padded(c.input, k), output));
        EXPECT_EQ(hexOf(output), c.expected);
    }
}

// Threads that share one new key all compute with it at once; each gets the right result while the first
// of them sets the key up.
TEST(RsaPublicOperationTest, ThreadsSharingANewKeyAllAgreeWithPythonPow)
{
    std::vector<PowCase> cases;
    for (const PowCase& c : powCases())
    {
        // "10001" is 65537 in hexadecimal. Two sizes with 3 moduli and 10 inputs each give 60
        // cases.
        if ((c.bits == 2048 || c.bits == 4096) && c.exponent == "10001")
            cases.push_back(c);
    }
    ASSERT_GT(cases.size(), 20u);
    for (int round = 0; round < 20; ++round)
    {
        const PowCase& keyCase = cases[static_cast<std::size_t>(round) % cases.size()];
        // Each round needs a key that has not computed yet, because only the first use can meet
        // the setup in progress. Nothing may call PublicOperation on it before the threads start.
        corelib::CountedPtr<RSAImpl> key = corelib::createRsaAlgorithm();
        ASSERT_TRUE(key->PrepareKeySize(keyCase.bits));
        ASSERT_TRUE(key->ImportParameters(bytesFrom(fromHexText(keyCase.modulus)), bytesFrom({0x01, 0x00, 0x01})));
        // Points into cases, which is not changed again, so the pointers hold for the whole round.
        std::vector<const PowCase*> mine;
        for (const PowCase& c : cases)
        {
            if (c.modulus == keyCase.modulus)
                mine.push_back(&c);
        }
        // One counter per thread, so the threads write to separate elements and need no lock.
        std::vector<int> wrong(4, 0);
        std::vector<std::thread> threads;
        for (std::size_t t = 0; t < wrong.size(); ++t)
        {
            // t is captured by value because the loop goes on changing it. Everything else is
            // captured by reference and outlives the threads, which are joined within the same
            // round.
            threads.emplace_back([&, t] {
                for (std::size_t i = 0; i < mine.size(); ++i)
                {
                    // Each thread starts at a different input: of ten, thread 3 takes 3 to 9 and
                    // then 0 to 2. The first calls thus compute different values at once, and a
                    // mix-up between threads gives a wrong result.
                    const PowCase& c = *mine[(i + t) % mine.size()];
                    ByteArray output;
                    if (!key->PublicOperation(padded(c.input, static_cast<std::size_t>(c.bits) / 8), output) ||
                        hexOf(output) != c.expected)
                        ++wrong[t];
                }
            });
        }
        // The counters may be read only after the joins, which make the threads' writes visible
        // here.
        for (std::thread& thread : threads)
            thread.join();
        for (std::size_t t = 0; t < wrong.size(); ++t)
            EXPECT_EQ(wrong[t], 0) << "thread " << t << ", round " << round;
    }
}
