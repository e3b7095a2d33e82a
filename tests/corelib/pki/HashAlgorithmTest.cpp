/*
 * Checks the hash classes against digests from hashlib, through the one-shot and the streaming
 * calls, and then the class that feeds several hashes at once. A table ties each type to its
 * hashlib name and digest size, and the loops run the same checks on every row. Expected digests
 * are looked up by name and message length, as in "sha1 1000". The streaming checks follow the
 * order restart, update, finish and only then read the digest.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "HashOracle.h"
#include "corelib/pki/hash/HashAlgorithm.h"
#include "corelib/pki/hash/ParallelHashAlgorithm.h"

using corelib::ByteArray;
using corelib::HashAlgorithm;

namespace
{

// The size is in bytes. It is compared with what the library reports and also sets how many bytes
// of a raw digest pointer are turned into hex.
struct TypeCase
{
    HashAlgorithm::HashAlgorithmType type;
    const char* hashlibName;
    std::uint64_t size;
};

// MD2 has no row; the edge test below checks it against a written-out digest.
const TypeCase kTypes[] = {
    {HashAlgorithm::MD5, "md5", 16},
    {HashAlgorithm::SHA1, "sha1", 20},
    {HashAlgorithm::SHA224, "sha224", 28},
    {HashAlgorithm::SHA256, "sha256", 32},
    {HashAlgorithm::SHA384, "sha384", 48},
    {HashAlgorithm::SHA512, "sha512", 64},
    {HashAlgorithm::SHA512_256, "sha512_256", 32},
    {HashAlgorithm::SHA3_224, "sha3_224", 28},
    {HashAlgorithm::SHA3_256, "sha3_256", 32},
    {HashAlgorithm::SHA3_384, "sha3_384", 48},
    {HashAlgorithm::SHA3_512, "sha3_512", 64},
};

// An empty message is given size 0 explicitly, because a default-constructed ByteArray is not the
// same thing: computeHash is expected to refuse that one and to accept this one.
ByteArray messageBytes(const std::vector<std::uint8_t>& bytes)
{
    ByteArray array;
    if (bytes.empty())
        EXPECT_TRUE(array.SetSize(0));
    else
        EXPECT_TRUE(array.Assign(static_cast<std::int64_t>(bytes.size()), bytes.data()));
    return array;
}

std::string digestHex(const ByteArray& bytes)
{
    return corelib_test::hexOf(bytes.GetData(), static_cast<std::size_t>(bytes.GetLength()));
}

}  // namespace

TEST(HashAlgorithmTest, EveryTypeDigestsAsHashlibDoes)
{
    const std::vector<std::size_t> lengths = {0, 200, 1000};
    const auto expected = corelib_test::hashlibDigests(lengths);
    for (const TypeCase& c : kTypes)
    {
        SCOPED_TRACE(c.hashlibName);
        corelib::CountedPtr<HashAlgorithm> hash = corelib::createHashAlgorithm(c.type);
        ASSERT_TRUE(hash);
        EXPECT_EQ(hash->hashType(), c.type);
        EXPECT_EQ(hash->hashSize(), c.size);
        EXPECT_EQ(corelib::hashSizeOf(c.type), c.size);
        for (const std::size_t length : lengths)
        {
            // at() throws when the name and length have no entry, so a missing expected digest
            // fails the test and is not compared as empty text.
            const std::string want = expected.at(std::string(c.hashlibName) + " " + std::to_string(length));
            const std::vector<std::uint8_t> message = corelib_test::oracleMessage(length);
            ByteArray digest;
            ASSERT_TRUE(hash->computeHash(messageBytes(message), digest));
            EXPECT_EQ(digestHex(digest), want) << length;

            // The same bytes in runs through update, an offset and a finish carrying the last run; a
            // second message after restart is not disturbed by the first.
            std::vector<std::uint8_t> shifted(7, 0xEE);
            shifted.insert(shifted.end(), message.begin(), message.end());
            hash->restart();
            const std::uint64_t half = length / 2;
            // For length 200 this feeds 100 bytes from offset 7, and finish takes the other 100
            // from offset 107. For length 0 both runs are empty.
            hash->update(shifted.data(), 7, half);
            // A null pointer must add nothing even with a count of 5, or the digest below would
            // differ.
            hash->update(nullptr, 0, 5);
            hash->finish(shifted.data(), 7 + half, length - half);
            EXPECT_EQ(corelib_test::hexOf(hash->hashValue(), c.size), want) << length;
        }
    }
}

TEST(HashAlgorithmTest, FactoryAndByteArrayEdges)
{
    // For a number that is no known type the factory returns an empty pointer and the size
    // function 0.
    for (const auto type : {0, 13, -1})
    {
        EXPECT_FALSE(corelib::createHashAlgorithm(static_cast<HashAlgorithm::HashAlgorithmType>(type)));
        EXPECT_EQ(corelib::hashSizeOf(static_cast<HashAlgorithm::HashAlgorithmType>(type)), 0u);
    }
    corelib::CountedPtr<HashAlgorithm> md2 = corelib::createHashAlgorithm(HashAlgorithm::MD2);
    ASSERT_TRUE(md2);
    ByteArray digest;
    // An array that was never given a size makes computeHash fail and leaves the digest empty,
    // while one sized to zero gives the digest of the empty message.
    EXPECT_FALSE(md2->computeHash(ByteArray(), digest));
    EXPECT_TRUE(digest.IsEmpty());
    ASSERT_TRUE(md2->computeHash(messageBytes({}), digest));
    EXPECT_EQ(digestHex(digest), "8350e5a3e24c153df2275c9f80692773");
    // The raw pointer form reports null data by returning null.
    EXPECT_EQ(md2->computeHash(nullptr, 0, 0), nullptr);

    // SHA-512/256 is not a cut SHA-512.
    corelib::CountedPtr<HashAlgorithm> cut = corelib::createHashAlgorithm(HashAlgorithm::SHA512_256);
    corelib::CountedPtr<HashAlgorithm> full = corelib::createHashAlgorithm(HashAlgorithm::SHA512);
    const std::uint8_t abc[] = {'a', 'b', 'c'};
    const std::string cutHex = corelib_test::hexOf(cut->computeHash(abc, 0, 3), 32);
    // The two algorithms start from different initial values, so the 32 bytes must differ from the
    // first 32 of SHA-512.
    EXPECT_NE(cutHex, corelib_test::hexOf(full->computeHash(abc, 0, 3), 32));

    // A null data with a count completes the digest of what came before, on every class.
    for (const TypeCase& c : kTypes)
    {
        corelib::CountedPtr<HashAlgorithm> hash = corelib::createHashAlgorithm(c.type);
        hash->update(abc, 0, 3);
        hash->finish(nullptr, 0, 10);
        // Turned into text at once, because the computeHash on the next line runs on the same
        // object. That call must also start afresh without a restart.
        const std::string viaNull = corelib_test::hexOf(hash->hashValue(), c.size);
        EXPECT_EQ(viaNull, corelib_test::hexOf(hash->computeHash(abc, 0, 3), c.size)) << c.hashlibName;
    }
}

TEST(ParallelHashAlgorithmTest, FeedsEveryMemberAndFindsTheFirstOfAType)
{
    corelib::CArrayNoThrow<HashAlgorithm::HashAlgorithmType> types;
    ASSERT_TRUE(types.Add(HashAlgorithm::SHA1));
    ASSERT_TRUE(types.Add(HashAlgorithm::SHA256));
    // The repeated SHA1 stays a member of its own, hence the count of 3.
    ASSERT_TRUE(types.Add(HashAlgorithm::SHA1));
    corelib::CountedPtr<corelib::ParallelHashAlgorithm> parallel = corelib::createParallelHashAlgorithm(types);
    ASSERT_TRUE(parallel);
    EXPECT_EQ(parallel->memberCount(), 3);

    const std::vector<std::uint8_t> message = corelib_test::oracleMessage(1000);
    const auto expected = corelib_test::hashlibDigests({1000});
    // Feeding goes through the base interface, so the parallel object must work wherever a single
    // hash is expected. The 1000 bytes arrive as 300 and then 700 from offset 300.
    corelib::IHashAlgorithm& stream = *parallel;
    stream.restart();
    stream.update(message.data(), 0, 300);
    stream.finish(message.data(), 300, 700);
    ByteArray digest;
    ASSERT_TRUE(parallel->getHash(HashAlgorithm::SHA1, digest));
    EXPECT_EQ(digestHex(digest), expected.at("sha1 1000"));
    ASSERT_TRUE(parallel->getHash(HashAlgorithm::SHA256, digest));
    EXPECT_EQ(digestHex(digest), expected.at("sha256 1000"));
    // Asking for a type that was not in the list is a failure, not an empty success.
    EXPECT_FALSE(parallel->getHash(HashAlgorithm::MD5, digest));

    const std::uint8_t* found = nullptr;
    std::uint64_t size = 0;
    // Hands out a pointer and a size where getHash fills a ByteArray. Passing null for the
    // pointer's destination is refused even though SHA256 is a member.
    ASSERT_TRUE(parallel->findHash(HashAlgorithm::SHA256, &found, &size));
    EXPECT_EQ(corelib_test::hexOf(found, size), expected.at("sha256 1000"));
    EXPECT_FALSE(parallel->findHash(HashAlgorithm::SHA256, nullptr, &size));
    EXPECT_FALSE(parallel->findHash(HashAlgorithm::MD2, &found, &size));

    for (const auto bad : {0, 13})
    {
        corelib::CArrayNoThrow<HashAlgorithm::HashAlgorithmType> withBad;
        ASSERT_TRUE(withBad.Add(HashAlgorithm::SHA256));
        // The valid SHA256 comes first, so this shows that one bad entry makes the whole creation
        // fail and no shorter set is returned.
        ASSERT_TRUE(withBad.Add(static_cast<HashAlgorithm::HashAlgorithmType>(bad)));
        EXPECT_FALSE(corelib::createParallelHashAlgorithm(withBad));
    }
    // An empty list is refused as well, so a created object has at least one member.
    EXPECT_FALSE(corelib::createParallelHashAlgorithm(corelib::CArrayNoThrow<HashAlgorithm::HashAlgorithmType>()));
}
