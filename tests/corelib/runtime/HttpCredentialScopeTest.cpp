/*
 * Runs a client request against small local Python servers and compares what those servers logged
 * with what they should have seen. Each test starts its servers, then takes its cases one at a
 * time: scopeTarget builds the address, scopeFetch sends the request with a fixed user and
 * password, and take() reads and empties each server's log. The log shows which connection was
 * opened and which Authorization came with each request, so a credential sent to the wrong server
 * shows up even when the request fails. Taking every log after every case keeps one case's lines
 * out of the next.
 */
#include "corelib/runtime/HttpTransport.h"
#include "corelib/runtime/TlsChainVerifier.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/LocalTlsFiles.h"
#include "support/ScriptPeer.h"
#include "support/TempDir.h"

namespace
{

// A server that writes every connection it accepts and every request with the Authorization it carried to its
// log, one line each, before it answers. "/open" needs nothing; "/basic", "/digest" and "/bearer" challenge
// until they get the right answer, "/ntlm" always. A "?to=" address makes the answer a redirect there once the path is
// satisfied.
constexpr const char* kScopePeerScript = R"PY(
import base64, hashlib, re, ssl, sys
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

LOG = sys.argv[1]
USER, PASSWORD, REALM, NONCE = "updater", "secret-of-server-A", "r", "n0nce"

def record(line):
    with open(LOG, "a") as f:
        f.write(line + "\n")

def md5(text):
    return hashlib.md5(text.encode()).hexdigest()

def digest_ok(value, method, uri):
    if not value or not value.startswith("Digest "):
        return False
    p = {m.group(1).lower(): m.group(3) if m.group(3) is not None else m.group(2)
         for m in re.finditer(r'(\w+)=("([^"]*)"|[^,\s]*)', value[7:])}
    if p.get("username") != USER or p.get("nonce") != NONCE or p.get("uri") != uri:
        return False
    ha1, ha2 = md5("%s:%s:%s" % (USER, REALM, PASSWORD)), md5("%s:%s" % (method, uri))
    want = md5(":".join([ha1, NONCE, p.get("nc", ""), p.get("cnonce", ""), "auth", ha2]))
    return p.get("response") == want

class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    def log_message(self, *args):
        pass
    def reply(self, status, body, extra=""):
        head = "HTTP/1.1 %d X\r\nContent-Length: %d\r\n%s\r\n" % (status, len(body), extra)
        self.wfile.write((head + body).encode())
        self.wfile.flush()
    def do_GET(self):
        value = self.headers.get("Authorization")
        record("GET %s %s" % (self.path, value or "-"))
        path, _, to = self.path.partition("?to=")
        if path == "/basic" and value != "Basic " + base64.b64encode(("%s:%s" % (USER, PASSWORD)).encode()).decode():
            return self.reply(401, "", 'WWW-Authenticate: Basic realm="%s"\r\n' % REALM)
        if path == "/digest" and not digest_ok(value, "GET", self.path):
            return self.reply(401, "", 'WWW-Authenticate: Digest realm="%s", qop="auth", nonce="%s", algorithm=MD5\r\n'
                              % (REALM, NONCE))
        if path == "/ntlm":
            # Only whether a handshake begins matters: none is ever completed.
            return self.reply(401, "", "WWW-Authenticate: NTLM\r\n")
        if path == "/bearer" and value != "Bearer t0ken":
            return self.reply(401, "", "WWW-Authenticate: Bearer\r\n")
        if to:
            return self.reply(302, "", "Location: %s\r\n" % to)
        self.reply(200, "welcome " + path)

class Server(ThreadingHTTPServer):
    # Before the request's own thread starts: a connection is in the log before anything it carries.
    def process_request(self, request, client_address):
        record("connect")
        super().process_request(request, client_address)

server = Server(("127.0.0.1", 0), Handler)
if len(sys.argv) > 3:
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(sys.argv[2], sys.argv[3])
    server.socket = context.wrap_socket(server.socket, server_side=True)
print(server.server_address[1], flush=True)
server.serve_forever()
)PY";

// One running copy of the script together with the log it writes. The log file is the only channel
// from the server back to the test, apart from the port the script prints at start.
class ScopePeer
{
public:
    // Peers in one directory need different names, since the name alone picks the log file: two
    // called "a" would mix their lines in a.log. Without a certificate the server speaks plain
    // http.
    ScopePeer(const std::filesystem::path& dir, const std::string& name, const std::string& certificate = "",
              const std::string& key = "")
        : m_log(dir / (name + ".log")), m_peer(arguments(dir, m_log, certificate, key))
    {
    }
    // The script binds port 0 and so gets a free port from the system. Ports differ from run to
    // run, which is why the expected lines are put together at run time.
    std::uint32_t port() const { return m_peer.port(); }

    // What the server saw since the last call.
    std::vector<std::string> take()
    {
        // Call this once the request is over. The script writes and closes the log before it sends
        // each answer, so whatever the client got an answer to is already there.
        std::vector<std::string> lines;
        {
            // A server that has had no connection yet has no log file. The stream then fails to
            // open and the result is an empty list, which is what a case expects of a server that
            // must not be reached.
            std::ifstream in(m_log);
            for (std::string line; std::getline(in, line);)
                lines.push_back(line);
        }
        // Opening with trunc empties the file, and the reader above is closed by then. The script
        // reopens the log in append mode for each line, so its next line starts at the beginning
        // of the emptied file.
        std::ofstream(m_log, std::ios::trunc);
        return lines;
    }

private:
    static std::vector<std::string> arguments(const std::filesystem::path& dir, const std::filesystem::path& log,
                                              const std::string& certificate, const std::string& key)
    {
        // Peers in the same directory share this file. Each one writes the same text again before
        // its own process starts.
        const auto script = dir / "scope_peer.py";
        // The unnamed stream is destroyed at the end of this statement, which puts the whole
        // script on disk before the path is handed to Python.
        std::ofstream(script) << kScopePeerScript;
        std::vector<std::string> args = {"/usr/bin/python3", script.string(), log.string()};
        if (!certificate.empty())
        {
            // The script turns TLS on when sys.argv has more than three entries: script, log,
            // certificate and key make four, script and log only two. The certificate must come
            // before the key.
            args.push_back(certificate);
            args.push_back(key);
        }
        return args;
    }

    // Has to stay declared before m_peer: members are initialised in this order, and the arguments
    // for m_peer are built from m_log.
    std::filesystem::path m_log;
    vqtest::ScriptPeer m_peer;
};

// What one fetch came to. The status is copied even when opening fails, so a refused request can
// still be checked for its 401 or 302; the body stays empty then.
struct ScopeOutcome
{
    int open = -1;
    int status = 0;
    std::string body;
};

// Sends one GET and follows it to its end. Extra headers are passed on as raw text, each line
// ending in CRLF.
ScopeOutcome scopeFetch(const corelib::TransportTarget& target, const std::string& extraHeaders = "")
{
    // The same user and password the script checks for, on every server. A 401 left standing by
    // /basic or /digest therefore means that no credentials were sent, not that they were wrong.
    const corelib::TransportCredentials credentials{"updater", "secret-of-server-A", "", ""};
    ScopeOutcome outcome;
    corelib::TransportReplyInfo info;
    corelib::TransportRequestHandle* handle = nullptr;
    outcome.open = corelib::transportOpenRequest(corelib::kTransportGet, target, credentials, {}, &handle, extraHeaders,
                                                 20, &info);
    outcome.status = info.status;
    // There is a response to read and a handle to close only after a return of 0.
    if (outcome.open != 0)
        return outcome;
    char chunk[256];
    std::size_t got = 0;
    // Any result other than 0 ends the loop, the end of the body as well as an error. A read that
    // broke off would show as a body shorter than the case expects.
    while (corelib::transportReadResponse(handle, chunk, sizeof chunk, &got) == 0)
        outcome.body.append(chunk, got);
    corelib::transportCloseRequest(handle);
    return outcome;
}

corelib::TransportTarget scopeTarget(bool https, std::uint32_t port, const std::string& path,
                                     const corelib::TlsChainVerifier& roots)
{
    corelib::TransportTarget target;
    target.host = "localhost";
    target.port = port;
    target.path = path;
    target.https = https;
    // What is refused in clear is refused for its own reason, not because http was not allowed.
    target.allowPlainHttp = true;
    target.verifier = &roots;
    return target;
}

// A server's credentials, and an Authorization the caller adds itself, go only to the scheme, host and port they
// were given for: a redirect elsewhere leaves them behind, whatever the new server answers.
TEST(RuntimeHttpCredentialScope, CredentialsStayWithTheServerTheyWereGivenFor)
{
    vqtest::TempDir dir("vq-http-scope");
    vqtest::LocalTlsFiles files(dir.path());
    ScopePeer a(dir.path(), "a", files.certificate(), files.key());
    // This server has the same certificate and accepts the same password as the first. Credentials
    // that leaked to it would be taken, and the case would end with 0 and a welcome instead of an
    // authentication error.
    ScopePeer b(dir.path(), "b", files.certificate(), files.key());
    const corelib::TlsChainVerifier testRoots(files.ca());
    const std::string atA = "https://localhost:" + std::to_string(a.port());
    const std::string atB = "https://localhost:" + std::to_string(b.port());
    // base64 of "updater:secret-of-server-A"
    const std::string basic = "Basic dXBkYXRlcjpzZWNyZXQtb2Ytc2VydmVyLUE=";
    const std::string bearer = "Authorization: Bearer t0ken\r\n";
    struct Case
    {
        const char* what;
        std::string path;  // on a, as localhost
        std::string extraHeaders;
        int open;
        std::string body;
        std::vector<std::string> seenByA;
        std::vector<std::string> seenByB;
    };
    // The redirected request comes on a new connection, while the answer to a challenge reuses the
    // one that was challenged. The first case thus logs connect, /open, connect, /basic with "-"
    // for no Authorization, then /basic with the password. In the last case the header is in lower
    // case between two others, so it has to be found whatever its case or position.
    const std::vector<Case> cases = {
        {"a path on the same server",
         "/open?to=/basic",
         "",
         0,
         "welcome /basic",
         {"connect", "GET /open?to=/basic -", "connect", "GET /basic -", "GET /basic " + basic},
         {}},
        {"the same server named in full, in other letters",
         "/open?to=https://LOCALHOST:" + std::to_string(a.port()) + "/basic",
         "",
         0,
         "welcome /basic",
         {"connect", "GET /open?to=https://LOCALHOST:" + std::to_string(a.port()) + "/basic -", "connect",
          "GET /basic -", "GET /basic " + basic},
         {}},
        {"another port",
         "/open?to=" + atB + "/basic",
         "",
         corelib::kTransportAuthentication,
         "",
         {"connect", "GET /open?to=" + atB + "/basic -"},
         {"connect", "GET /basic -"}},
        {"another name of the same server",
         "/open?to=https://127.0.0.1:" + std::to_string(a.port()) + "/basic",
         "",
         corelib::kTransportAuthentication,
         "",
         {"connect", "GET /open?to=https://127.0.0.1:" + std::to_string(a.port()) + "/basic -", "connect",
          "GET /basic -"},
         {}},
        {"Digest answered on the first server",
         "/digest?to=" + atB + "/digest",
         "",
         corelib::kTransportAuthentication,
         "",
         {"connect", "GET /digest?to=" + atB + "/digest -", "digest"},
         {"connect", "GET /digest -"}},
        {"the caller's own Authorization, same server",
         "/open?to=/bearer",
         bearer,
         0,
         "welcome /bearer",
         {"connect", "GET /open?to=/bearer Bearer t0ken", "connect", "GET /bearer Bearer t0ken"},
         {}},
        {"the caller's own Authorization, another port",
         "/open?to=" + atB + "/bearer",
         "X-Trace: 1\r\nauthorization: Bearer t0ken\r\nX-Other: 2\r\n",
         corelib::kTransportAuthentication,
         "",
         {"connect", "GET /open?to=" + atB + "/bearer Bearer t0ken"},
         {"connect", "GET /bearer -"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const ScopeOutcome outcome = scopeFetch(scopeTarget(true, a.port(), c.path, testRoots), c.extraHeaders);
        EXPECT_EQ(outcome.open, c.open);
        EXPECT_EQ(outcome.body, c.body);
        // The size is checked first because the line is reached by index. If the third line is not
        // a Digest answer for this user it stays as it is, and the comparison below fails and
        // prints it.
        std::vector<std::string> seenByA = a.take();
        // A Digest answer holds a fresh client nonce: only that it was the one to the first server counts.
        if (seenByA.size() == 3 && seenByA[2].find(" Digest username=\"updater\"") != std::string::npos)
            seenByA[2] = "digest";
        EXPECT_EQ(seenByA, c.seenByA);
        EXPECT_EQ(b.take(), c.seenByB);
    }
}

// Over plain http a server's challenge gets no password, nor a hash of one, and a redirect from https down to http
// is not followed: the http server is not even connected to.
TEST(RuntimeHttpCredentialScope, NoCredentialsGoOverPlainHttp)
{
    vqtest::TempDir dir("vq-http-scope");
    vqtest::LocalTlsFiles files(dir.path());
    ScopePeer secure(dir.path(), "secure", files.certificate(), files.key());
    ScopePeer plain(dir.path(), "plain");
    ScopePeer other(dir.path(), "other");
    const corelib::TlsChainVerifier testRoots(files.ca());
    // Leads to /open, which asks for nothing: had the redirect been followed, the fetch would have
    // succeeded and the plain server's log would show it.
    const std::string toPlain = "http://localhost:" + std::to_string(plain.port()) + "/open";
    const std::string toOther = "http://127.0.0.1:" + std::to_string(other.port()) + "/ntlm";
    struct Case
    {
        const char* what;
        bool https;
        std::string path;
        int open;
        int status;
        std::vector<std::string> seenBySecure;
        std::vector<std::string> seenByPlain;
        std::vector<std::string> seenByOther;
    };
    // In the redirect from https the status stays 302, that of the last answer received. Both NTLM
    // cases end in 401, as that path never accepts anyone, so only the logs tell them apart: a
    // fifth line where the handshake began, a bare "-" where it did not.
    const std::vector<Case> cases = {
        {"Basic", false, "/basic", corelib::kTransportAuthentication, 401, {}, {"connect", "GET /basic -"}, {}},
        {"Digest", false, "/digest", corelib::kTransportAuthentication, 401, {}, {"connect", "GET /digest -"}, {}},
        {"redirect from https to http",
         true,
         "/open?to=" + toPlain,
         corelib::kTransportTlsRequired,
         302,
         {"connect", "GET /open?to=" + toPlain + " -"},
         {},
         {}},
        // NTLM, which does go over http, shows that it is the credentials that stay with their server.
        {"NTLM on the same http server",
         false,
         "/open?to=/ntlm",
         corelib::kTransportAuthentication,
         401,
         {},
         {"connect", "GET /open?to=/ntlm -", "connect", "GET /ntlm -", "ntlm"},
         {}},
        {"NTLM on another http server",
         false,
         "/open?to=" + toOther,
         corelib::kTransportAuthentication,
         401,
         {},
         {"connect", "GET /open?to=" + toOther + " -"},
         {"connect", "GET /ntlm -"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const ScopeOutcome outcome =
            scopeFetch(scopeTarget(c.https, c.https ? secure.port() : plain.port(), c.path, testRoots));
        EXPECT_EQ(outcome.open, c.open);
        EXPECT_EQ(outcome.status, c.status);
        EXPECT_EQ(secure.take(), c.seenBySecure);
        // All three logs are taken in every case, also where nothing is expected, and the EXPECT
        // checks let the loop go on after a failure. The next case therefore starts with empty
        // logs either way.
        std::vector<std::string> seenByPlain = plain.take();
        // The negotiate message names no one; only that it was sent counts.
        if (seenByPlain.size() == 5 && seenByPlain[4].rfind("GET /ntlm NTLM ", 0) == 0)
            seenByPlain[4] = "ntlm";
        EXPECT_EQ(seenByPlain, c.seenByPlain);
        EXPECT_EQ(other.take(), c.seenByOther);
    }
}

}  // namespace
