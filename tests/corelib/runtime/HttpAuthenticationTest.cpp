/*
 * Tests how a client answers HTTP authentication challenges, from the hashes up to whole requests.
 * The first tests compare MD4, Digest and NTLM results with published values and give the
 * challenge parsers malformed input. The later ones send requests to AuthPeer, a Python server run
 * from the embedded script, which recomputes the answers on its own. Such a request is opened,
 * given its body if it has one, read to its end and closed. User names, domain and passwords here
 * must match the constants in that script.
 */
#include "corelib/runtime/HttpDigestAuth.h"
#include "corelib/runtime/HttpTransport.h"
#include "corelib/runtime/Md4.h"
#include "corelib/runtime/NtlmAuth.h"
#include "corelib/runtime/TlsChainVerifier.h"
#include "tests/corelib/runtime/TransportTargets.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "support/LocalTlsFiles.h"
#include "support/ScriptPeer.h"
#include "support/TempDir.h"

namespace
{

using corelib_test::plainTarget;

// The high half of a byte comes first, so 0x1F becomes 1f. Passing a pointer and a length lets a
// test show part of a message, such as 8 bytes from offset 24.
std::string authHex(const std::uint8_t* bytes, std::size_t length)
{
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    for (std::size_t i = 0; i < length; ++i)
    {
        text += kDigits[bytes[i] >> 4];
        text += kDigits[bytes[i] & 0x0F];
    }
    return text;
}

// Takes two digits per byte. Writing the bound as i + 1 < size ignores an odd last digit, so abc
// gives the single byte 0xab, and it cannot wrap round on an empty string.
std::vector<std::uint8_t> authBytes(const std::string& hex)
{
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

TEST(RuntimeHttpAuthentication, Md4MatchesItsReferenceValues)
{
    // The texts are std::string values because one of them, a password in UTF-16, contains zero
    // bytes; as a plain C string it would end after its first letter.
    const std::pair<std::string, const char*> cases[] = {
        {"", "31d6cfe0d16ae931b73c59d7e0c089c0"},
        {"abc", "a448017aaf21d8525fc10ae87aa6729d"},
        {"message digest", "d9130a8164549fe818874806e1c7014b"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "e33b4ddc9c38f2199c3e7b164fcc0536"},
        // 55 and 56 bytes: the padding fits the last block, or needs one more; 64: a whole block.
        {std::string(55, 'a'), "c889c81dd86c4d2e025778944ea02881"},
        {std::string(56, 'a'), "d5f9a9e9257077a5f08b0b92f348b0ad"},
        {std::string(64, 'a'), "52f5076fabd22680234a3fa9f9dc5732"},
        // The NT hash of "Password" (its UTF-16LE bytes) that MS-NLMP publishes.
        {std::string("P\0a\0s\0s\0w\0o\0r\0d\0", 16), "a4f49c406510bdcab6824ee7c30fd852"},
    };
    // The padding is a 0x80 byte and zeros up to an 8-byte length: 55 + 1 + 8 = 64 just fills a
    // block, while 56 + 1 + 8 = 65 needs a second one.
    for (const auto& [text, expected] : cases)
    {
        std::uint8_t digest[16];
        corelib::md4Digest(text.data(), text.size(), digest);
        EXPECT_EQ(authHex(digest, 16), expected) << text.size() << " bytes";
    }
}

// The worked example of RFC 7616 section 3.9.1, for both algorithms.
TEST(RuntimeHttpAuthentication, DigestAnswersTheWorkedExample)
{
    for (const auto& [algorithm, response] :
         {std::pair<std::string, std::string>{"MD5", "8ca523f5e9506fed4657c9700eebdbec"},
          {"SHA-256", "753927fa0e85d155564e2e272a28d1802ca10daf4496794697cf8db5856cb6c1"}})
    {
        // The qop list has a comma inside its quotes, so the parser cannot simply split the value
        // at commas. Of the two choices offered, the answer has to take auth.
        const std::string value =
            "Digest realm=\"http-auth@example.org\", qop=\"auth, auth-int\", algorithm=" + algorithm +
            ", nonce=\"7ypf/xlj9XXwfDPEoM4URrv/xwf94BcCAzFZH4GiTo0v\", "
            "opaque=\"FQhe/qaU925kfnzjCev0ciny7QMkPqMAFRtzCUYo5tdS\"";
        corelib::DigestChallenge challenge;
        ASSERT_TRUE(corelib::parseDigestChallenge(value, challenge)) << algorithm;
        EXPECT_TRUE(challenge.qopAuth);
        // The client nonce and the request count are arguments, so a fixed response can be
        // expected. The count is written with eight digits: 1 becomes nc=00000001.
        const std::string answer =
            corelib::digestAuthorization(challenge, "Mufasa", "Circle of Life", "GET", "/dir/index.html",
                                         "f2/wE4q74E6zIJEtWaHKaf5wv/H5QzzpXusqGemxURZJ", 1);
        // Comparing the whole header also fixes the order and the quoting: algorithm, nc and qop
        // stand bare, as the standard wants them, and the other values are quoted.
        EXPECT_EQ(answer, "Digest username=\"Mufasa\", realm=\"http-auth@example.org\", uri=\"/dir/index.html\", "
                          "algorithm=" +
                              algorithm +
                              ", nonce=\"7ypf/xlj9XXwfDPEoM4URrv/xwf94BcCAzFZH4GiTo0v\", nc=00000001, "
                              "cnonce=\"f2/wE4q74E6zIJEtWaHKaf5wv/H5QzzpXusqGemxURZJ\", qop=auth, response=\"" +
                              response + "\", opaque=\"FQhe/qaU925kfnzjCev0ciny7QMkPqMAFRtzCUYo5tdS\"");
    }
}

TEST(RuntimeHttpAuthentication, DigestChallengesThatCannotBeAnswered)
{
    const std::pair<const char*, bool> cases[] = {
        {"Digest realm=\"r\", nonce=\"n\"", true},  // no qop: the older form
        {"Digest realm=\"r\", nonce=\"n\", qop=\"auth-int\"", false},
        {"Digest realm=\"r\", nonce=\"n\", algorithm=SHA-512-256", false},
        {"Digest realm=\"r\"", false},
        {"Digest nonce=\"n\"", false},
        {"Basic realm=\"r\"", false},
        {"Digestive realm=\"r\", nonce=\"n\"", false},
        {"digest REALM=\"a \\\"quoted\\\" realm\", NONCE=n, algorithm=md5-sess, qop=auth, stale=TRUE", true},
    };
    // A challenge is refused if it offers auth-int alone, names an algorithm that is not supported
    // or lacks the realm or the nonce. The scheme must match as a whole word, so Digestive fails,
    // but letter case does not matter, as the last row shows.
    for (const auto& [value, answerable] : cases)
    {
        corelib::DigestChallenge challenge;
        EXPECT_EQ(corelib::parseDigestChallenge(value, challenge), answerable) << value;
    }
    corelib::DigestChallenge challenge;
    // Takes the last row again to look at its fields. The index is fixed, so a row inserted before
    // it would break the checks below.
    ASSERT_TRUE(corelib::parseDigestChallenge(cases[7].first, challenge));
    // The backslashes that protect the inner quotes are removed, and the nonce, which has no
    // quotes, is read up to its comma.
    EXPECT_EQ(challenge.realm, "a \"quoted\" realm");
    EXPECT_EQ(challenge.nonce, "n");
    EXPECT_TRUE(challenge.stale);
    // Quotes in a user name are escaped; a control character cannot be carried at all.
    EXPECT_NE(corelib::digestAuthorization(challenge, "a\"b", "pw", "GET", "/", "c", 1).find("username=\"a\\\"b\""),
              std::string::npos);
    // A line break in the name would end the header and start a new one in the request, so the
    // result is empty and nothing can be sent.
    EXPECT_EQ(corelib::digestAuthorization(challenge, "a\r\nX: y", "pw", "GET", "/", "c", 1), "");
}

// The NTLMv2 values that MS-NLMP publishes (user "User", domain "Domain", password "Password").
TEST(RuntimeHttpAuthentication, NtlmV2MatchesThePublishedValues)
{
    // The part before the separator is the domain. Either slash will do, and without one the
    // domain is empty.
    const corelib::NtlmCredentials credentials = corelib::ntlmSplitUser("Domain\\User", "Password");
    EXPECT_EQ(credentials.domain, "Domain");
    EXPECT_EQ(credentials.user, "User");
    EXPECT_EQ(corelib::ntlmSplitUser("Domain/User", "").domain, "Domain");
    EXPECT_EQ(corelib::ntlmSplitUser("User", "").domain, "");

    std::uint8_t owf[16];
    // This value is the key for both responses. As the peer's script computes it, it is an
    // HMAC-MD5 keyed with the MD4 of the password, over the user name in capitals followed by the
    // domain as written.
    corelib::ntlmOwfV2(credentials, owf);
    EXPECT_EQ(authHex(owf, 16), "0c868a403bfd7a93a3001ef22ef02e3f");

    corelib::NtlmChallenge challenge;
    const std::vector<std::uint8_t> serverChallenge = authBytes("0123456789abcdef");
    std::memcpy(challenge.serverChallenge, serverChallenge.data(), 8);
    // The target information is a row of pairs, each a 16-bit type, a 16-bit length and data, as
    // av in the peer's script builds them. A pair with type and length 0 closes it.
    challenge.targetInfo = authBytes("02000c0044006f006d00610069006e0001000c0053006500720076006500720000000000");
    const std::uint8_t clientChallenge[8] = {0xaa, 0xaa, 0xaa, 0xaa, 0xaa, 0xaa, 0xaa, 0xaa};
    std::vector<std::uint8_t> nt;
    std::vector<std::uint8_t> lm;
    // The client challenge and the time are passed in, here 0 for the time, because the published
    // results hold for just these inputs.
    corelib::ntlmV2Responses(owf, challenge, clientChallenge, 0, nt, lm);
    ASSERT_GT(nt.size(), 16u);
    // The first 16 bytes are an HMAC-MD5 over the server's challenge and the blob. The blob
    // follows in clear, so that the server can repeat the computation.
    EXPECT_EQ(authHex(nt.data(), 16), "68cd0ab851e51c96aabc927bebef6a1c");
    // The blob is an 8-byte head, 8 bytes of time, the client challenge, 4 zero bytes, the target
    // information unchanged and 4 more zero bytes. The information thus starts at 8 + 8 + 8 + 4 =
    // 28, where the peer's script looks for it.
    EXPECT_EQ(authHex(nt.data() + 16, nt.size() - 16),
              "0101000000000000"
              "0000000000000000"
              "aaaaaaaaaaaaaaaa"
              "00000000"
              "02000c0044006f006d00610069006e0001000c0053006500720076006500720000000000"
              "00000000");
    // 24 bytes: a 16-byte hash and then the client challenge, visible as the run of aa.
    EXPECT_EQ(authHex(lm.data(), lm.size()), "86c35097ac9cec102554764a57cccc19aaaaaaaaaaaaaaaa");
}

// Builds a challenge message with a 48-byte head and the target information right behind it, so
// the true offset is 48. The length and offset written into the head are separate arguments, which
// lets a case state wrong ones.
std::vector<std::uint8_t> authChallengeMessage(std::uint16_t infoLength, std::uint32_t infoOffset,
                                               const std::vector<std::uint8_t>& info)
{
    std::vector<std::uint8_t> message = {'N', 'T', 'L', 'M', 'S', 'S', 'P', 0, 2, 0, 0, 0};
    // What is not set below stays zero, including the 8-byte server challenge at offset 24 and the
    // target name's length.
    message.resize(48, 0);
    message[20] = 0x01;  // flags: unicode
    // The length is stored low byte first. The second length field, at 42, stays 0, so the parser
    // has to go by this one for a good message to be accepted.
    message[40] = static_cast<std::uint8_t>(infoLength);
    message[41] = static_cast<std::uint8_t>(infoLength >> 8);
    // Also low byte first: 0xFFFFFFF0 is stored as F0 FF FF FF.
    for (int i = 0; i < 4; ++i)
        message[44 + i] = static_cast<std::uint8_t>(infoOffset >> (8 * i));
    message.insert(message.end(), info.begin(), info.end());
    return message;
}

TEST(RuntimeHttpAuthentication, NtlmChallengesAreReadWithinTheirBounds)
{
    // A time pair of 4 + 8 bytes and the closing pair of 4 make 16, the length stated in the first
    // case.
    const std::vector<std::uint8_t> timeInfo = authBytes("07000800"
                                                         "0102030405060708"
                                                         "00000000");
    struct Case
    {
        const char* name;
        std::vector<std::uint8_t> message;
        bool accepted;
    };
    // A well-formed message of the wrong type. Its first 20 bytes also serve as the message that
    // is too short.
    const std::vector<std::uint8_t> negotiate = corelib::ntlmNegotiateMessage();
    const std::vector<Case> cases = {
        {"with the server's time", authChallengeMessage(16, 48, timeInfo), true},
        {"target information past the end", authChallengeMessage(17, 48, timeInfo), false},
        {"an offset past the end", authChallengeMessage(0, 0xFFFFFFF0u, {}), false},
        {"a pair longer than the information",
         authChallengeMessage(8, 48,
                              authBytes("0700ff00"
                                        "01020304")),
         false},
        {"too short", std::vector<std::uint8_t>(negotiate.begin(), negotiate.begin() + 20), false},
        {"a negotiate message", negotiate, false},
    };
    // The accepted message is 48 + 16 = 64 bytes, so a length of 17 reaches one byte too far. An
    // offset beyond the end is refused even with length 0. The overlong pair claims 0xFF = 255
    // bytes where 4 follow, so pairs are checked against the information and not just against the
    // message.
    for (const Case& c : cases)
    {
        corelib::NtlmChallenge challenge;
        EXPECT_EQ(corelib::ntlmParseChallenge(c.message.data(), c.message.size(), challenge), c.accepted) << c.name;
    }
    corelib::NtlmChallenge challenge;
    ASSERT_TRUE(corelib::ntlmParseChallenge(cases[0].message.data(), cases[0].message.size(), challenge));
    EXPECT_TRUE(challenge.hasTimestamp);
    // Read low byte first, the bytes 01 to 08 give this number.
    EXPECT_EQ(challenge.timestamp, 0x0807060504030201u);

    // The server's time stands in the blob, and the LMv2 response is then left empty.
    const corelib::NtlmCredentials credentials = corelib::ntlmSplitUser("D\\u", "p");
    std::uint8_t owf[16];
    corelib::ntlmOwfV2(credentials, owf);
    const std::uint8_t clientChallenge[8] = {};
    std::vector<std::uint8_t> nt;
    std::vector<std::uint8_t> lm;
    // 42 is offered as the client's own time and must give way to the time in the challenge.
    corelib::ntlmV2Responses(owf, challenge, clientChallenge, 42, nt, lm);
    // The time starts at 24: 16 bytes of hash and 8 of the blob's head. Had 42 been used, the
    // first of these bytes would be 2a.
    EXPECT_EQ(authHex(nt.data() + 24, 8), "0102030405060708");
    // Left empty means 24 zero bytes here, not a vector without elements.
    EXPECT_EQ(lm, std::vector<std::uint8_t>(24, 0));
}

// A peer that challenges with Digest or NTLM by the first segment of the path and checks each answer with its
// own computation; as a proxy it asks the same of absolute-form requests and of CONNECT.
constexpr const char* kAuthPeerScript = R"PY(
import base64, hashlib, hmac, os, select, socket, ssl, struct, sys
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

def md4(data):
    def f(x, y, z): return (x & y) | (~x & z)
    def g(x, y, z): return (x & y) | (x & z) | (y & z)
    def h(x, y, z): return x ^ y ^ z
    def rol(v, s):
        v &= 0xFFFFFFFF
        return ((v << s) | (v >> (32 - s))) & 0xFFFFFFFF
    msg = data + b"\x80" + b"\x00" * ((55 - len(data)) % 64) + struct.pack("<Q", len(data) * 8)
    a, b, c, d = 0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476
    for off in range(0, len(msg), 64):
        x = struct.unpack("<16I", msg[off:off + 64])
        aa, bb, cc, dd = a, b, c, d
        for i in range(16):
            k, s = i, [3, 7, 11, 19][i % 4]
            if i % 4 == 0: a = rol(a + f(b, c, d) + x[k], s)
            elif i % 4 == 1: d = rol(d + f(a, b, c) + x[k], s)
            elif i % 4 == 2: c = rol(c + f(d, a, b) + x[k], s)
            else: b = rol(b + f(c, d, a) + x[k], s)
        for i in range(16):
            k, s = [0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15][i], [3, 5, 9, 13][i % 4]
            if i % 4 == 0: a = rol(a + g(b, c, d) + x[k] + 0x5A827999, s)
            elif i % 4 == 1: d = rol(d + g(a, b, c) + x[k] + 0x5A827999, s)
            elif i % 4 == 2: c = rol(c + g(d, a, b) + x[k] + 0x5A827999, s)
            else: b = rol(b + g(c, d, a) + x[k] + 0x5A827999, s)
        for i in range(16):
            k, s = [0, 8, 4, 12, 2, 10, 6, 14, 1, 9, 5, 13, 3, 11, 7, 15][i], [3, 9, 11, 15][i % 4]
            if i % 4 == 0: a = rol(a + h(b, c, d) + x[k] + 0x6ED9EBA1, s)
            elif i % 4 == 1: d = rol(d + h(a, b, c) + x[k] + 0x6ED9EBA1, s)
            elif i % 4 == 2: c = rol(c + h(d, a, b) + x[k] + 0x6ED9EBA1, s)
            else: b = rol(b + h(c, d, a) + x[k] + 0x6ED9EBA1, s)
        a, b, c, d = (a + aa) & 0xFFFFFFFF, (b + bb) & 0xFFFFFFFF, (c + cc) & 0xFFFFFFFF, (d + dd) & 0xFFFFFFFF
    return struct.pack("<4I", a, b, c, d)

USER, DOMAIN, PASSWORD = "alice", "LAB", "s3cret pw"
REALM = "tests@127.0.0.1"

def digest_params(value):
    out = {}
    rest = value.split(" ", 1)[1]
    i = 0
    while i < len(rest):
        while i < len(rest) and rest[i] in " ,": i += 1
        j = rest.find("=", i)
        if j < 0: break
        name = rest[i:j].strip().lower()
        i = j + 1
        if i < len(rest) and rest[i] == '"':
            i += 1; v = ""
            while rest[i] != '"':
                if rest[i] == "\\": i += 1
                v += rest[i]; i += 1
            i += 1
        else:
            k = i
            while i < len(rest) and rest[i] != ",": i += 1
            v = rest[k:i].strip()
        out[name] = v
    return out

def digest_ok(value, method, uri, algorithm, nonce):
    if not value or not value.startswith("Digest "): return False
    p = digest_params(value)
    if p.get("uri") != uri: return False
    hf = hashlib.sha256 if algorithm.startswith("SHA-256") else hashlib.md5
    H = lambda t: hf(t.encode()).hexdigest()
    if p.get("username") != USER or p.get("realm") != REALM or p.get("nonce") != nonce: return False
    if p.get("algorithm") != algorithm or p.get("qop") != "auth" or p.get("opaque") != "op4que": return False
    ha1 = H("%s:%s:%s" % (USER, REALM, PASSWORD))
    if algorithm.endswith("-sess"): ha1 = H("%s:%s:%s" % (ha1, nonce, p["cnonce"]))
    ha2 = H("%s:%s" % (method, p["uri"]))
    want = H(":".join([ha1, nonce, p["nc"], p["cnonce"], "auth", ha2]))
    return hmac.compare_digest(want, p.get("response", ""))

def av(kind, data): return struct.pack("<HH", kind, len(data)) + data

def ntlm_challenge(state):
    state["server_challenge"] = os.urandom(8)
    info = av(2, DOMAIN.encode("utf-16-le")) + av(1, "PEER".encode("utf-16-le")) + av(7, struct.pack("<Q", 132000000000000000)) + av(0, b"")
    state["info"] = info
    target = DOMAIN.encode("utf-16-le")
    flags = 0xE2898215
    head = b"NTLMSSP\x00" + struct.pack("<I", 2) + struct.pack("<HHI", len(target), len(target), 56) + struct.pack("<I", flags) + state["server_challenge"] + b"\x00" * 8 + struct.pack("<HHI", len(info), len(info), 56 + len(target)) + b"\x00" * 8
    return "NTLM " + base64.b64encode(head + target + info).decode()

def ntlm_ok(value, state):
    if not value or not value.startswith("NTLM "): return False
    m = base64.b64decode(value[5:])
    if m[:8] != b"NTLMSSP\x00" or struct.unpack("<I", m[8:12])[0] != 3: return False
    def field(at):
        n, _, off = struct.unpack("<HHI", m[at:at + 8]); return m[off:off + n]
    nt, user, domain = field(20), field(36).decode("utf-16-le"), field(28).decode("utf-16-le")
    if user != USER or domain != DOMAIN: return False
    owf = hmac.new(md4(PASSWORD.encode("utf-16-le")), (user.upper() + domain).encode("utf-16-le"), "md5").digest()
    blob = nt[16:]
    if blob[:2] != b"\x01\x01" or blob[8:16] != struct.pack("<Q", 132000000000000000) or blob[28:28 + len(state["info"])] != state["info"]: return False
    return hmac.compare_digest(hmac.new(owf, state["server_challenge"] + blob, "md5").digest(), nt[:16])

class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    def log_message(self, *args): pass
    def reply(self, status, body, extra=""):
        self.wfile.write(("HTTP/1.1 %d X\r\nContent-Length: %d\r\n%s\r\n%s" % (status, len(body), extra, body)).encode("latin-1"))
        self.wfile.flush()
    def check(self, header, method, kind, challenge_name):
        value = self.headers.get(header)
        if kind in ("digest-stale", "digest-always-stale"):
            # An answer to the aged nonce is refused as stale, once or for good.
            fresh = "fresh" if kind == "digest-stale" else "never"
            if kind == "digest-stale" and digest_ok(value, method, self.path, "MD5", fresh):
                return True
            stale = digest_ok(value, method, self.path, "MD5", "aged") or digest_ok(value, method, self.path, "MD5", "never")
            nonce = fresh if stale else "aged"
            self.reply(self.refusal, "refused", '%s: Digest realm="%s", qop="auth", nonce="%s", opaque="op4que"%s\r\n' % (challenge_name, REALM, nonce, ", stale=true" if stale else ""))
            return False
        if kind.startswith("digest-"):
            algorithm = {"digest-md5": "MD5", "digest-sha256": "SHA-256", "digest-md5sess": "MD5-sess"}[kind]
            if digest_ok(value, method, self.path, algorithm, "n0nce-" + kind):
                return True
            self.reply(self.refusal, "refused", '%s: Basic realm="x"\r\n%s: Digest realm="%s", qop="auth,auth-int", algorithm=%s, nonce="n0nce-%s", opaque="op4que"\r\n' % (challenge_name, challenge_name, REALM, algorithm, kind))
            return False
        if kind in ("ntlm", "ntlm-close", "ntlm-chunked"):
            state = self.__dict__.setdefault("ntlm", {})
            if value and value.startswith("NTLM ") and "server_challenge" in state and ntlm_ok(value, state):
                return True
            if value and value.startswith("NTLM ") and base64.b64decode(value[5:])[8:12] == b"\x01\x00\x00\x00":
                # A peer that ends the connection its challenge belongs to cannot be answered.
                self.close_connection = kind == "ntlm-close"
                ending = "Connection: close\r\n" if self.close_connection else ""
                if kind == "ntlm-chunked":
                    # The body the client must clear from the connection before it answers.
                    self.wfile.write(("HTTP/1.1 %d X\r\nTransfer-Encoding: chunked\r\n%s: %s\r\n\r\n"
                                      "4;x=y\r\nmore\r\n3\r\nabc\r\n0\r\nTrailer: t\r\n\r\n"
                                      % (self.refusal, challenge_name, ntlm_challenge(state))).encode("latin-1"))
                    self.wfile.flush()
                    return False
                self.reply(self.refusal, "more", "%s: %s\r\n%s" % (challenge_name, ntlm_challenge(state), ending))
                return False
            state.clear()
            self.reply(self.refusal, "refused", '%s: Basic realm="x"\r\n%s: NTLM\r\n' % (challenge_name, challenge_name))
            return False
        return True
    def do_GET(self):
        if self.path.startswith("http://"):
            self.refusal = 407
            path = "/" + self.path.split("/", 3)[3]
            if self.check("Proxy-Authorization", "GET", path.split("/")[1], "Proxy-Authenticate"):
                self.reply(200, "proxied " + path)
            return
        self.refusal = 401
        if self.check("Authorization", "GET", self.path.split("/")[1], "WWW-Authenticate"):
            self.reply(200, "welcome " + self.path)
    def do_POST(self):
        # Every POST is checked: the empty one that settles the answer first, and the one with the body.
        self.refusal = 401
        if not self.check("Authorization", "POST", self.path.split("/")[1], "WWW-Authenticate"):
            return
        if self.headers.get("Transfer-Encoding", "").lower() == "chunked":
            data = b""
            while True:
                size = int(self.rfile.readline().split(b";")[0], 16)
                if size == 0:
                    self.rfile.readline()
                    break
                data += self.rfile.read(size)
                self.rfile.read(2)
        else:
            data = self.rfile.read(int(self.headers.get("Content-Length", "0")))
        self.reply(200, "stored %s %d %s" % (self.path, len(data), data[:12].decode("latin-1")))
    def do_CONNECT(self):
        self.refusal = 407
        if not self.check("Proxy-Authorization", "CONNECT", sys.argv[2], "Proxy-Authenticate"):
            return
        host, port = self.path.rsplit(":", 1)
        upstream = socket.create_connection((host, int(port)))
        self.wfile.write(b"HTTP/1.1 200 Connection established\r\n\r\n")
        self.wfile.flush()
        conns = [self.connection, upstream]
        done = False
        while not done:
            ready, _, _ = select.select(conns, [], [], 30)
            if not ready: break
            for r in ready:
                data = r.recv(65536)
                if not data: done = True; break
                (upstream if r is self.connection else self.connection).sendall(data)
        upstream.close()
        self.close_connection = True

server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
if len(sys.argv) > 4:
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(sys.argv[3], sys.argv[4])
    server.socket = context.wrap_socket(server.socket, server_side=True)
print(server.server_address[1], flush=True)
server.serve_forever()
)PY";

// The peer's arguments: its mode as a proxy ("none", a Digest kind or "ntlm"), then a certificate and key
// to serve TLS with.
class AuthPeer
{
public:
    // Setting up m_peer first calls arguments, which writes the script, so the file exists before
    // the process that runs it is started.
    AuthPeer(const std::filesystem::path& dir, const std::string& mode = "none", const std::string& certificate = "",
             const std::string& key = "")
        : m_peer(arguments(dir, mode, certificate, key))
    {
    }
    // The script binds to port 0 and prints the port the system gave it, so several peers can run
    // side by side without agreeing on numbers.
    std::uint32_t port() const { return m_peer.port(); }

private:
    // Static because it runs while m_peer is still being initialised and must not touch the
    // object.
    static std::vector<std::string> arguments(const std::filesystem::path& dir, const std::string& mode,
                                              const std::string& certificate, const std::string& key)
    {
        const auto script = dir / "auth_peer.py";
        // The temporary stream closes at the end of this statement, so the interpreter finds the
        // complete script.
        std::ofstream(script) << kAuthPeerScript;
        // The script reads its proxy mode from argv[2] and does not read argv[1], so the dash
        // merely keeps the positions right.
        std::vector<std::string> args = {"/usr/bin/python3", script.string(), "-", mode};
        // The script turns TLS on when it finds argv[3] and argv[4], so the certificate and the
        // key are added together or not at all.
        if (!certificate.empty())
        {
            args.push_back(certificate);
            args.push_back(key);
        }
        return args;
    }

    vqtest::ScriptPeer m_peer;
};

struct AuthResult
{
    // The code from opening the request: 0, or the reason it was refused, in which case the body
    // stays empty.
    int open = -1;
    std::string body;
};

// Runs one GET from open to close. Challenges are answered within the open, so a caller sees the
// final outcome and not the 401 or 407 responses on the way.
AuthResult authFetch(const corelib::TransportTarget& target, const corelib::TransportCredentials& credentials)
{
    AuthResult result;
    corelib::TransportRequestHandle* handle = nullptr;
    result.open =
        corelib::transportOpenRequest(corelib::kTransportGet, target, credentials, {}, &handle, "", 20, nullptr);
    // A refused open gives no handle, so there is nothing to read or to close.
    if (result.open != 0)
        return result;
    char chunk[256];
    std::size_t got = 0;
    // Any code other than 0 ends the loop, the end of the data as well as a failure; a reply that
    // was cut short then shows as a body that does not match.
    while (corelib::transportReadResponse(handle, chunk, sizeof(chunk), &got) == 0)
        result.body.append(chunk, got);
    corelib::transportCloseRequest(handle);
    return result;
}

// Digest is answered only over TLS; NTLM over plain http too.
corelib::TransportTarget authServerTarget(bool tls, std::uint32_t port, const std::string& path,
                                          const corelib::TlsChainVerifier& roots)
{
    corelib::TransportTarget target = plainTarget(port, path);
    if (tls)
    {
        target.host = "localhost";
        target.https = true;
        // The target keeps the address of the verifier, so roots must live as long as the target
        // is used.
        target.verifier = &roots;
    }
    return target;
}

TEST(RuntimeHttpAuthentication, AnswersDigestAndNtlmServers)
{
    vqtest::TempDir dir("vq-http-auth");
    vqtest::LocalTlsFiles files(dir.path());
    const corelib::TlsChainVerifier testRoots(files.ca());
    AuthPeer plain(dir.path());
    AuthPeer secure(dir.path(), "none", files.certificate(), files.key());
    // The peer wants the domain in an NTLM answer, hence the part before the backslash. For Digest
    // it compares the user name as a whole, so that name has to come without a domain.
    const corelib::TransportCredentials right{"LAB\\alice", "s3cret pw", "", ""};
    const corelib::TransportCredentials digestUser{"alice", "s3cret pw", "", ""};
    const corelib::TransportCredentials wrong{"LAB\\alice", "other", "", ""};
    // Each challenge list offers Basic first: the stronger scheme is chosen.
    for (const char* path :
         {"/digest-md5/a", "/digest-sha256/b?x=1", "/digest-md5sess/c", "/ntlm/d", "/ntlm-chunked/d2"})
    {
        SCOPED_TRACE(path);
        // The peer takes the first segment of the path as the kind of challenge to send. The same
        // prefix decides here which peer and which credentials are used, and it covers
        // /ntlm-chunked too.
        const bool ntlm = std::strncmp(path, "/ntlm", 5) == 0;
        const corelib::TransportTarget target =
            authServerTarget(!ntlm, ntlm ? plain.port() : secure.port(), path, testRoots);
        const AuthResult result = authFetch(target, ntlm ? right : digestUser);
        EXPECT_EQ(result.open, 0);
        // The peer sends this text after it has accepted the answer. For Digest it also compares
        // the uri in the answer with the path it was asked for, so the query of
        // /digest-sha256/b?x=1 must be part of it.
        EXPECT_EQ(result.body, std::string("welcome ") + path);
        EXPECT_EQ(authFetch(target, wrong).open, corelib::kTransportAuthentication);
        // With no credentials at all the request ends with the same code as with wrong ones.
        EXPECT_EQ(authFetch(target, {}).open, corelib::kTransportAuthentication);
    }
    // An NTLM challenge is valid on its own connection, and the script keeps it in the handler
    // that serves that connection. Here the peer closes after sending it, so even the right
    // password cannot succeed.
    EXPECT_EQ(authFetch(plainTarget(plain.port(), "/ntlm-close/f"), right).open, corelib::kTransportAuthentication);
    // A nonce reported stale is answered once more with the new one, not again and again.
    EXPECT_EQ(authFetch(authServerTarget(true, secure.port(), "/digest-stale/g", testRoots), digestUser).body,
              "welcome /digest-stale/g");
    // In the case above, the answer to the nonce aged is refused as stale and the one to fresh is
    // accepted. This peer reports every correct answer as stale and offers the nonce never from
    // then on, so a client without a limit would go on asking.
    EXPECT_EQ(authFetch(authServerTarget(true, secure.port(), "/digest-always-stale/h", testRoots), digestUser).open,
              corelib::kTransportAuthentication);
}

TEST(RuntimeHttpAuthentication, AnswersDigestAndNtlmProxies)
{
    vqtest::TempDir dir("vq-http-auth");
    vqtest::LocalTlsFiles files(dir.path());
    AuthPeer secure(dir.path(), "none", files.certificate(), files.key());
    const corelib::TlsChainVerifier testRoots(files.ca());
    for (const char* mode : {"digest-sha256", "ntlm"})
    {
        // Adds the mode to a failure message, since both passes run the same checks.
        SCOPED_TRACE(mode);
        // NTLM names the user's domain; Digest has none.
        const std::string user = std::strcmp(mode, "ntlm") == 0 ? "LAB\\alice" : "alice";
        // The proxy's name and password are the last two fields. The pair for the server stays
        // empty, so a success shows that the proxy was answered from its own pair.
        const corelib::TransportCredentials right{"", "", user, "s3cret pw"};
        const corelib::TransportCredentials wrong{"", "", user, "other"};
        // The mode governs what the proxy asks of CONNECT. For requests in absolute form the
        // script takes the kind from the path instead, which is why the mode is put into that path
        // further down.
        AuthPeer proxy(dir.path(), mode);
        // Through a tunnel to a TLS server.
        corelib::TransportTarget tunnel;
        // Whether TLS is used is left at the target's default here, and that has to be on, because
        // the peer behind the tunnel speaks TLS.
        tunnel.host = "localhost";
        tunnel.port = secure.port();
        // The server knows no challenge of this name and replies at once, so the proxy is the one
        // that asks for credentials.
        tunnel.path = "/open";
        tunnel.proxyHost = "127.0.0.1";
        tunnel.proxyPort = proxy.port();
        tunnel.verifier = &testRoots;
        AuthResult result = authFetch(tunnel, right);
        EXPECT_EQ(result.open, 0);
        EXPECT_EQ(result.body, "welcome /open");
        // A refusal by the proxy has a code of its own, so a caller can tell which of the two
        // passwords was wrong.
        EXPECT_EQ(authFetch(tunnel, wrong).open, corelib::kTransportProxyAuthentication);

        // In absolute form to a plain server that the proxy answers for.
        corelib::TransportTarget forwarded = plainTarget(1, std::string("/") + mode + "/e");
        forwarded.proxyHost = "127.0.0.1";
        forwarded.proxyPort = proxy.port();
        result = authFetch(forwarded, right);
        EXPECT_EQ(result.open, 0);
        // The word proxied tells this reply from the welcome a server gives when it is asked
        // directly.
        EXPECT_EQ(result.body, std::string("proxied /") + mode + "/e");
        EXPECT_EQ(authFetch(forwarded, wrong).open, corelib::kTransportProxyAuthentication);
    }
}

TEST(RuntimeHttpAuthentication, StreamedBodiesGoWithAFreshAnswerAfterTheProbe)
{
    vqtest::TempDir dir("vq-http-auth");
    vqtest::LocalTlsFiles files(dir.path());
    const corelib::TlsChainVerifier testRoots(files.ca());
    AuthPeer server(dir.path());
    AuthPeer secure(dir.path(), "none", files.certificate(), files.key());
    const corelib::TransportCredentials ntlmUser{"LAB\\alice", "s3cret pw", "", ""};
    const corelib::TransportCredentials digestUser{"alice", "s3cret pw", "", ""};
    // The empty POST is answered first; the real head needs an answer of its own: Digest the next count on the
    // same nonce, NTLM a whole handshake on the connection.
    for (const char* path : {"/digest-md5/up", "/digest-sha256/up", "/ntlm/up", "/ntlm-chunked/up"})
    {
        // 20 is the exact size of the two writes below, 9 + 11. With -1 the length is not known
        // beforehand and the body travels in chunks, which the peer reads by another branch.
        for (const std::int64_t length : {std::int64_t{20}, std::int64_t{-1}})
        {
            SCOPED_TRACE(std::string(path) + " " + std::to_string(length));
            const bool ntlm = std::strncmp(path, "/ntlm", 5) == 0;
            corelib::TransportBody body;
            body.contentLength = length;
            corelib::TransportRequestHandle* handle = nullptr;
            const corelib::TransportTarget target =
                authServerTarget(!ntlm, ntlm ? server.port() : secure.port(), path, testRoots);
            // The open returns once the credentials have been accepted for an empty POST. The body
            // comes from the caller piece by piece and could not be sent a second time, so a
            // refusal has to show before its first byte is written.
            ASSERT_EQ(corelib::transportOpenRequest(corelib::kTransportPost, target, ntlm ? ntlmUser : digestUser, body,
                                                    &handle, "", 20, nullptr),
                      0);
            ASSERT_EQ(corelib::transportWriteBody(handle, "streamed ", 9), 0);
            ASSERT_EQ(corelib::transportWriteBody(handle, "body  bytes", 11), 0);
            // Without a stated length the end must be marked, and an empty write does that. With a
            // length, the twentieth byte is the end.
            if (length < 0)
                ASSERT_EQ(corelib::transportWriteBody(handle, nullptr, 0), 0);
            std::string reply;
            char chunk[64];
            std::size_t got = 0;
            int last = 0;
            // Unlike authFetch, this loop keeps the last code, so the end of the data can be told
            // from a failure.
            while ((last = corelib::transportReadResponse(handle, chunk, sizeof chunk, &got)) == 0)
                reply.append(chunk, got);
            EXPECT_EQ(last, corelib::kTransportEndOfData);
            // The peer reports how much it received and the first 12 bytes. Those are the 9 of the
            // first write and 3 of the second, so the text also shows that the pieces were joined
            // in order.
            EXPECT_EQ(reply, std::string("stored ") + path + " 20 streamed bod");
            corelib::transportCloseRequest(handle);
        }
    }
    // Wrong credentials are refused on the probe: nothing of the body is asked for.
    corelib::TransportBody body;
    // A length is announced but no byte is written, because the open is expected to fail before
    // that.
    body.contentLength = 5;
    corelib::TransportRequestHandle* handle = nullptr;
    EXPECT_EQ(corelib::transportOpenRequest(corelib::kTransportPost, plainTarget(server.port(), "/ntlm/up"),
                                            {"LAB\\alice", "other", "", ""}, body, &handle, "", 20, nullptr),
              corelib::kTransportAuthentication);
    // A refused open leaves the handle null, so the caller has nothing to close.
    EXPECT_EQ(handle, nullptr);
}

}  // namespace
