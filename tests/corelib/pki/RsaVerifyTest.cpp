#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "HashOracle.h"
#include "corelib/pki/hash/HashAlgorithm.h"
#include "corelib/pki/rsa/RSAImpl.h"
#include "support/TempDir.h"

using corelib::ByteArray;
using corelib::HashAlgorithm;
using corelib::RSAImpl;

namespace
{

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

std::vector<unsigned char> fromHexText(std::string hex)
{
    if (hex.size() % 2 != 0)
        hex.insert(hex.begin(), '0');
    std::vector<unsigned char> bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(static_cast<unsigned char>(std::stoul(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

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
        for (const int bits : {1024, 2048, 1033})
        {
            const std::string key = file("key" + std::to_string(bits));
            ASSERT_TRUE(quietly("openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:" + std::to_string(bits) +
                                " -out '" + key + "'"));
        }
    }

    static void TearDownTestSuite()
    {
        delete s_folder;
        s_folder = nullptr;
    }

    static std::string file(const std::string& name) { return (s_folder->path() / name).string(); }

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
        EXPECT_TRUE(key->PrepareKeySize(static_cast<std::int32_t>(8 * modulus.size())));
        EXPECT_TRUE(key->ImportParameters(bytesFrom(modulus), bytesFrom({0x01, 0x00, 0x01})));
        EXPECT_EQ(key->GetModulusBits(), static_cast<std::uint32_t>(bits));
        return key;
    }

    static std::vector<unsigned char> sign(int bits, const std::string& digest, const std::string& options)
    {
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

    static inline vqtest::TempDir* s_folder = nullptr;
};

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
            EXPECT_TRUE(key->VerifyHash(digest, type, signature));
            EXPECT_FALSE(corelib::rsaPkcs1v15Verify(key.get(), hash.get(), withBitFlipped(digest, 5), signature));
            EXPECT_FALSE(corelib::rsaPkcs1v15Verify(key.get(), hash.get(), digest, withBitFlipped(signature, 77)));
            std::vector<unsigned char> flippedModulus = modulus;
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
            EXPECT_FALSE(corelib::rsaPkcs1v15Verify(key.get(), hash.get(), digest, signature));
            EXPECT_FALSE(corelib::rsaPssVerify(key.get(), hash.get(), digest, signature, 10000));
        }
    }
}

TEST_F(RsaVerifyTest, WeakKeysAndDigestsAreRefused)
{
    const RSAImpl sizes;
    for (const int bits : {0, 384, 512, 1016, 1025, 16392})
        EXPECT_FALSE(sizes.IsLegalKeySize(bits)) << bits;
    for (const int bits : {1024, 1032, 2048, 16384})
        EXPECT_TRUE(sizes.IsLegalKeySize(bits)) << bits;

    corelib::CountedPtr<RSAImpl> fresh = corelib::createRsaAlgorithm();
    EXPECT_FALSE(fresh->ImportParameters(bytesFrom({1, 2, 3}), bytesFrom({3})));
    ByteArray output;
    EXPECT_FALSE(fresh->PublicOperation(bytesFrom({2}), output));
    ASSERT_TRUE(fresh->PrepareKeySize(2048));
    EXPECT_FALSE(fresh->ImportParameters(bytesFrom(modulusOf(2048)), ByteArray()));
    EXPECT_FALSE(fresh->HasKey());

    // The public operation gives k octets, leading zeros included.
    corelib::CountedPtr<RSAImpl> key = keyOf(2048, modulusOf(2048));
    ASSERT_TRUE(key->PublicOperation(bytesFrom({1}), output));
    ASSERT_EQ(output.GetLength(), 256);
    EXPECT_EQ(output.GetAt(0), 0);
    EXPECT_EQ(output.GetAt(255), 1);

    // MD5 signatures, however well formed, are refused.
    corelib::CountedPtr<HashAlgorithm> md5 = corelib::createHashAlgorithm(HashAlgorithm::MD5);
    const ByteArray signature = bytesFrom(sign(2048, "md5", ""));
    ASSERT_FALSE(signature.IsEmpty());
    EXPECT_FALSE(corelib::rsaPkcs1v15Verify(key.get(), md5.get(), digestOf(*md5), signature));
    EXPECT_FALSE(key->VerifyHash(digestOf(*md5), HashAlgorithm::MD5, signature));

    // An exponent of 1 is refused before any arithmetic.
    corelib::CountedPtr<RSAImpl> identity = corelib::createRsaAlgorithm();
    ASSERT_TRUE(identity->PrepareKeySize(2048));
    ASSERT_TRUE(identity->ImportParameters(bytesFrom(modulusOf(2048)), bytesFrom({1})));
    corelib::CountedPtr<HashAlgorithm> sha256 = corelib::createHashAlgorithm(HashAlgorithm::SHA256);
    EXPECT_FALSE(identity->VerifyHash(digestOf(*sha256), HashAlgorithm::SHA256, bytesFrom(sign(2048, "sha256", ""))));
}
