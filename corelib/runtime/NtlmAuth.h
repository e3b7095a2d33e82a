#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace corelib
{

// NTLMv2 authentication of HTTP servers and proxies: the negotiate message, the server's challenge and the
// authenticate message that answers it. Only NTLMv2 responses are made; messages travel base64-encoded after
// "NTLM ".
struct NtlmChallenge
{
    std::uint32_t flags = 0;
    std::uint8_t serverChallenge[8] = {};
    std::vector<std::uint8_t> targetInfo;  // the AV pairs, as sent
    bool hasTimestamp = false;             // the AV pairs carry the server's time
    std::uint64_t timestamp = 0;
};

// The credentials of one user: "domain\user" or "domain/user" name a domain, otherwise it is empty.
struct NtlmCredentials
{
    std::string user;
    std::string domain;
    std::string password;
};
NtlmCredentials ntlmSplitUser(const std::string& user, const std::string& password);

// The negotiate message (type 1).
std::vector<std::uint8_t> ntlmNegotiateMessage();
// Reads a challenge message (type 2); false for anything malformed or out of its bounds.
bool ntlmParseChallenge(const std::uint8_t* message, std::size_t length, NtlmChallenge& challenge);

// NTOWFv2: HMAC-MD5 under the MD4 of the UTF-16LE password, over the upper-cased user and the domain.
void ntlmOwfV2(const NtlmCredentials& credentials, std::uint8_t out[16]);

// The authenticate message (type 3) with NTLMv2 and LMv2 responses. `clientChallenge` is 8 random bytes;
// `timestamp` (100-ns units since 1601) is used when the challenge carries none. Empty when the texts
// cannot be converted.
std::vector<std::uint8_t> ntlmAuthenticateMessage(const NtlmChallenge& challenge, const NtlmCredentials& credentials,
                                                  const std::uint8_t clientChallenge[8], std::uint64_t timestamp,
                                                  const std::string& workstation);

// The NTLMv2 proof (NTProofStr) and the blob it covers, and the LMv2 response, as the authenticate message
// carries them.
void ntlmV2Responses(const std::uint8_t owf[16], const NtlmChallenge& challenge, const std::uint8_t clientChallenge[8],
                     std::uint64_t timestamp, std::vector<std::uint8_t>& ntResponse,
                     std::vector<std::uint8_t>& lmResponse);

// The header values: "NTLM " and the base64 of the message. The answer is empty when the challenge value
// holds no valid challenge or no random bytes are available.
std::string ntlmNegotiateValue();
std::string ntlmAnswerValue(const std::string& challengeValue, const std::string& user, const std::string& password);

}  // namespace corelib
