/*
 * Answers HTTP Digest challenges: a challenge value is split into its fields, checked, and turned
 * into the header value that proves knowledge of the password without sending it.
 * parseDigestChallenge fills the DigestChallenge that digestAuthorization later reads, so a caller
 * parses first and answers only when that returned true. digestClientNonce supplies the random
 * text the answer mixes in. Nothing is kept between calls: the caller holds the challenge and
 * counts the uses of its nonce. Failures in hashing, quoting or random bytes come back as empty
 * strings.
 */
#include "corelib/runtime/HttpDigestAuth.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cctype>
#include <cstdio>
#include <vector>

namespace corelib
{

namespace
{

bool equalsNoCase(const std::string& a, const char* b)
{
    // tolower is undefined for negative values, so each char passes through unsigned char first.
    std::size_t i = 0;
    for (; i < a.size() && b[i] != '\0'; ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    // Both must end together: "auth-int" against "auth" stops at i = 4 with b used up but a.size()
    // = 8, so a mere prefix does not match.
    return i == a.size() && b[i] == '\0';
}

// High four bits first, so the byte 0x3A gives "3a". The digits must be lower case, because the
// text of one hash is fed into the next.
std::string toHex(const unsigned char* bytes, std::size_t length)
{
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    text.reserve(length * 2);
    for (std::size_t i = 0; i < length; ++i)
    {
        text += kDigits[bytes[i] >> 4];
        text += kDigits[bytes[i] & 0x0F];
    }
    return text;
}

// The digest of the challenge's algorithm in lower-case hexadecimal; empty when it cannot be made.
std::string digestHex(bool sha256, const std::string& text)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(text.data(), text.size(), digest, &length, sha256 ? EVP_sha256() : EVP_md5(), nullptr) != 1)
        return std::string();
    return toHex(digest, length);
}

bool isSha256(const std::string& algorithm)
{
    return equalsNoCase(algorithm, "SHA-256") || equalsNoCase(algorithm, "SHA-256-sess");
}

bool isSession(const std::string& algorithm)
{
    return equalsNoCase(algorithm, "MD5-sess") || equalsNoCase(algorithm, "SHA-256-sess");
}

// digestHex uses MD5 for whatever isSha256 denies, so a name outside these four has to be refused
// here or it would be answered with the wrong hash.
bool knownAlgorithm(const std::string& algorithm)
{
    return equalsNoCase(algorithm, "MD5") || isSha256(algorithm) || isSession(algorithm);
}

// A quoted-string of RFC 9110: quotes and backslashes escaped; false for control characters.
bool quoted(const std::string& text, std::string& out)
{
    out = "\"";
    for (const char c : text)
    {
        // Where char is signed, bytes from 0x80 up would compare below 0x20; as unsigned they
        // pass, and UTF-8 names can be carried.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F)
            return false;
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    out += '"';
    return true;
}

// The parameters of a challenge: name=token or name="quoted string", separated by commas.
std::vector<std::pair<std::string, std::string>> challengeParameters(const std::string& text, std::size_t at)
{
    std::vector<std::pair<std::string, std::string>> parameters;
    const auto skipBlanks = [&] {
        while (at < text.size() && (text[at] == ' ' || text[at] == '\t' || text[at] == ','))
            ++at;
    };
    // Each round consumes at least one character, even for a stray "=", which yields an empty
    // name, so malformed text cannot hold the loop.
    while (true)
    {
        skipBlanks();
        if (at >= text.size())
            break;
        std::size_t nameEnd = at;
        while (nameEnd < text.size() && text[nameEnd] != '=' && text[nameEnd] != ',' && text[nameEnd] != ' ')
            ++nameEnd;
        std::string name = text.substr(at, nameEnd - at);
        at = nameEnd;
        while (at < text.size() && (text[at] == ' ' || text[at] == '\t'))
            ++at;
        std::string value;
        if (at < text.size() && text[at] == '=')
        {
            ++at;
            while (at < text.size() && (text[at] == ' ' || text[at] == '\t'))
                ++at;
            if (at < text.size() && text[at] == '"')
            {
                for (++at; at < text.size() && text[at] != '"'; ++at)
                {
                    // The backslash is dropped and the character after it taken as it is, so an
                    // escaped quote does not end the value.
                    if (text[at] == '\\' && at + 1 < text.size())
                        ++at;
                    value += text[at];
                }
                // Steps over the closing quote. When that quote is missing, the position ends one
                // past the size, which is why the tests on it use < and >= rather than equality.
                ++at;
            }
            else
            {
                const std::size_t start = at;
                while (at < text.size() && text[at] != ',' && text[at] != ' ' && text[at] != '\t')
                    ++at;
                value = text.substr(start, at - start);
            }
        }
        // Lower-cased so that parseDigestChallenge can compare names with plain ==.
        for (char& c : name)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        parameters.emplace_back(std::move(name), std::move(value));
    }
    return parameters;
}

}  // namespace

bool parseDigestChallenge(const std::string& value, DigestChallenge& challenge)
{
    // The size test comes first because value[6] is read: six letters and a blank put the first
    // parameter at index 7, and a scheme such as "Digested" is refused.
    if (value.size() < 7 || !equalsNoCase(value.substr(0, 6), "Digest") || (value[6] != ' ' && value[6] != '\t'))
        return false;
    // Clears what an earlier parse left and restores MD5, the algorithm meant when the challenge
    // names none. A value of another scheme returns before this and leaves the struct untouched.
    challenge = DigestChallenge();
    bool haveRealm = false;
    // A repeated parameter overwrites the earlier one, except that an "auth" once seen in a qop
    // list stays noted.
    for (const auto& [name, text] : challengeParameters(value, 7))
    {
        if (name == "realm")
        {
            challenge.realm = text;
            haveRealm = true;
        }
        else if (name == "nonce")
            challenge.nonce = text;
        else if (name == "opaque")
            challenge.opaque = text;
        else if (name == "algorithm")
            challenge.algorithm = text;
        else if (name == "stale")
            challenge.stale = equalsNoCase(text, "true");
        else if (name == "qop")
        {
            challenge.qopOffered = true;
            std::size_t start = 0;
            // For "auth-int, auth" the first option ends at 8, start becomes 9, and " auth" is
            // trimmed and matches. The last option sets start to size + 1, which ends the loop;
            // start equal to the size is still a valid, empty substr.
            while (start <= text.size())
            {
                std::size_t end = text.find(',', start);
                if (end == std::string::npos)
                    end = text.size();
                std::string option = text.substr(start, end - start);
                while (!option.empty() && (option.front() == ' ' || option.front() == '\t'))
                    option.erase(0, 1);
                while (!option.empty() && (option.back() == ' ' || option.back() == '\t'))
                    option.pop_back();
                if (equalsNoCase(option, "auth"))
                    challenge.qopAuth = true;
                start = end + 1;
            }
        }
    }
    // An empty realm is acceptable as long as it was sent, hence the separate flag; an empty nonce
    // is not.
    if (!haveRealm || challenge.nonce.empty() || !knownAlgorithm(challenge.algorithm))
        return false;
    // A server that offers only auth-int wants the body hashed, which this client does not do.
    return !challenge.qopOffered || challenge.qopAuth;
}

std::string digestAuthorization(const DigestChallenge& challenge, const std::string& user, const std::string& password,
                                const std::string& method, const std::string& uri, const std::string& clientNonce,
                                std::uint32_t nonceCount)
{
    std::string quotedUser;
    std::string quotedRealm;
    std::string quotedNonce;
    std::string quotedUri;
    std::string quotedClientNonce;
    std::string quotedOpaque;
    // Everything is quoted before any hashing, so a control character ends the call early. An
    // empty client nonce is what digestClientNonce returns on failure, and it is refused here.
    if (!quoted(user, quotedUser) || !quoted(challenge.realm, quotedRealm) || !quoted(challenge.nonce, quotedNonce) ||
        !quoted(uri, quotedUri) || !quoted(clientNonce, quotedClientNonce) || !quoted(challenge.opaque, quotedOpaque) ||
        clientNonce.empty())
        return std::string();
    const bool sha256 = isSha256(challenge.algorithm);
    // Eight digits and the terminator: a count of 1 becomes "00000001", and the largest 32-bit
    // value still fits. The hash and the nc field must carry this same text.
    char count[9];
    std::snprintf(count, sizeof(count), "%08x", nonceCount);

    // The hash takes the plain user and realm, while the header carries the escaped forms.
    std::string ha1 = digestHex(sha256, user + ":" + challenge.realm + ":" + password);
    // The session forms hash the first result again with both nonces, tying it to this pair.
    if (isSession(challenge.algorithm))
        ha1 = digestHex(sha256, ha1 + ":" + challenge.nonce + ":" + clientNonce);
    const std::string ha2 = digestHex(sha256, method + ":" + uri);
    if (ha1.empty() || ha2.empty())
        return std::string();
    // Without qop the count stays out of the hash, matching the header below, which then sends no
    // nc.
    const std::string response =
        challenge.qopAuth
            ? digestHex(sha256, ha1 + ":" + challenge.nonce + ":" + count + ":" + clientNonce + ":auth:" + ha2)
            : digestHex(sha256, ha1 + ":" + challenge.nonce + ":" + ha2);
    if (response.empty())
        return std::string();

    // The algorithm goes out unquoted and unchecked, exactly as the server spelled it, so the
    // challenge must have passed parseDigestChallenge.
    std::string value = "Digest username=" + quotedUser + ", realm=" + quotedRealm + ", uri=" + quotedUri +
                        ", algorithm=" + challenge.algorithm + ", nonce=" + quotedNonce;
    if (challenge.qopAuth)
        value += std::string(", nc=") + count + ", cnonce=" + quotedClientNonce + ", qop=auth";
    value += ", response=\"" + response + "\"";
    // The server's opaque text is handed back only if there was one.
    if (!challenge.opaque.empty())
        value += ", opaque=" + quotedOpaque;
    return value;
}

// The 16 bytes become 32 hexadecimal digits, which need no escaping in the header.
std::string digestClientNonce()
{
    unsigned char bytes[16];
    if (RAND_bytes(bytes, sizeof(bytes)) != 1)
        return std::string();
    return toHex(bytes, sizeof(bytes));
}

}  // namespace corelib
