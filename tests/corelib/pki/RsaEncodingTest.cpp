/*
 * Checks the library's PKCS#1 v1.5 encoder and PSS verifier against encoded messages produced by
 * the openssl command line. The suite creates one key and one message file; a test then has
 * openssl sign that message, opens the signature with the raw public operation and compares the
 * resulting block with what the library makes or accepts for its own digest of the same file. The
 * signature and block files have fixed names and are overwritten by each signing, so their
 * contents are read back at once. The last test needs neither openssl nor the key.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "corelib/pki/hash/HashAlgorithm.h"
#include "support/TempDir.h"

using corelib::ByteArray;
using corelib::HashAlgorithm;

namespace
{

// A file that cannot be opened gives an empty vector rather than an error, so callers check the
// size or the comparison that follows.
std::vector<unsigned char> fileBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

ByteArray arrayOf(const std::vector<unsigned char>& bytes)
{
    ByteArray array;
    EXPECT_TRUE(array.Assign(static_cast<std::int64_t>(bytes.size()), bytes.data()));
    return array;
}

// The command goes through the shell, which is why callers put paths in single quotes. Exit status
// 0 alone counts as success.
bool run(const std::string& command)
{
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

// Signatures openssl makes with a fresh 2048-bit key, opened again with the raw public operation so that
// the encoded messages inside them can be checked.
class RsaEncodingTest : public ::testing::Test
{
protected:
    // The folder has to exist before path() is used. The message stream is a temporary, so the
    // file is flushed and closed at the end of its statement, before any openssl command reads it.
    static void SetUpTestSuite()
    {
        s_folder = new vqtest::TempDir("vq-rsa-encoding");
        ASSERT_TRUE(run("openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048 -out '" + path("key.pem") + "'"));
        std::ofstream(s_folder->path() / "message") << "signed by openssl";
    }

    static void TearDownTestSuite()
    {
        delete s_folder;
        s_folder = nullptr;
    }

    static std::string path(const std::string& name) { return (s_folder->path() / name).string(); }

    // The encoded message of a signature over "message" with the given openssl signing options.
    static std::vector<unsigned char> encodedMessage(const std::string& digest, const std::string& options)
    {
        const std::string signature = path("signature");
        const std::string em = path("em");
        EXPECT_TRUE(run("openssl dgst -" + digest + " -sign '" + path("key.pem") + "' " + options + " -out '" +
                        signature + "' '" + path("message") + "'"));
        // With padding mode none, recovery strips and checks nothing: it returns the whole block,
        // 256 octets for this key.
        EXPECT_TRUE(run("openssl pkeyutl -verifyrecover -inkey '" + path("key.pem") +
                        "' -pkeyopt rsa_padding_mode:none -in '" + signature + "' -out '" + em + "'"));
        return fileBytes(em);
    }

    // The digest comes from the library's own hash, so a wrong hash would also show up as a
    // mismatch with openssl's block.
    static ByteArray digestOf(HashAlgorithm& hash)
    {
        const std::vector<unsigned char> message = fileBytes(s_folder->path() / "message");
        ByteArray digest;
        EXPECT_TRUE(hash.computeHash(arrayOf(message), digest));
        return digest;
    }

    static inline vqtest::TempDir* s_folder = nullptr;
};

}  // namespace

TEST_F(RsaEncodingTest, Pkcs1v15EncodingEqualsWhatOpensslSigned)
{
    for (const auto& [name, type] : std::vector<std::pair<std::string, HashAlgorithm::HashAlgorithmType>>{
             {"sha256", HashAlgorithm::SHA256}, {"sha1", HashAlgorithm::SHA1}, {"sha3-384", HashAlgorithm::SHA3_384}})
    {
        SCOPED_TRACE(name);
        corelib::CountedPtr<HashAlgorithm> hash = corelib::createHashAlgorithm(type);
        const ByteArray digest = digestOf(*hash);
        const ByteArray signedEm = arrayOf(encodedMessage(name, ""));
        ASSERT_EQ(signedEm.GetLength(), 256);
        ByteArray encoded;
        ASSERT_TRUE(hash->encodePkcs1v15(digest, 256, encoded, true, true));
        EXPECT_TRUE(encoded.Equals(signedEm));
        // Without the NULL, or as the bare digest, the encoding differs but keeps the length.
        ASSERT_TRUE(hash->encodePkcs1v15(digest, 256, encoded, true, false));
        EXPECT_EQ(encoded.GetLength(), 256);
        EXPECT_FALSE(encoded.Equals(signedEm));
        ASSERT_TRUE(hash->encodePkcs1v15(digest, 256, encoded, false, false));
        // A bare digest sits at the very end, right after the zero separator: for SHA-256 that is
        // index 256 - 32 - 1 = 223.
        EXPECT_EQ(encoded.GetAt(256 - digest.GetLength() - 1), 0x00);
        // A digest of another length is refused.
        ByteArray shortDigest(digest, 0, digest.GetLength() - 1);
        EXPECT_FALSE(hash->encodePkcs1v15(shortDigest, 256, encoded, true, true));
    }
    // The padding keeps its eight octets even when the length asked for is too small.
    corelib::CountedPtr<HashAlgorithm> sha256 = corelib::createHashAlgorithm(HashAlgorithm::SHA256);
    ByteArray encoded;
    ASSERT_TRUE(sha256->encodePkcs1v15(digestOf(*sha256), 20, encoded, false, false));
    // 32 digest octets, 8 of padding, and 3 for the leading 00 01 and the separator: 43, although
    // 20 were asked for.
    EXPECT_EQ(encoded.GetLength(), 32 + 8 + 3);
}

// A salted PSS block differs from one signing to the next, so it cannot be compared octet by
// octet; the test checks what the verifier accepts and refuses.
TEST_F(RsaEncodingTest, PssEncodingsOpensslMadeVerify)
{
    struct Case
    {
        std::string digest;
        HashAlgorithm::HashAlgorithmType type;
        std::int64_t salt;
    };
    for (const Case& c : {Case{"sha256", HashAlgorithm::SHA256, 32}, Case{"sha256", HashAlgorithm::SHA256, 0},
                          Case{"sha512", HashAlgorithm::SHA512, 64}, Case{"sha1", HashAlgorithm::SHA1, 20}})
    {
        SCOPED_TRACE(c.digest + " salt " + std::to_string(c.salt));
        corelib::CountedPtr<HashAlgorithm> hash = corelib::createHashAlgorithm(c.type);
        const ByteArray digest = digestOf(*hash);
        const std::vector<unsigned char> em =
            encodedMessage(c.digest, "-sigopt rsa_padding_mode:pss -sigopt rsa_pss_saltlen:" + std::to_string(c.salt) +
                                         " -sigopt rsa_mgf1_md:" + c.digest);
        ASSERT_EQ(em.size(), 256u);
        // A 2048-bit modulus: emBits 2047, so the top bit of the first octet is not part of the message.
        EXPECT_TRUE(hash->verifyPssEncoding(digest, arrayOf(em), 2047, c.salt));
        // The salt length must match exactly; one octet more is refused even though the block is
        // otherwise right.
        EXPECT_FALSE(hash->verifyPssEncoding(digest, arrayOf(em), 2047, c.salt + 1));
        // For 256 octets these are bits 8, 1024 and 2028, in octets 1, 128 and 253: two in the
        // masked data block and one in the hash near the end. Octet 0 is avoided because its top
        // bit is not part of the message.
        for (const std::size_t bit : {std::size_t{8}, em.size() * 4, em.size() * 8 - 20})
        {
            std::vector<unsigned char> flipped = em;
            flipped[bit / 8] ^= static_cast<unsigned char>(1u << (bit % 8));
            EXPECT_FALSE(hash->verifyPssEncoding(digest, arrayOf(flipped), 2047, c.salt)) << bit;
        }
        std::vector<unsigned char> otherDigest(digest.GetData(), digest.GetData() + digest.GetLength());
        otherDigest[0] ^= 1;
        EXPECT_FALSE(hash->verifyPssEncoding(arrayOf(otherDigest), arrayOf(em), 2047, c.salt));
    }
}

// Stripping removes zeros at the front only and keeps one octet of an all-zero value, so zero
// never becomes an empty array.
TEST(RsaEncodingHelpersTest, StripLeadingZerosAndPssHashes)
{
    struct Case
    {
        std::vector<unsigned char> input;
        std::vector<unsigned char> output;
    };
    const Case cases[] = {
        {{0, 0, 1, 2}, {1, 2}},
        {{3, 0}, {3, 0}},
        {{0, 0, 0}, {0}},
        {{0}, {0}},
    };
    for (const Case& c : cases)
    {
        ByteArray stripped;
        ASSERT_TRUE(arrayOf(c.input).stripLeadingZeros(stripped));
        EXPECT_TRUE(stripped.Equals(arrayOf(c.output)));
    }
    // Walks the raw type numbers, so a type that wrongly counts as usable for PSS is caught as
    // well as a missing one.
    for (int type = 0; type <= 13; ++type)
    {
        const auto hashType = static_cast<HashAlgorithm::HashAlgorithmType>(type);
        const bool expected = hashType == HashAlgorithm::SHA1 || hashType == HashAlgorithm::SHA256 ||
                              hashType == HashAlgorithm::SHA384 || hashType == HashAlgorithm::SHA512;
        EXPECT_EQ(corelib::isPssHashType(hashType), expected) << type;
    }
}
