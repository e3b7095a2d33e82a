/*
 * Checks Ed25519 key derivation, signing and verification against published vectors and the
 * openssl command line program, then checks that altered or malformed input is refused. Small
 * wrappers turn byte vectors into the raw pointers the library takes, and the tests expect 0 for
 * an accepted signature and -1 for a refused one. The openssl helper passes seeds, messages and
 * results through files, so the two tests that use it need a working openssl that can sign Ed25519
 * with -rawin. The remaining tests make their signatures with the library itself and need no
 * outside program.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SignatureOracle.h"
#include "corelib/pki/eddsa/Ed25519.h"
#include "support/TempDir.h"

using namespace corelib_test;

namespace
{

// All fields but the name are hex text that the test decodes with octetsFromHex. The secret key is
// the 32-byte seed, not the expanded scalar.
struct Ed25519Vector
{
    const char* name;
    const char* secretKey;
    const char* publicKey;
    const char* message;
    const char* signature;
};

// RFC 8032 section 7.1, tests 1 to 3.
const Ed25519Vector kRfcVectors[] = {
    {"empty", "9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60",
     "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a", "",
     "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e39701cf9b46bd25bf5f0595bbe24"
     "655141438e7a100b"},
    {"one byte", "4ccd089b28ff96da9db6c346ec114e0f5b8a319f35aba624da8cf6ed4fb8a6fb",
     "3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c", "72",
     "92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da085ac1e43e15996e458f3613d0f11d8c387b2eaeb4302aee"
     "b00d291612bb0c00"},
    {"two bytes", "c5aa8df43f9f837bedb7442f31dcb7b166d38535076f094b85ce3a2e0b4458f7",
     "fc51cd8e6218a1a38da47ed00230f0580816ed13ba3303ac5deb911548908025", "af82",
     "6291d657deec24024827e69c3abe01a30ce548a284743a445e3680d7db5ac3ac18ff9b538d16f290ae67f760984dc6594a7c15e9716ed28d"
     "c027beceea1ec40a"},
};

// The group order, little-endian.
const Octets kEd25519Order = octetsFromHex("edd3f55c1a631258d69cf7a2def9de1400000000000000000000000000000010");

// Needs b to be at least as long as a. A carry out of the last byte is dropped, which cannot
// happen when S and the order are added: both stay below 2^253, so the sum fits in 32 bytes.
Octets addLittleEndian(const Octets& a, const Octets& b)
{
    Octets sum(a.size());
    unsigned carry = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
    {
        // The carry holds the whole column sum until it is shifted: 0xed + 0x20 gives 0x10d, so
        // 0x0d is stored and 1 moves to the next byte.
        carry += static_cast<unsigned>(a[i]) + b[i];
        sum[i] = static_cast<std::uint8_t>(carry);
        carry >>= 8;
    }
    return sum;
}

// Key and signature lengths are not passed on, so the vectors must hold 32 and 64 bytes. An empty
// message goes in as an explicit null, because data() of an empty vector may or may not be null.
int edVerify(const Octets& message, const Octets& publicKey, const Octets& signature)
{
    return corelib::ed25519Verify(message.empty() ? nullptr : message.data(), message.size(), publicKey.data(),
                                  signature.data());
}

Octets edSign(const Octets& message, const Octets& secretKey)
{
    // The result buffer is sized before the call because the library gets only a pointer to write
    // through.
    Octets signature(64);
    corelib::ed25519Sign(message.empty() ? nullptr : message.data(), message.size(), secretKey.data(),
                         signature.data());
    return signature;
}

Octets edPublicKeyOf(const Octets& secretKey)
{
    Octets publicKey(32);
    corelib::ed25519PublicKey(secretKey.data(), publicKey.data());
    return publicKey;
}

// openssl's public key and signature for a seed: the seed wrapped as PKCS #8, the signature over the raw
// message.
class Ed25519OpenSsl
{
public:
    Ed25519OpenSsl() : m_folder("vq-ed25519") {}

    bool sign(const Octets& seed, const Octets& message, Octets& publicKey, Octets& signature)
    {
        // The header already states the length of what follows (its last byte, hex 20, is 32), so
        // a seed of another size would make a malformed key file.
        Octets der = octetsFromHex("302e020100300506032b657004220420");
        der.insert(der.end(), seed.begin(), seed.end());
        const auto key = m_folder.path() / "key.der";
        const auto pub = m_folder.path() / "pub.der";
        const auto in = m_folder.path() / "message";
        const auto out = m_folder.path() / "signature";
        writeOctets(key, der);
        writeOctets(in, message);
        // Either command failing ends the call before any output is read, so files left in the
        // shared folder by an earlier call are not taken for new results.
        if (!runQuietly("openssl pkey -inform DER -in " + quoted(key) + " -pubout -outform DER -out " + quoted(pub)) ||
            !runQuietly("openssl pkeyutl -sign -rawin -keyform DER -inkey " + quoted(key) + " -in " + quoted(in) +
                        " -out " + quoted(out)))
            return false;
        const Octets spki = readOctets(pub);
        if (spki.size() < 32)
            return false;
        // The DER public key ends with the raw 32-byte point, so the tail is taken and the header
        // needs no parsing. The key is already filled in if the signature size check below then
        // returns false.
        publicKey.assign(spki.end() - 32, spki.end());
        signature = readOctets(out);
        return signature.size() == 64;
    }

private:
    // One folder serves every call on the object; each call writes the same four file names again.
    vqtest::TempDir m_folder;
};

TEST(Ed25519, RfcVectorsSignVerifyAndAgreeWithOpenSsl)
{
    Ed25519OpenSsl openssl;
    for (const Ed25519Vector& v : kRfcVectors)
    {
        SCOPED_TRACE(v.name);
        const Octets seed = octetsFromHex(v.secretKey);
        const Octets publicKey = octetsFromHex(v.publicKey);
        const Octets message = octetsFromHex(v.message);
        const Octets signature = octetsFromHex(v.signature);
        // The typed-in vector is what openssl makes from the same seed (openssl pkeyutl cannot read an
        // empty message: that vector stands on its own).
        if (!message.empty())
        {
            Octets opensslPublic;
            Octets opensslSignature;
            // A fatal assertion, since after a failed run the two vectors may be empty or only
            // partly filled and comparing them would say nothing.
            ASSERT_TRUE(openssl.sign(seed, message, opensslPublic, opensslSignature));
            EXPECT_EQ(opensslPublic, publicKey);
            EXPECT_EQ(opensslSignature, signature);
        }

        EXPECT_EQ(edPublicKeyOf(seed), publicKey);
        EXPECT_EQ(edSign(message, seed), signature);
        EXPECT_EQ(edVerify(message, publicKey, signature), 0);
        // The detached form must agree with the plain one. It gets message.data() unchanged, so
        // for the empty vector the pointer is whatever an empty vector returns, with length 0.
        EXPECT_EQ(corelib::ed25519VerifyDetached(message.data(), message.size(), publicKey.data(), signature.data()),
                  0);
    }
}

// Fresh seeds and messages across the SHA-512 block boundaries: signing is deterministic, so our signature
// must equal openssl's byte for byte, and both verify.
TEST(Ed25519, SignaturesEqualOpenSslsForManySeedsAndLengths)
{
    Ed25519OpenSsl openssl;
    // SHA-512 works in 128-byte blocks and needs 17 bytes for padding, so 111 bytes still fit one
    // block and 112 do not. Ed25519 also hashes R and the public key, 64 bytes together, ahead of
    // the message, which makes length 64 fill a block exactly.
    const std::size_t lengths[] = {1, 31, 32, 63, 64, 65, 111, 112, 127, 128, 129, 1000, 5000};
    std::uint32_t seedNumber = 1;
    for (const std::size_t length : lengths)
    {
        SCOPED_TRACE(length);
        // The counter moves on for the seed and again for the message, so no number is used twice:
        // length 1 takes 1 and 2, length 31 takes 3 and 4.
        const Octets seed = patternOctets(32, seedNumber++);
        const Octets message = patternOctets(length, seedNumber++);
        Octets publicKey;
        Octets signature;
        ASSERT_TRUE(openssl.sign(seed, message, publicKey, signature));
        EXPECT_EQ(edPublicKeyOf(seed), publicKey);
        EXPECT_EQ(edSign(message, seed), signature);
        EXPECT_EQ(edVerify(message, publicKey, signature), 0);
    }
}

TEST(Ed25519, AnyAlteredInputFails)
{
    const Octets seed = patternOctets(32, 77);
    const Octets message = patternOctets(200, 78);
    const Octets publicKey = edPublicKeyOf(seed);
    const Octets signature = edSign(message, seed);
    // The unaltered signature has to pass first; otherwise the refusals below would prove nothing.
    ASSERT_EQ(edVerify(message, publicKey, signature), 0);

    for (const std::size_t bit : {0u, 7u, 100u, 1599u})
    {
        Octets altered = message;
        // Bit 100 is bit 4 of byte 12, so that byte is changed by 0x10. The last position, 1599,
        // is the top bit of the 200-byte message.
        altered[bit / 8] ^= static_cast<std::uint8_t>(1u << (bit % 8));
        EXPECT_EQ(edVerify(altered, publicKey, signature), -1) << "message bit " << bit;
    }
    // Bits 0 to 255 are R and bits 256 to 511 are S, so both halves are covered. Bit 255 is the
    // sign of x in R.
    for (const std::size_t bit : {0u, 9u, 200u, 247u, 255u, 256u, 300u, 500u})
    {
        Octets altered = signature;
        altered[bit / 8] ^= static_cast<std::uint8_t>(1u << (bit % 8));
        EXPECT_EQ(edVerify(message, publicKey, altered), -1) << "signature bit " << bit;
    }
    // Bit 254 is the highest bit of y and bit 255 the sign of x.
    for (const std::size_t bit : {0u, 128u, 254u, 255u})
    {
        Octets altered = publicKey;
        altered[bit / 8] ^= static_cast<std::uint8_t>(1u << (bit % 8));
        EXPECT_EQ(edVerify(message, altered, signature), -1) << "key bit " << bit;
    }
    Octets shorter(message.begin(), message.end() - 1);
    EXPECT_EQ(edVerify(shorter, publicKey, signature), -1);
}

// A signature has one valid form: S + L names the same scalar but is refused, as are S = L and any S with
// one of the top three bits set.
TEST(Ed25519, ScalarsAtOrAboveTheOrderAreRefused)
{
    const Octets seed = patternOctets(32, 5);
    const Octets publicKey = edPublicKeyOf(seed);
    int checked = 0;
    for (std::uint32_t n = 0; n < 40; ++n)
    {
        const Octets message = patternOctets(20, 100 + n);
        const Octets signature = edSign(message, seed);
        ASSERT_EQ(edVerify(message, publicKey, signature), 0);
        const Octets s(signature.begin() + 32, signature.end());
        const Octets sPlusL = addLittleEndian(s, kEd25519Order);
        // The order ends in 0x10, so a sum normally ends between 0x10 and 0x1f. Only an S close to
        // the order itself carries into 0x20.
        if (sPlusL[31] >= 0x20)
            continue;  // would fail the top-bits test alone
        // R is kept, so the hash over R, key and message is unchanged, and adding L to the scalar
        // does not move the point S times B. The equation would still hold; only a range check on
        // S can refuse this signature.
        Octets malleated(signature.begin(), signature.begin() + 32);
        malleated.insert(malleated.end(), sPlusL.begin(), sPlusL.end());
        EXPECT_EQ(edVerify(message, publicKey, malleated), -1);
        ++checked;
    }
    // Without this the loop could skip every round and still pass.
    EXPECT_GT(checked, 0);

    const Octets message = patternOctets(20, 9);
    Octets signature = edSign(message, seed);
    // S equal to L is the smallest value out of range, so this catches a comparison that allows
    // equality.
    std::copy(kEd25519Order.begin(), kEd25519Order.end(), signature.begin() + 32);
    EXPECT_EQ(edVerify(message, publicKey, signature), -1);
    // Signs again because the copy above overwrote S.
    signature = edSign(message, seed);
    // This is bit 253 of S. A genuine S is below 2^253, so the bit was clear and setting it does
    // change the signature.
    signature[63] |= 0x20;
    EXPECT_EQ(edVerify(message, publicKey, signature), -1);
}

TEST(Ed25519, KeysWithoutAPointAreRefused)
{
    // y = 2, 7 and 8 have no x on the curve: (y^2 - 1) / (d y^2 + 1) is not a square for them.
    const Octets seed = patternOctets(32, 6);
    const Octets message = patternOctets(10, 7);
    const Octets signature = edSign(message, seed);
    for (const std::uint8_t y : {2, 7, 8})
    {
        // The encoding is little-endian, so a small y sits in byte 0, and the zero top byte leaves
        // the sign of x clear.
        Octets key(32, 0);
        key[0] = y;
        EXPECT_EQ(edVerify(message, key, signature), -1) << int(y);
    }
}

TEST(Ed25519, EmptyMessageWithNullPointerVerifies)
{
    const Octets seed = patternOctets(32, 11);
    const Octets publicKey = edPublicKeyOf(seed);
    Octets signature(64);
    corelib::ed25519Sign(nullptr, 0, seed.data(), signature.data());
    EXPECT_EQ(corelib::ed25519Verify(nullptr, 0, publicKey.data(), signature.data()), 0);
    // One zero byte is a different message from no bytes at all, so the signature of the empty
    // message must not cover it.
    const std::uint8_t one = 0;
    EXPECT_EQ(corelib::ed25519Verify(&one, 1, publicKey.data(), signature.data()), -1);
}

}  // namespace
