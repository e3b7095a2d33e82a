/*
 * Exercises compact token signing and checking from both ends: tokens are built by the signer and
 * taken apart again, and ready-made tokens are handed to verification with a callback that decides
 * on the signature. The HMAC is checked against a known vector and then reused as the expected
 * value for a signed token. For RSA the test makes its own key pair, signs directly with OpenSSL
 * and lets the code under test check the result from the modulus and exponent alone.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>

#include "common/utils/Base64Url.h"
#include "common/utils/HexText.h"
#include "web/auth/JwsSigning.h"

namespace
{

// The callback ignores its arguments and returns a fixed answer, so the result shows whether
// parsing or the callback refused the token. Exceptions of other types pass through and fail the
// calling test.
std::string errorOf(const std::string& compact, bool accept)
{
    try
    {
        jws::verify(compact, [accept](std::string_view, std::string_view) { return accept; });
        return "valid";
    }
    catch (const jws::signature_error& e)
    {
        return e.what();
    }
}

TEST(TokenSigningTest, CompactFormsOfTheThreeAlgorithms)
{
    jws::Signer none(jws::algorithm::none);
    none.payload = R"({"sub":"x"})";
    // Names and values are put in as finished JSON text, quotes included. "typ" is set before
    // "kid", yet the decoded header below reads alg, kid, typ, so insertion order does not decide
    // the output.
    none.header["\"typ\""] = "\"JWT\"";
    none.header["\"kid\""] = "\"k1\"";
    const std::string unsigned_ = none.sign();
    EXPECT_EQ(unsigned_.find('.'), unsigned_.rfind('.'));  // two segments, no trailing '.'
    EXPECT_EQ(base64::decodeUrl(unsigned_.substr(0, unsigned_.find('.'))), R"({"alg":"none","kid":"k1","typ":"JWT"})");

    jws::Signer rsa(jws::algorithm::RS256);
    rsa.payload = "{}";
    // Signing with RS256 gives an empty string here, not an exception, so a caller has to check
    // for it.
    EXPECT_EQ(rsa.sign(), "");

    jws::Signer hmac(jws::algorithm::HS256);
    hmac.payload = R"({"a":1})";
    hmac.key = "secret";
    const std::string token = hmac.sign();
    const std::size_t dot = token.rfind('.');
    // The signature covers the encoded header, the dot and the encoded payload, which is all the
    // text before the last dot. Its segment holds the raw digest in base64url, not hex.
    EXPECT_EQ(base64::decodeUrl(token.substr(dot + 1)), jws::hmacSha256(token.substr(0, dot), "secret"));
    EXPECT_EQ(base64::decodeUrl(token.substr(token.find('.') + 1, dot - token.find('.') - 1)), R"({"a":1})");
}

TEST(TokenSigningTest, HmacOfTheRfcVectorAndAnEmptyKey)
{
    // RFC 4231 test case 2.
    EXPECT_EQ(utils::toHexString(jws::hmacSha256("what do ya want for nothing?", "Jefe").data(), 32, true),
              "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
    // An empty key is accepted and still gives a full 32-byte digest.
    EXPECT_EQ(jws::hmacSha256("data", "").size(), 32u);
}

TEST(TokenSigningTest, VerificationRefusals)
{
    struct Case
    {
        std::string compact;
        bool accept;
        const char* result;
    };
    // The first three rows fail although the callback would accept: no dot, an empty signature,
    // and "*", which is outside the base64url alphabet and has its own message. The last two rows
    // share one token and differ only in the callback's answer.
    const Case cases[] = {
        {"no-dot-at-all", true, "Invalid signature"},
        {"aGVhZGVy.cGF5bG9hZA.", true, "Invalid signature"},
        {"aGVhZGVy.cGF5bG9hZA.c2ln*", true, "Invalid input data"},
        {"aGVhZGVy.cGF5bG9hZA.c2ln", false, "Invalid signature"},
        {"aGVhZGVy.cGF5bG9hZA.c2ln", true, "valid"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(errorOf(c.compact, c.accept), c.result) << c.compact;

    std::string input;
    std::string signature;
    // The split is at the last dot, so "a.b.c2ln" gives the input "a.b", and "c2ln" arrives
    // already decoded as "sig". The views are copied into strings to be read after the call.
    jws::verify("a.b.c2ln", [&](std::string_view i, std::string_view s) {
        input = i;
        signature = s;
        return true;
    });
    EXPECT_EQ(input, "a.b");
    EXPECT_EQ(signature, "sig");
}

TEST(TokenSigningTest, ConstantTimeComparison)
{
    EXPECT_TRUE(jws::constantTimeEquals("", ""));
    EXPECT_TRUE(jws::constantTimeEquals("abc", "abc"));
    EXPECT_FALSE(jws::constantTimeEquals("abc", "abd"));
    EXPECT_FALSE(jws::constantTimeEquals("abc", "ab"));
    // The explicit length 3 keeps the bytes behind the NUL; a comparison that stopped there would
    // see "a" twice and report equality.
    EXPECT_FALSE(jws::constantTimeEquals(std::string("a\0b", 3), std::string("a\0c", 3)));
}

TEST(TokenSigningTest, RsaKeyFromModulusAndExponentChecksSignatures)
{
    std::unique_ptr<EVP_PKEY, jws::PublicKeyDeleter> privateKey(EVP_RSA_gen(2048));
    ASSERT_TRUE(privateKey);
    // Starting from null makes OpenSSL allocate the numbers, which the test then owns and frees
    // once their bytes are copied.
    BIGNUM* n = nullptr;
    BIGNUM* e = nullptr;
    ASSERT_EQ(EVP_PKEY_get_bn_param(privateKey.get(), OSSL_PKEY_PARAM_RSA_N, &n), 1);
    ASSERT_EQ(EVP_PKEY_get_bn_param(privateKey.get(), OSSL_PKEY_PARAM_RSA_E, &e), 1);
    // Gives the big-endian bytes without leading zeros, the form handed to makeRsaPublicKey: 256
    // bytes for a 2048-bit modulus.
    auto bytesOf = [](const BIGNUM* number) {
        std::string bytes(static_cast<std::size_t>(BN_num_bytes(number)), '\0');
        BN_bn2bin(number, reinterpret_cast<unsigned char*>(bytes.data()));
        return bytes;
    };
    const std::string modulus = bytesOf(n);
    const std::string exponent = bytesOf(e);
    BN_free(n);
    BN_free(e);

    const std::string data = "header.payload";
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    std::size_t length = 0;
    ASSERT_EQ(EVP_DigestSignInit(context, nullptr, EVP_sha256(), nullptr, privateKey.get()), 1);
    // With a null buffer this call only reports the space needed; the second call writes the
    // signature.
    ASSERT_EQ(
        EVP_DigestSign(context, nullptr, &length, reinterpret_cast<const unsigned char*>(data.data()), data.size()), 1);
    std::string signature(length, '\0');
    ASSERT_EQ(EVP_DigestSign(context, reinterpret_cast<unsigned char*>(signature.data()), &length,
                             reinterpret_cast<const unsigned char*>(data.data()), data.size()),
              1);
    EVP_MD_CTX_free(context);

    jws::PublicKey key = jws::makeRsaPublicKey(modulus, exponent);
    ASSERT_TRUE(key);
    EXPECT_TRUE(jws::verifyRsaSha256(*key, data, signature));
    EXPECT_FALSE(jws::verifyRsaSha256(*key, "header.payloaD", signature));
    // One flipped bit in the signature must be enough for a refusal, just as one changed letter in
    // the data is above.
    signature[10] ^= 1;
    EXPECT_FALSE(jws::verifyRsaSha256(*key, data, signature));
}

}  // namespace
