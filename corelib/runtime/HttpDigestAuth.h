#pragma once

#include <cstdint>
#include <string>

namespace corelib
{

// HTTP Digest access authentication of RFC 7616 with MD5 and SHA-256 (and their "-sess" forms), qop "auth"
// or no qop at all; "auth-int" alone is not answered.
struct DigestChallenge
{
    std::string realm;
    std::string nonce;
    std::string opaque;
    std::string algorithm = "MD5";  // as the challenge names it
    bool qopAuth = false;           // "auth" is among the offered qop values
    bool qopOffered = false;
    bool stale = false;
};

// Parses one challenge value ("Digest realm=..., nonce=..."). False when the value is no Digest challenge,
// misses realm or nonce, or asks for an algorithm or qop that cannot be answered.
bool parseDigestChallenge(const std::string& value, DigestChallenge& challenge);

// The Authorization (or Proxy-Authorization) value answering the challenge for the method and request
// target, with the given client nonce and nonce count. Empty when a user name or password cannot be carried
// (a control character in the name).
std::string digestAuthorization(const DigestChallenge& challenge, const std::string& user, const std::string& password,
                                const std::string& method, const std::string& uri, const std::string& clientNonce,
                                std::uint32_t nonceCount);

// A fresh client nonce: 16 random bytes in hexadecimal; empty when no random bytes are available.
std::string digestClientNonce();

}  // namespace corelib
