/*
 * Builds the client's side of an NTLMv2 handshake as HTTP header values. ntlmNegotiateValue gives
 * the opening message; the server's challenge then goes to ntlmAnswerValue, which decodes it,
 * reads it with ntlmParseChallenge and has ntlmAuthenticateMessage derive the key, compute the
 * responses and lay out the final message. Nothing is kept between the two calls: the answer is
 * made from the challenge, the credentials, the clock and fresh random bytes. An answer that
 * cannot be built is an empty string.
 */
#include "corelib/runtime/NtlmAuth.h"

#include "corelib/runtime/Base64Codec.h"
#include "corelib/runtime/FileTimesRecord.h"
#include "corelib/runtime/Md4.h"
#include "corelib/runtime/Utf8Codec.h"

#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <cstring>

namespace corelib
{

namespace
{

constexpr std::uint8_t kNtlmSignature[8] = {'N', 'T', 'L', 'M', 'S', 'S', 'P', 0};
constexpr std::uint32_t kNegotiateUnicode = 0x00000001;
constexpr std::uint32_t kNegotiateOem = 0x00000002;
constexpr std::uint32_t kRequestTarget = 0x00000004;
constexpr std::uint32_t kNegotiateNtlm = 0x00000200;
constexpr std::uint32_t kNegotiateAlwaysSign = 0x00008000;
constexpr std::uint32_t kNegotiateExtendedSecurity = 0x00080000;
constexpr std::uint32_t kNegotiateTargetInfo = 0x00800000;
constexpr std::uint32_t kNegotiate128 = 0x20000000;
constexpr std::uint32_t kNegotiate56 = 0x80000000;
// Serves as the offer in the first message and as a mask in the last one, so a flag added here
// changes both.
constexpr std::uint32_t kOurFlags = kNegotiateUnicode | kNegotiateOem | kRequestTarget | kNegotiateNtlm |
                                    kNegotiateAlwaysSign | kNegotiateExtendedSecurity | kNegotiate128 | kNegotiate56;
constexpr std::uint16_t kAvEol = 0;
constexpr std::uint16_t kAvTimestamp = 7;
// A peer's challenge is small; anything larger is refused before it is decoded.
constexpr std::size_t kMaxChallengeText = 8192;

// Numbers go out low byte first on any host: 0x0102 becomes 02 01.
void putU16(std::vector<std::uint8_t>& out, std::uint16_t value)
{
    out.push_back(static_cast<std::uint8_t>(value));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}

void putU32(std::vector<std::uint8_t>& out, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// Reads without a bounds check; the callers make sure that the bytes are there.
std::uint16_t readU16(const std::uint8_t* p)
{
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

std::uint32_t readU32(const std::uint8_t* p)
{
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

std::vector<std::uint8_t> utf16le(const std::u16string& text)
{
    std::vector<std::uint8_t> bytes;
    bytes.reserve(text.size() * 2);
    for (const char16_t unit : text)
    {
        bytes.push_back(static_cast<std::uint8_t>(unit));
        bytes.push_back(static_cast<std::uint8_t>(unit >> 8));
    }
    return bytes;
}

// Upper case as NTLM asks for it; letters beyond Latin-1 stay as they are.
std::u16string upperCase(std::u16string text)
{
    for (char16_t& unit : text)
        if ((unit >= u'a' && unit <= u'z') || (unit >= 0xE0 && unit <= 0xFE && unit != 0xF7))
            unit = static_cast<char16_t>(unit - 0x20);
    return text;
}

void hmacMd5(const std::uint8_t* key, std::size_t keyLength, const std::vector<std::uint8_t>& data,
             std::uint8_t out[16])
{
    unsigned int length = 16;
    // A failed HMAC, as where MD5 is disabled, leaves zero bytes, so no uninitialised stack
    // content gets into a message.
    if (HMAC(EVP_md5(), key, static_cast<int>(keyLength), data.data(), data.size(), out, &length) == nullptr)
        std::memset(out, 0, 16);
}

std::string base64Of(const std::vector<std::uint8_t>& bytes)
{
    // The first call only learns the size, the second one encodes.
    std::size_t needed = 0;
    base64Encode(bytes.data(), bytes.size(), nullptr, 0, &needed);
    std::string text(needed, '\0');
    std::size_t written = 0;
    if (!base64Encode(bytes.data(), bytes.size(), text.data(), text.size(), &written))
        return std::string();
    // Base64 text holds no zero byte, so cutting at the first one drops a terminator if the size
    // included it.
    text.resize(std::strlen(text.c_str()));
    return text;
}

}  // namespace

NtlmCredentials ntlmSplitUser(const std::string& user, const std::string& password)
{
    NtlmCredentials credentials;
    credentials.password = password;
    // The first backslash or slash splits: LAB\guest gives domain LAB and user guest. A name
    // without either, guest@lab for instance, stays whole with an empty domain.
    const std::size_t separator = user.find_first_of("\\/");
    if (separator == std::string::npos)
        credentials.user = user;
    else
    {
        credentials.domain = user.substr(0, separator);
        credentials.user = user.substr(separator + 1);
    }
    return credentials;
}

std::vector<std::uint8_t> ntlmNegotiateMessage()
{
    std::vector<std::uint8_t> message(kNtlmSignature, kNtlmSignature + 8);
    putU32(message, 1);
    putU32(message, kOurFlags);
    // Empty domain and workstation fields: length, room, offset.
    for (int i = 0; i < 2; ++i)
    {
        putU16(message, 0);
        putU16(message, 0);
        // 32 is the length of the whole message, 8 + 4 + 4 + 2 * 8, where a payload would begin.
        putU32(message, 32);
    }
    return message;
}

bool ntlmParseChallenge(const std::uint8_t* message, std::size_t length, NtlmChallenge& challenge)
{
    // Cleared first, so a reused object keeps no time or target information of an earlier
    // challenge.
    challenge = NtlmChallenge();
    // 32 bytes are the least that hold the server's challenge at 24 to 31; the number at 8 must
    // mark a challenge message, type 2.
    if (message == nullptr || length < 32 || std::memcmp(message, kNtlmSignature, 8) != 0 || readU32(message + 8) != 2)
        return false;
    challenge.flags = readU32(message + 20);
    std::memcpy(challenge.serverChallenge, message + 24, 8);
    if (length < 48)
        return true;  // an old form without target information
    const std::uint16_t infoLength = readU16(message + 40);
    const std::uint32_t infoOffset = readU32(message + 44);
    // Subtracting after the first test avoids a sum that could wrap: in a message of 100 bytes,
    // offset 90 leaves 10, so a length of 11 is refused.
    if (infoOffset > length || infoLength > length - infoOffset)
        return false;
    challenge.targetInfo.assign(message + infoOffset, message + infoOffset + infoLength);
    // Walk the AV pairs within their own bounds, up to the end-of-list pair.
    std::size_t at = 0;
    const std::vector<std::uint8_t>& info = challenge.targetInfo;
    // Four bytes of id and size must remain for another pair, which also keeps the subtraction
    // below from wrapping. Each round advances by at least four, and a list that stops without its
    // end pair is accepted.
    while (at + 4 <= info.size())
    {
        const std::uint16_t id = readU16(info.data() + at);
        const std::uint16_t size = readU16(info.data() + at + 2);
        if (size > info.size() - at - 4)
            return false;
        if (id == kAvEol)
            break;
        // A time of another size is passed over, leaving the local clock in use.
        if (id == kAvTimestamp && size == 8)
        {
            challenge.hasTimestamp = true;
            challenge.timestamp = static_cast<std::uint64_t>(readU32(info.data() + at + 4)) |
                                  (static_cast<std::uint64_t>(readU32(info.data() + at + 8)) << 32);
        }
        at += 4 + size;
    }
    return true;
}

void ntlmOwfV2(const NtlmCredentials& credentials, std::uint8_t out[16])
{
    const std::vector<std::uint8_t> password = utf16le(utf8ToWideReplacing(credentials.password));
    std::uint8_t ntHash[16];
    md4Digest(password.data(), password.size(), ntHash);
    // Only the user is put in upper case; the domain goes in as given. Both responses are keyed
    // with this result, so changing the case of either name would invalidate them.
    const std::vector<std::uint8_t> identity =
        utf16le(upperCase(utf8ToWideReplacing(credentials.user)) + utf8ToWideReplacing(credentials.domain));
    hmacMd5(ntHash, sizeof(ntHash), identity, out);
}

void ntlmV2Responses(const std::uint8_t owf[16], const NtlmChallenge& challenge, const std::uint8_t clientChallenge[8],
                     std::uint64_t timestamp, std::vector<std::uint8_t>& ntResponse,
                     std::vector<std::uint8_t>& lmResponse)
{
    // The blob: versions 1 and 1, six zero bytes, the time, the client's challenge, four zero bytes, the
    // server's AV pairs and four zero bytes.
    std::vector<std::uint8_t> blob = {1, 1, 0, 0, 0, 0, 0, 0};
    // The server's own time is preferred, so a wrong local clock does no harm when the challenge
    // carries one.
    const std::uint64_t time = challenge.hasTimestamp ? challenge.timestamp : timestamp;
    for (int i = 0; i < 8; ++i)
        blob.push_back(static_cast<std::uint8_t>(time >> (8 * i)));
    blob.insert(blob.end(), clientChallenge, clientChallenge + 8);
    putU32(blob, 0);
    blob.insert(blob.end(), challenge.targetInfo.begin(), challenge.targetInfo.end());
    putU32(blob, 0);

    // The proof covers the server's challenge and then the blob, and the same blob follows the
    // proof in the response. The server recomputes it from those bytes, so the blob must not
    // change in between.
    std::vector<std::uint8_t> proofInput(challenge.serverChallenge, challenge.serverChallenge + 8);
    proofInput.insert(proofInput.end(), blob.begin(), blob.end());
    std::uint8_t proof[16];
    hmacMd5(owf, 16, proofInput, proof);
    ntResponse.assign(proof, proof + 16);
    ntResponse.insert(ntResponse.end(), blob.begin(), blob.end());

    if (challenge.hasTimestamp)
    {
        // With the server's time in the AV pairs the LMv2 response is left as zero bytes.
        lmResponse.assign(24, 0);
        return;
    }
    // The proof here covers only the two challenges; 16 bytes of it and the client's 8 make 24,
    // the length of the zero form above.
    std::vector<std::uint8_t> lmInput(challenge.serverChallenge, challenge.serverChallenge + 8);
    lmInput.insert(lmInput.end(), clientChallenge, clientChallenge + 8);
    std::uint8_t lm[16];
    hmacMd5(owf, 16, lmInput, lm);
    lmResponse.assign(lm, lm + 16);
    lmResponse.insert(lmResponse.end(), clientChallenge, clientChallenge + 8);
}

std::vector<std::uint8_t> ntlmAuthenticateMessage(const NtlmChallenge& challenge, const NtlmCredentials& credentials,
                                                  const std::uint8_t clientChallenge[8], std::uint64_t timestamp,
                                                  const std::string& workstation)
{
    std::uint8_t owf[16];
    ntlmOwfV2(credentials, owf);
    std::vector<std::uint8_t> ntResponse;
    std::vector<std::uint8_t> lmResponse;
    ntlmV2Responses(owf, challenge, clientChallenge, timestamp, ntResponse, lmResponse);

    const std::vector<std::uint8_t> domain = utf16le(utf8ToWideReplacing(credentials.domain));
    const std::vector<std::uint8_t> user = utf16le(utf8ToWideReplacing(credentials.user));
    const std::vector<std::uint8_t> host = utf16le(utf8ToWideReplacing(workstation));
    // This order fixes both the field headers and the payload; the offsets hold only while both
    // loops walk the same list.
    const std::vector<std::uint8_t>* fields[] = {&lmResponse, &ntResponse, &domain, &user, &host};
    for (const auto* field : fields)
        if (field->size() > 0xFFFF)
            return {};

    std::vector<std::uint8_t> message(kNtlmSignature, kNtlmSignature + 8);
    putU32(message, 3);
    // The payload starts behind the fixed part: signature 8, type 4, six field headers of 8 and
    // flags 4 make 64. A response of 24 bytes there puts the next field at 88.
    std::uint32_t offset = 64;
    for (const auto* field : fields)
    {
        putU16(message, static_cast<std::uint16_t>(field->size()));
        putU16(message, static_cast<std::uint16_t>(field->size()));
        putU32(message, offset);
        offset += static_cast<std::uint32_t>(field->size());
    }
    // No session key is exchanged.
    putU16(message, 0);
    putU16(message, 0);
    putU32(message, offset);
    // Confirms what both sides named. OEM is dropped and Unicode set because the names above are
    // written as UTF-16; target information is echoed although the first message did not offer it.
    const std::uint32_t flags = (challenge.flags & kOurFlags & ~kNegotiateOem) | kNegotiateUnicode | kNegotiateNtlm |
                                (challenge.flags & kNegotiateTargetInfo);
    putU32(message, flags);
    for (const auto* field : fields)
        message.insert(message.end(), field->begin(), field->end());
    return message;
}

std::string ntlmNegotiateValue()
{
    return "NTLM " + base64Of(ntlmNegotiateMessage());
}

std::string ntlmAnswerValue(const std::string& challengeValue, const std::string& user, const std::string& password)
{
    if (challengeValue.size() < 6 || challengeValue.size() > kMaxChallengeText)
        return std::string();
    // Skips the scheme name by its length without comparing it, so the caller must pass an NTLM
    // value.
    std::size_t start = 4;
    while (start < challengeValue.size() && (challengeValue[start] == ' ' || challengeValue[start] == '\t'))
        ++start;
    const std::string token = challengeValue.substr(start);
    // Decoded base64 is shorter than its text, so the token's size is room enough.
    std::vector<std::uint8_t> bytes(token.size());
    std::size_t decoded = 0;
    if (token.empty() || !base64Decode(token.data(), token.size(), bytes.data(), bytes.size(), &decoded))
        return std::string();
    NtlmChallenge challenge;
    if (!ntlmParseChallenge(bytes.data(), decoded, challenge))
        return std::string();
    std::uint8_t clientChallenge[8];
    // The client's challenge has to be new for each answer; without random bytes no answer is
    // made.
    if (RAND_bytes(clientChallenge, sizeof(clientChallenge)) != 1)
        return std::string();
    // The local time counts only when the challenge has none, and the workstation name is sent
    // empty.
    const std::vector<std::uint8_t> message = ntlmAuthenticateMessage(
        challenge, ntlmSplitUser(user, password), clientChallenge, currentFileTime(), std::string());
    if (message.empty())
        return std::string();
    return "NTLM " + base64Of(message);
}

}  // namespace corelib
