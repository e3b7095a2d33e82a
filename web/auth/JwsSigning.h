#pragma once

#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "common/vocabulary/tokens/JwsAlgorithm.h"

// OpenSSL's key type, named without its headers.
struct evp_pkey_st;

namespace jws
{

class signature_error : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Builds one compact JWS. The header holds "alg" from the start; callers add further members ("kid",
// "typ") with their names and values as JSON text, quotes included.
class Signer
{
public:
    explicit Signer(algorithm alg);

    // base64url(header) "." base64url(payload) and, for HS256, "." base64url(HMAC-SHA-256 under key).
    // "none" gives the signing input alone; RS256 gives an empty text: the server never signs with RSA.
    std::string sign() const;

    // Quoted member name -> JSON value text; the map's order is the order written.
    std::map<std::string, std::string> header;
    std::string payload;
    algorithm alg;
    std::string key;
};

// 32 bytes of HMAC-SHA-256; signature_error "Signing error (<OpenSSL code>)" when OpenSSL fails.
std::string hmacSha256(std::string_view data, std::string_view key);

// Equal length and equal bytes, in time that does not depend on where the first difference lies.
bool constantTimeEquals(std::string_view left, std::string_view right) noexcept;

// Checks the signature of a compact token: the callback gets the signing input (everything before
// the last '.') and the decoded signature bytes. signature_error "Invalid signature" when there is no
// '.', the signature is empty or the callback refuses; "Invalid input data" when it is not base64url.
void verify(const std::string& compact, const std::function<bool(std::string_view, std::string_view)>& check);

struct PublicKeyDeleter
{
    void operator()(evp_pkey_st* key) const noexcept;
};
using PublicKey = std::unique_ptr<evp_pkey_st, PublicKeyDeleter>;

// An RSA public key of a JSON Web Key's modulus and exponent (unsigned big-endian bytes); empty on any
// failure.
PublicKey makeRsaPublicKey(std::string_view modulus, std::string_view exponent);

// RSASSA-PKCS1-v1_5 with SHA-256 over data; false for a wrong signature or any OpenSSL failure.
bool verifyRsaSha256(evp_pkey_st& key, std::string_view data, std::string_view signature) noexcept;

}  // namespace jws
