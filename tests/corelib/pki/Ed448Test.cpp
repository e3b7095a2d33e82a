/*
 * Checks Ed448 verification against a published vector and signatures made by the openssl command
 * line program; the library's own part here is verification only. The fixture helper turns a seed
 * number and a length into a key, message and signature by way of temporary files. Tests then
 * verify that result as it is, or change one part of it and expect a refusal. Every test needs an
 * openssl that can sign with Ed448.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SignatureOracle.h"
#include "corelib/pki/eddsa/Ed448.h"
#include "support/TempDir.h"

using namespace corelib_test;

namespace
{

// The library call takes the signature first and the message last, and returns true on success. It
// gets no key or signature length, so callers must supply 57 and 114 bytes.
bool ed448Verify(const Octets& message, const Octets& publicKey, const Octets& signature)
{
    return corelib::ed448VerifyDetached(signature.data(), publicKey.data(), message.empty() ? nullptr : message.data(),
                                        message.size());
}

// Keys and signatures made by openssl from fixed seeds.
class Ed448Test : public ::testing::Test
{
protected:
    struct Signed
    {
        Octets publicKey;
        Octets message;
        Octets signature;
    };

    // Reports problems with EXPECT because the fatal ASSERT macros cannot be used in a function
    // that returns a value. It therefore returns even after a failure, perhaps with a short key or
    // signature, and callers must check HasFailure() before using the result.
    static Signed opensslSigned(std::uint32_t seedNumber, std::size_t length)
    {
        vqtest::TempDir folder("vq-ed448");
        // As the header fixes the length of the seed (its last byte, hex 39, is 57), exactly 57
        // bytes must follow.
        Octets der = octetsFromHex("3047020100300506032b6571043b0439");
        const Octets seed = patternOctets(57, seedNumber);
        der.insert(der.end(), seed.begin(), seed.end());
        const auto key = folder.path() / "key.der";
        const auto pub = folder.path() / "pub.der";
        const auto in = folder.path() / "message";
        const auto out = folder.path() / "signature";
        Signed made;
        // The offset keeps the message's pattern number apart from the seed's: seed 40 goes with
        // message 1040.
        made.message = patternOctets(length, seedNumber + 1000);
        writeOctets(key, der);
        writeOctets(in, made.message);
        EXPECT_TRUE(
            runQuietly("openssl pkey -inform DER -in " + quoted(key) + " -pubout -outform DER -out " + quoted(pub)));
        EXPECT_TRUE(runQuietly("openssl pkeyutl -sign -rawin -keyform DER -inkey " + quoted(key) + " -in " +
                               quoted(in) + " -out " + quoted(out)));
        const Octets spki = readOctets(pub);
        // The raw key is the last 57 bytes of the DER output. The size test keeps the iterator
        // from going before the start when the file is missing or short.
        if (spki.size() >= 57)
            made.publicKey.assign(spki.end() - 57, spki.end());
        made.signature = readOctets(out);
        EXPECT_EQ(made.publicKey.size(), 57u);
        EXPECT_EQ(made.signature.size(), 114u);
        return made;
    }
};

// The group order, little-endian, in 57 bytes.
const Octets kOrder448 =
    octetsFromHex("f34458ab92c27823558fc58d72c26c219036d6ae49db4ec4e923ca7cffffffffffffffffffffffff"
                  "ffffffffffffffffffffffffffffff3f00");

// RFC 8032 section 7.4, the one-octet message without context; openssl signs the same bytes from the seed.
TEST_F(Ed448Test, RfcVectorVerifiesAndAgreesWithOpenSsl)
{
    const Octets seed = octetsFromHex("c4eab05d357007c632f3dbb48489924d552b08fe0c353a0d4a1f00acda2c463afbea67c5e8d287"
                                      "7c5e3bc397a659949ef8021e954e0a12274e");
    const Octets publicKey =
        octetsFromHex("43ba28f430cdff456ae531545f7ecd0ac834a55d9358c0372bfa0c6c6798c0866aea01eb0074"
                      "2802b8438ea4cb82169c235160627b4c3a9480");
    const Octets signature = octetsFromHex(
        "26b8f91727bd62897af15e41eb43c377efb9c610d48f2335cb0bd0087810f4352541b143c4b981b7e18f62de8ccdf633fc1bf037ab7cd7"
        "79805e0dbcc0aae1cbcee1afb2e027df36bc04dcecbf154336c19f0af7e0a6472905e799f1953d2a0ff3348ab21aa4adafd1d234441cf8"
        "07c03a00");
    const Octets message = {0x03};
    EXPECT_TRUE(ed448Verify(message, publicKey, signature));
    EXPECT_FALSE(ed448Verify(Octets{0x04}, publicKey, signature));

    vqtest::TempDir folder("vq-ed448-rfc");
    Octets der = octetsFromHex("3047020100300506032b6571043b0439");
    der.insert(der.end(), seed.begin(), seed.end());
    writeOctets(folder.path() / "key.der", der);
    writeOctets(folder.path() / "message", message);
    ASSERT_TRUE(runQuietly("openssl pkeyutl -sign -rawin -keyform DER -inkey " + quoted(folder.path() / "key.der") +
                           " -in " + quoted(folder.path() / "message") + " -out " +
                           quoted(folder.path() / "signature")));
    // Ed448 signing is deterministic, so openssl must reproduce the typed-in signature byte for
    // byte.
    EXPECT_EQ(readOctets(folder.path() / "signature"), signature);
}

TEST_F(Ed448Test, OpenSslSignaturesVerifyAcrossLengths)
{
    std::uint32_t seedNumber = 1;
    // 135, 136 and 137 lie around the 136-byte block of SHAKE256, the hash inside Ed448; 56 and 57
    // lie around the size of an encoded point.
    for (const std::size_t length : {1u, 56u, 57u, 135u, 136u, 137u, 300u, 4000u})
    {
        SCOPED_TRACE(length);
        const Signed s = opensslSigned(seedNumber++, length);
        // Stops before the verifier could read past a short key or signature. HasFailure() covers
        // the whole test so far, so a failed verification in one round also ends the loop in the
        // next.
        if (HasFailure())
            return;
        EXPECT_TRUE(ed448Verify(s.message, s.publicKey, s.signature));
    }
}

TEST_F(Ed448Test, AlteredInputsFail)
{
    const Signed s = opensslSigned(40, 100);
    ASSERT_FALSE(HasFailure());
    ASSERT_TRUE(ed448Verify(s.message, s.publicKey, s.signature));
    for (const std::size_t bit : {0u, 8u, 799u})
    {
        Octets altered = s.message;
        altered[bit / 8] ^= static_cast<std::uint8_t>(1u << (bit % 8));
        EXPECT_FALSE(ed448Verify(altered, s.publicKey, s.signature)) << "message bit " << bit;
    }
    // R fills bytes 0 to 56 and S bytes 57 to 113. Bit 447 is the highest bit of y in R, and bit
    // 456 is the lowest bit of S (456 / 8 = 57).
    for (const std::size_t bit : {0u, 200u, 447u, 456u, 600u, 900u})
    {
        Octets altered = s.signature;
        altered[bit / 8] ^= static_cast<std::uint8_t>(1u << (bit % 8));
        EXPECT_FALSE(ed448Verify(s.message, s.publicKey, altered)) << "signature bit " << bit;
    }
    for (const std::size_t bit : {0u, 300u, 447u})
    {
        Octets altered = s.publicKey;
        altered[bit / 8] ^= static_cast<std::uint8_t>(1u << (bit % 8));
        EXPECT_FALSE(ed448Verify(s.message, altered, s.signature)) << "key bit " << bit;
    }
}

// Encodings outside the canonical range and scalars at the order are refused before the equation.
TEST_F(Ed448Test, NonCanonicalEncodingsAreRefused)
{
    const Signed s = opensslSigned(50, 33);
    ASSERT_FALSE(HasFailure());
    ASSERT_TRUE(ed448Verify(s.message, s.publicKey, s.signature));

    // y takes 448 bits, which is bytes 0 to 55. Byte 56 carries only the sign of x in bit 7, so
    // its bits 0 to 6 must be zero in the key and in R alike.
    for (int bit = 0; bit < 7; ++bit)
    {
        Octets key = s.publicKey;
        key[56] = static_cast<std::uint8_t>(key[56] | (1u << bit));
        EXPECT_FALSE(ed448Verify(s.message, key, s.signature)) << "key stray bit " << bit;
        Octets signature = s.signature;
        signature[56] = static_cast<std::uint8_t>(signature[56] | (1u << bit));
        EXPECT_FALSE(ed448Verify(s.message, s.publicKey, signature)) << "R stray bit " << bit;
    }
    Octets atOrder = s.signature;
    // S starts at byte 57, after R. The order stands for the same scalar as zero, so only a strict
    // range check tells them apart.
    std::copy(kOrder448.begin(), kOrder448.end(), atOrder.begin() + 57);
    EXPECT_FALSE(ed448Verify(s.message, s.publicKey, atOrder));

    // y = p, and the two points with x = 0 (y = 1, y = p - 1), whatever the sign bit.
    Octets yIsP(57, 0xFF);
    yIsP[28] = 0xFE;
    yIsP[56] = 0;
    Octets yIsOne(57, 0);
    yIsOne[0] = 1;
    Octets yIsMinusOne = yIsP;
    yIsMinusOne[0] = 0xFE;
    // The loop variable is a copy, so the sign bit can be set in it for the second check.
    for (Octets key : {yIsP, yIsOne, yIsMinusOne})
    {
        EXPECT_FALSE(ed448Verify(s.message, key, s.signature));
        key[56] = 0x80;
        EXPECT_FALSE(ed448Verify(s.message, key, s.signature));
    }
    // The signature covers 33 bytes, so a length of zero must fail, whether the pointer is real or
    // null.
    EXPECT_FALSE(corelib::ed448VerifyDetached(s.signature.data(), s.publicKey.data(), s.message.data(), 0));
    EXPECT_FALSE(corelib::ed448VerifyDetached(s.signature.data(), s.publicKey.data(), nullptr, 0));
}

}  // namespace
