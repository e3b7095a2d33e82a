/*
 * Checks whole requests of the HTTP transport, from open to the last byte of the reply, against a
 * small Python server whose paths each answer in one particular way. A test describes the server
 * in a target, passes it to one helper that opens, reads and closes, and compares the codes and
 * the body that come back. Faults in the reply's head show in the open's code, faults in its body
 * in the read's code. Further tests put TLS, credentials and a proxy in between. Targets point to
 * their certificate verifier without owning it, so the verifier has to outlive the fetches.
 */
#include "corelib/runtime/HttpTransport.h"
#include "corelib/runtime/TlsChainVerifier.h"
#include "tests/corelib/runtime/TinyProxy.h"
#include "tests/corelib/runtime/TransportTargets.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/ChildProcess.h"
#include "support/Eventually.h"
#include "support/FreePort.h"
#include "support/LocalTlsFiles.h"
#include "support/TempDir.h"

namespace
{

using corelib_test::plainTarget;

using corelib_test::TinyProxy;

// Each path shows one way of answering; the server writes its port to a file once it listens.
constexpr const char* kPeerScript = R"PY(
import base64, socketserver, ssl, sys
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    def log_message(self, *args):
        pass
    def raw(self, text):
        self.wfile.write(text.encode("latin-1"))
        self.wfile.flush()
    def reply(self, status, body, extra=""):
        self.raw("HTTP/1.1 %d X\r\nContent-Length: %d\r\n%s\r\n%s" % (status, len(body), extra, body))
    def do_POST(self):
        length = int(self.headers.get("Content-Length", "0"))
        data = self.rfile.read(length).decode("latin-1")
        self.reply(200, "got " + self.headers.get("Content-Type", "") + " " + data)
    def do_GET(self):
        p = self.path
        if p == "/plain":
            self.reply(200, "hello")
        elif p == "/chunked":
            self.raw("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n1a;name=value\r\n"
                     + "abcdefghijklmnopqrstuvwxyz" + "\r\n3\r\n123\r\n0\r\nTrailer: t\r\n\r\n")
        elif p == "/badchunk":
            self.raw("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabcXX")
        elif p == "/until-close":
            self.raw("HTTP/1.0 200 OK\r\nConnection: Keep-Alive\r\n\r\nto the end")
            self.close_connection = True
        elif p.startswith("/redirect/"):
            n = int(p.split("/")[2])
            if n == 0:
                self.reply(200, "arrived")
            else:
                self.reply(302, "", "Location: /redirect/%d\r\n" % (n - 1))
        elif p == "/ftp":
            self.reply(301, "", "Location: ftp://127.0.0.1/x\r\n")
        elif p == "/badport":
            self.reply(307, "", "Location: http://127.0.0.1:http/x\r\n")
        elif p == "/longline":
            self.reply(200, "x", "X-Long: " + "a" * 9000 + "\r\n")
        elif p == "/auth":
            expected = "Basic " + base64.b64encode(b"user:secret").decode()
            if self.headers.get("Authorization") == expected:
                self.reply(200, "welcome")
            else:
                self.reply(401, "", 'WWW-Authenticate: Basic realm="r"\r\n')
        elif p.startswith("/echo"):
            self.reply(200, p)
        elif p == "/busy":
            self.reply(503, "", "Retry-After: 120\r\n")
        else:
            self.reply(404, "")

server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
if len(sys.argv) > 3:
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(sys.argv[2], sys.argv[3])
    server.socket = context.wrap_socket(server.socket, server_side=True)
with open(sys.argv[1] + ".tmp", "w") as f:
    f.write(str(server.server_address[1]))
import os
os.rename(sys.argv[1] + ".tmp", sys.argv[1])
server.serve_forever()
)PY";

// Returns the file's whole text, or an empty string when it cannot be opened, which the caller's
// atoi turns into port 0.
std::string readPortFile(const std::filesystem::path& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Runs the script as a child process and learns its port through a file. The constructor returns
// when that file is there, so the server is already listening when a test sends its first request.
class PeerServer
{
public:
    PeerServer(const std::filesystem::path& dir, const std::string& name, const std::string& certificate = "",
               const std::string& key = "")
    {
        const auto script = dir / "peer.py";
        std::ofstream(script) << kPeerScript;
        // The name keeps peers of one folder apart. With the same name twice, the second
        // constructor would find the first peer's file at once and take over its port.
        const auto portFile = dir / (name + ".port");
        std::vector<std::string> args = {"/usr/bin/python3", script.string(), portFile.string()};
        // Certificate and key go together: the script starts TLS when sys.argv has more than three
        // entries, and script, port file, certificate and key make four.
        if (!certificate.empty())
        {
            args.push_back(certificate);
            args.push_back(key);
        }
        m_process = std::make_unique<vqtest::ChildProcess>(args, vqtest::ChildProcess::Output::Discarded);
        // Existence is enough as a signal, because the script writes the number under a ".tmp"
        // name and renames the file when it is complete. A half-written number cannot be read this
        // way.
        EXPECT_TRUE(vqtest::eventually([&] { return std::filesystem::exists(portFile); }));
        m_port = static_cast<std::uint32_t>(std::atoi(readPortFile(portFile).c_str()));
    }
    std::uint32_t port() const { return m_port; }

private:
    // Its output goes nowhere: the peer logs every connection.
    std::unique_ptr<vqtest::ChildProcess> m_process;
    std::uint32_t m_port = 0;
};

// What one fetch produced. The value -1 marks a step that was not reached: after a failed open,
// read keeps it and the body stays empty.
struct Result
{
    int open = -1;
    int read = -1;
    std::string body;
    corelib::TransportReplyInfo info;
};

// Does one complete request and returns the outcome instead of asserting it, so callers can expect
// failures as easily as successes. The handle does not leave this function.
Result fetch(const corelib::TransportTarget& target, const corelib::TransportCredentials& credentials = {},
             int method = corelib::kTransportGet, const corelib::TransportBody& body = {})
{
    Result result;
    corelib::TransportRequestHandle* handle = nullptr;
    // The info is filled during the open, so status and retry time are there even when the open
    // itself fails, as for the 503 reply.
    result.open = corelib::transportOpenRequest(method, target, credentials, body, &handle, "", 20, &result.info);
    // A failed open must not hand out a handle, so there is nothing to close on this way out.
    if (result.open != 0)
    {
        EXPECT_EQ(handle, nullptr);
        return result;
    }
    char chunk[7];  // small pieces cross chunk and buffer edges
    std::size_t got = 0;
    // The 29 bytes of "/chunked" need at least five reads of 7 bytes. The code that ends the loop
    // is kept, since it tells a complete body from a broken one.
    while ((result.read = corelib::transportReadResponse(handle, chunk, sizeof(chunk), &got)) == 0)
        result.body.append(chunk, got);
    EXPECT_EQ(corelib::transportCloseRequest(handle), 0);
    return result;
}

// A TLS server on this machine by the name its test certificate carries.
corelib::TransportTarget localTlsTarget(std::uint32_t port, const std::string& path,
                                        const corelib::TlsChainVerifier& roots)
{
    corelib::TransportTarget target;
    target.host = "localhost";
    target.port = port;
    target.path = path;
    // Stores the address and no copy, so the verifier passed in has to outlive the target and its
    // copies.
    target.verifier = &roots;
    return target;
}

// Each row pairs a path of the peer with the codes and the body it must lead to. The rows share
// one server and do not depend on their order.
TEST(RuntimeHttpTransport, ReadsBodiesFollowsRedirectsAndRefusesBadReplies)
{
    vqtest::TempDir dir("vq-http");
    PeerServer server(dir.path(), "plain");
    struct Case
    {
        std::string path;
        int open;
        int read;
        std::string body;
    };
    // Ten redirects are followed and the eleventh is refused, hence the pair 10 and 11.
    // "/badchunk" opens well because its head is in order; the read delivers "abc" and then fails
    // on the "XX" that stands where CR LF belongs. "/until-close" has neither length nor chunks,
    // so its body ends with the connection. "/badport" names the port "http" instead of a number,
    // and "/longline" sends a header line of more than 9000 characters. Rows with -1 fail in the
    // open and are not read.
    const std::vector<Case> cases = {
        {"/plain", 0, corelib::kTransportEndOfData, "hello"},
        {"plain", 0, corelib::kTransportEndOfData, "hello"},  // the leading slash is added
        {"/chunked", 0, corelib::kTransportEndOfData, "abcdefghijklmnopqrstuvwxyz123"},
        {"/badchunk", 0, corelib::kTransportMalformedReply, "abc"},
        {"/until-close", 0, corelib::kTransportEndOfData, "to the end"},
        {"/redirect/10", 0, corelib::kTransportEndOfData, "arrived"},
        {"/redirect/11", corelib::kTransportRedirect, -1, ""},
        {"/ftp", corelib::kTransportBadLocation, -1, ""},
        {"/badport", corelib::kTransportMalformedReply, -1, ""},
        {"/longline", corelib::kTransportMalformedReply, -1, ""},
        {"/missing", corelib::kTransportUnexpectedStatus, -1, ""},
        {"/auth", corelib::kTransportAuthentication, -1, ""},  // no credentials
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.path);
        const Result result = fetch(plainTarget(server.port(), c.path));
        EXPECT_EQ(result.open, c.open);
        EXPECT_EQ(result.read, c.read);
        EXPECT_EQ(result.body, c.body);
    }
}

// The caller's check sees every redirect's next server and path before it is followed; a refusal ends the open.
TEST(RuntimeHttpTransport, ARedirectIsFollowedOnlyWhenTheCallerAllowsIt)
{
    vqtest::TempDir dir("vq-http");
    PeerServer server(dir.path(), "plain");
    // Records the questions in order, so the test sees what was asked and also how often.
    std::vector<std::string> asked;
    corelib::TransportTarget target = plainTarget(server.port(), "/redirect/2");
    target.redirectAllowed = [&](bool https, const std::string& host, std::uint32_t port, const std::string& path) {
        asked.push_back((https ? "https " : "http ") + host + ":" + std::to_string(port) + path);
        // Allows the step from 2 to 1 and refuses the one from 1 to 0, which shows that the check
        // is asked anew at each redirect.
        return path != "/redirect/0";
    };
    EXPECT_EQ(fetch(target).open, corelib::kTransportRedirectRefused);
    const std::string at = "http 127.0.0.1:" + std::to_string(server.port());
    // Two entries: the refused step is recorded as well, because the note is made before the
    // answer. The path first asked for, "/redirect/2", is missing, as it is no redirect.
    EXPECT_EQ(asked, (std::vector<std::string>{at + "/redirect/1", at + "/redirect/0"}));

    target.redirectAllowed = [](bool, const std::string&, std::uint32_t, const std::string&) { return true; };
    EXPECT_EQ(fetch(target).body, "arrived");
}

// Covers what a request carries besides its path: a password, a query or a body. The password case
// runs over TLS, the others over plain HTTP.
TEST(RuntimeHttpTransport, AnswersBasicChallengesAndSendsQueriesAndBodies)
{
    vqtest::TempDir dir("vq-http");
    vqtest::LocalTlsFiles files(dir.path());
    PeerServer server(dir.path(), "plain");
    // A password goes in Basic only where no one on the way reads it.
    PeerServer secure(dir.path(), "secure", files.certificate(), files.key());
    const corelib::TlsChainVerifier testRoots(files.ca());
    const corelib::TransportTarget auth = localTlsTarget(secure.port(), "/auth", testRoots);
    EXPECT_EQ(fetch(auth, {"user", "secret", "", ""}).body, "welcome");
    // A wrong password ends in an error code; the repeated 401 does not lead to further tries
    // without end.
    EXPECT_EQ(fetch(auth, {"user", "wrong", "", ""}).open, corelib::kTransportAuthentication);

    corelib::TransportBody query;
    // The space becomes %20 and the slash %2F, while "=" and the two bytes of the UTF-8 letter go
    // out unchanged. The peer sends its path back byte for byte, so the reply shows exactly what
    // was on the wire.
    query.query = "a b/c=\xc3\xa9";
    EXPECT_EQ(fetch(plainTarget(server.port(), "/echo"), {}, corelib::kTransportGet, query).body,
              "/echo?a%20b%2Fc=\xc3\xa9");
    corelib::TransportBody form;
    // The bytes are given with the open, so nothing has to be written afterwards. The peer answers
    // with the content type and the body it received, which checks both at once.
    form.bytes = "k=v";
    form.contentType = "application/x-www-form-urlencoded";
    EXPECT_EQ(fetch(plainTarget(server.port(), "/form"), {}, corelib::kTransportPost, form).body,
              "got application/x-www-form-urlencoded k=v");
    // A POST carries no query, a GET no body.
    EXPECT_EQ(fetch(plainTarget(server.port(), "/form"), {}, corelib::kTransportPost, query).open,
              corelib::kTransportInvalidArgument);
    EXPECT_EQ(fetch(plainTarget(server.port(), "/form"), {}, corelib::kTransportGet, form).open,
              corelib::kTransportInvalidArgument);

    const Result busy = fetch(plainTarget(server.port(), "/busy"));
    EXPECT_EQ(busy.open, corelib::kTransportUnavailable);
    // The peer sent "Retry-After: 120", and the number reaches the caller although the open failed
    // and there is no handle to ask.
    EXPECT_EQ(busy.info.retryAfter, 120);
    EXPECT_EQ(busy.info.status, 503);
}

// One code, kTransportTlsRequired, stands for each refusal here: plain HTTP that was not allowed,
// too high a security level, an unknown root and a wrong name. The successful fetches in between
// show that the server itself is not the cause.
TEST(RuntimeHttpTransport, UsesPlainHttpOnlyWhenAskedAndVerifiesTlsPeers)
{
    vqtest::TempDir dir("vq-http");
    vqtest::LocalTlsFiles files(dir.path());
    PeerServer plain(dir.path(), "plain");
    PeerServer secure(dir.path(), "secure", files.certificate(), files.key());
    corelib::TransportTarget unasked = plainTarget(plain.port(), "/plain");
    // The target is otherwise usable, so the refusal comes from this switch alone.
    unasked.allowPlainHttp = false;
    EXPECT_EQ(fetch(unasked).open, corelib::kTransportTlsRequired);

    const corelib::TlsChainVerifier testRoots(files.ca());
    corelib::TransportTarget target = localTlsTarget(secure.port(), "/chunked", testRoots);
    EXPECT_EQ(fetch(target).body, "abcdefghijklmnopqrstuvwxyz123");
    // The peer's Location has a path but no host, so both redirects stay on the same TLS server
    // and are checked with the same verifier.
    target.path = "/redirect/2";
    EXPECT_EQ(fetch(target).body, "arrived");
    // A security level above what the peer's key offers refuses it; the default and a lower level take it.
    corelib::TransportTarget strict = target;
    strict.path = "/plain";
    strict.securityLevel = 5;
    EXPECT_EQ(fetch(strict).open, corelib::kTransportTlsRequired);
    strict.securityLevel = 1;
    EXPECT_EQ(fetch(strict).body, "hello");
    // The system roots do not know the test root; the name must match too.
    corelib::TransportTarget systemRoots = target;
    // Without a verifier of its own a target is checked against the system's roots.
    systemRoots.verifier = nullptr;
    EXPECT_EQ(fetch(systemRoots).open, corelib::kTransportTlsRequired);
    PeerServer wrongName(dir.path(), "other", files.otherCertificate(), files.otherKey());
    corelib::TransportTarget mismatch = target;
    // The host stays "localhost" and just the port changes, so the connection succeeds and the
    // refusal comes from the certificate.
    mismatch.port = wrongName.port();
    EXPECT_EQ(fetch(mismatch).open, corelib::kTransportTlsRequired);
}

// Two logins are in play, one at the proxy and one at the server behind it, and each has its own
// pair of credentials and its own error code.
TEST(RuntimeHttpTransport, GoesThroughTinyproxyWithBasicProxyAuthentication)
{
    vqtest::TempDir dir("vq-http");
    vqtest::LocalTlsFiles files(dir.path());
    PeerServer plain(dir.path(), "plain");
    PeerServer secure(dir.path(), "secure", files.certificate(), files.key());
    TinyProxy proxy(dir.path());
    const corelib::TlsChainVerifier testRoots(files.ca());

    corelib::TransportTarget tunnel;
    tunnel.host = "localhost";
    tunnel.port = secure.port();
    tunnel.path = "/auth";
    tunnel.proxyHost = "127.0.0.1";
    tunnel.proxyPort = proxy.port();
    tunnel.verifier = &testRoots;
    // Order of the members: server user and password, then proxy user and password.
    const corelib::TransportCredentials both{"user", "secret", "proxyuser", "proxysecret"};
    Result result;
    // Waits for the proxy to listen.
    EXPECT_TRUE(vqtest::eventually(
        [&] { return (result = fetch(tunnel, both)).open != corelib::kTransportProxyConnectFailed; }));
    // The wait stores each attempt in result, so the one that got past the proxy's start is
    // examined here without another fetch.
    EXPECT_EQ(result.open, 0);
    EXPECT_EQ(result.body, "welcome");

    // Missing and wrong proxy credentials give the same code, and it differs from
    // kTransportAuthentication, so a caller can tell which of the two logins was turned down.
    EXPECT_EQ(fetch(tunnel, {"user", "secret", "", ""}).open, corelib::kTransportProxyAuthentication);
    EXPECT_EQ(fetch(tunnel, {"user", "secret", "proxyuser", "wrong"}).open, corelib::kTransportProxyAuthentication);

    // Plain HTTP through the proxy, with one redirect on the way: the path 1 leads to 0, which
    // answers "arrived".
    corelib::TransportTarget forwarded = plainTarget(plain.port(), "/redirect/1");
    forwarded.proxyHost = "127.0.0.1";
    forwarded.proxyPort = proxy.port();
    EXPECT_EQ(fetch(forwarded, both).body, "arrived");
    // Without credentials the proxy refuses the plain request too, just as it does the TLS one
    // above.
    EXPECT_EQ(fetch(forwarded).open, corelib::kTransportProxyAuthentication);
}

}  // namespace
