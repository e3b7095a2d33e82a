/*
 * Builds and checks compact JWS texts on top of OpenSSL. Signer::sign joins the encoded header and
 * payload and appends an HMAC, while verify takes a token apart again and leaves the actual check
 * to its callback. hmacSha256 with constantTimeEquals, or verifyRsaSha256 with a key from
 * makeRsaPublicKey, can serve inside that callback. Failures come out as signature_error in the
 * first group and as an empty key or false in the RSA functions.
 */
#include "web/auth/JwsSigning.h"

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/param_build.h>

#include "common/utils/Base64Url.h"

namespace jws
{

namespace jws_signing_detail
{

// These deleters let unique_ptr release the OpenSSL objects on every return path, including the
// early ones.
struct BignumDeleter
{
    void operator()(BIGNUM* number) const noexcept { BN_free(number); }
};
struct ParamBuildDeleter
{
    void operator()(OSSL_PARAM_BLD* build) const noexcept { OSSL_PARAM_BLD_free(build); }
};
struct ParamsDeleter
{
    void operator()(OSSL_PARAM* params) const noexcept { OSSL_PARAM_free(params); }
};
struct ContextDeleter
{
    void operator()(EVP_PKEY_CTX* context) const noexcept { EVP_PKEY_CTX_free(context); }
};
struct DigestContextDeleter
{
    void operator()(EVP_MD_CTX* context) const noexcept { EVP_MD_CTX_free(context); }
};

// Reads the bytes as an unsigned big-endian number: 01 00 01 becomes 65537. The result is null
// when OpenSSL cannot allocate it, so callers have to test it.
std::unique_ptr<BIGNUM, BignumDeleter> toBignum(std::string_view bytes)
{
    return std::unique_ptr<BIGNUM, BignumDeleter>(
        BN_bin2bn(reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()), nullptr));
}

}  // namespace jws_signing_detail

// Writes "alg" into the header once. Assigning the public alg member later changes how sign works
// but not what the header says.
Signer::Signer(algorithm value) : alg(value)
{
    header["\"alg\""] = "\"" + std::string(algorithmName(value).value_or("")) + "\"";
}

std::string Signer::sign() const
{
    if (alg == algorithm::RS256)
        return {};
    // Names and values are joined as they stand, without escaping, so they must already be valid
    // JSON. The map sorts them: "alg" comes before "kid", and "kid" before "typ".
    std::string headerJson = "{";
    bool first = true;
    for (const auto& [name, value] : header)
    {
        if (!first)
            headerJson += ',';
        first = false;
        headerJson += name;
        headerJson += ':';
        headerJson += value;
    }
    headerJson += '}';
    // The signature covers the encoded text with its '.', not the raw JSON. This is the same text
    // that verify passes to its callback.
    std::string input = base64::encodeUrl(headerJson) + "." + base64::encodeUrl(payload);
    if (alg == algorithm::none)
        return input;
    const std::string signature = hmacSha256(input, key);
    return input + "." + base64::encodeUrl(signature);
}

std::string hmacSha256(std::string_view data, std::string_view key)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // HMAC refuses a null key pointer even for an empty key.
    static const unsigned char emptyKey = 0;
    const void* keyBytes = key.empty() ? static_cast<const void*>(&emptyKey) : key.data();
    // The buffer fits the largest OpenSSL digest; HMAC sets length to 32 for SHA-256, and only
    // that many bytes are returned.
    if (!HMAC(EVP_sha256(), keyBytes, static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(data.data()),
              data.size(), digest, &length))
        throw signature_error("Signing error (" + std::to_string(ERR_get_error()) + ")");
    return std::string(reinterpret_cast<const char*>(digest), length);
}

bool constantTimeEquals(std::string_view left, std::string_view right) noexcept
{
    // The length of a MAC or a digest is no secret; only the bytes are compared in constant time.
    if (left.size() != right.size())
        return false;
    // CRYPTO_memcmp reads left.size() bytes from both sides, which the length test above makes
    // valid. Empty views may hold null pointers and are settled without the call.
    return left.empty() || CRYPTO_memcmp(left.data(), right.data(), left.size()) == 0;
}

// Splits at the last '.': for "aa.bb.cc" the callback gets "aa.bb" and the decoded bytes of "cc".
// A decoding error is turned into signature_error, so callers need to handle one type for a bad
// token.
void verify(const std::string& compact, const std::function<bool(std::string_view, std::string_view)>& check)
{
    const std::size_t dot = compact.rfind('.');
    if (dot == std::string::npos)
        throw signature_error("Invalid signature");
    std::string signature;
    try
    {
        signature = base64::decodeUrl(std::string_view(compact).substr(dot + 1));
    }
    catch (const base64::decode_error&)
    {
        throw signature_error("Invalid input data");
    }
    // The empty test comes first, so for "aa.bb." the callback is not asked at all.
    if (signature.empty() || !check(std::string_view(compact).substr(0, dot), signature))
        throw signature_error("Invalid signature");
}

void PublicKeyDeleter::operator()(evp_pkey_st* key) const noexcept
{
    EVP_PKEY_free(key);
}

PublicKey makeRsaPublicKey(std::string_view modulus, std::string_view exponent)
{
    using namespace jws_signing_detail;
    auto n = toBignum(modulus);
    auto e = toBignum(exponent);
    std::unique_ptr<OSSL_PARAM_BLD, ParamBuildDeleter> build(OSSL_PARAM_BLD_new());
    // The builder keeps pointers to the numbers until OSSL_PARAM_BLD_to_param has run, so n and e
    // must live at least that long.
    if (!n || !e || !build || !OSSL_PARAM_BLD_push_BN(build.get(), OSSL_PKEY_PARAM_RSA_N, n.get()) ||
        !OSSL_PARAM_BLD_push_BN(build.get(), OSSL_PKEY_PARAM_RSA_E, e.get()))
        return {};
    std::unique_ptr<OSSL_PARAM, ParamsDeleter> params(OSSL_PARAM_BLD_to_param(build.get()));
    std::unique_ptr<EVP_PKEY_CTX, ContextDeleter> context(EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr));
    EVP_PKEY* key = nullptr;
    if (!params || !context || EVP_PKEY_fromdata_init(context.get()) <= 0 ||
        EVP_PKEY_fromdata(context.get(), &key, EVP_PKEY_KEYPAIR, params.get()) <= 0)
    {
        // OpenSSL keeps errors in a queue per thread. An entry left here could later show up as
        // the code in an unrelated hmacSha256 failure, which reads the oldest one.
        ERR_clear_error();
        return {};
    }
    // From here the PublicKey owns the key and frees it through PublicKeyDeleter.
    return PublicKey(key);
}

bool verifyRsaSha256(evp_pkey_st& key, std::string_view data, std::string_view signature) noexcept
{
    using namespace jws_signing_detail;
    std::unique_ptr<EVP_MD_CTX, DigestContextDeleter> context(EVP_MD_CTX_new());
    // EVP_DigestVerify gives 1 only for a good signature, 0 for a wrong one and possibly a
    // negative value for other errors. A plain truth test would take a negative value for success,
    // hence the comparison with 1.
    const bool ok =
        context && EVP_DigestVerifyInit(context.get(), nullptr, EVP_sha256(), nullptr, &key) == 1 &&
        EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char*>(signature.data()), signature.size(),
                         reinterpret_cast<const unsigned char*>(data.data()), data.size()) == 1;
    if (!ok)
        ERR_clear_error();
    return ok;
}

}  // namespace jws
