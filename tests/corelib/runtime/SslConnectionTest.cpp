/*
 * Runs the TLS client against local openssl servers and checks what each connection reports about
 * handshake, page, session reuse, stapling and certificate verdicts. One helper carries a
 * connection from connect to free and gathers the results in an Outcome; a second repeats it until
 * the server accepts connections. Certificates are made in a temporary directory, and the verifier
 * passed in trusts the test root that signed them. The session cache is shared state, so the
 * resumption test clears it before and after. The last two tests need no server and look at
 * connection objects directly.
 */
#include "corelib/runtime/SslConnection.h"
#include "corelib/pki/HashOracle.h"
#include "corelib/runtime/OcspStapling.h"
#include "corelib/runtime/Sockets.h"
#include "corelib/runtime/TlsChainVerifier.h"
#include "corelib/runtime/TlsSessionCache.h"
#include "tests/corelib/runtime/LocalConnection.h"

#include <gtest/gtest.h>

#include <openssl/ssl.h>

#include <string>
#include <vector>

#include "support/Eventually.h"
#include "support/FreePort.h"
#include "support/LocalTlsFiles.h"
#include "support/OpensslTlsServer.h"
#include "support/TempDir.h"

namespace
{

using corelib_test::connectLocal;
using corelib_test::runCommand;

// openssl s_server answering every request with its status page.
struct TlsPageServer : vqtest::OpensslTlsServer
{
    // Each server speaks a single protocol version, given as an openssl option. An empty
    // statusFile means that no OCSP response is stapled.
    TlsPageServer(const std::string& version, const std::string& certificate, const std::string& key,
                  const std::string& statusFile = std::string())
        : OpensslTlsServer(certificate, key, {version, "-www"}, stapling(statusFile))
    {
    }
};

// The initial values describe a connection that was never made, so a caller can tell "not reached"
// from a real verdict.
struct Outcome
{
    int handshake = -1;  // -1: no connection could be made
    std::string page;
    bool reused = false;
    int stapling = 0;
    // 0 means the host matched, 1 that it did not. 0xFF means no verdict yet, which is also what a
    // connection reports before the server's certificate has arrived.
    std::uint8_t hostMismatch = 0xFF;
    std::uint8_t keyUsage = 0xFF;
};

// Makes one full connection: connect, handshake, one page request, then the verdicts. A failed
// connect returns the untouched Outcome, whose handshake of -1 is what exchangeWhenUp retries on.
Outcome exchange(std::uint16_t port, std::uint32_t flags, const char16_t* host, corelib::TlsChainVerifier* verifier)
{
    Outcome outcome;
    const int socket = connectLocal(port);
    if (socket < 0)
        return outcome;
    corelib::SslConnection* connection = nullptr;
    // The callback and its context go together: with a verifier sslDefaultVerify gets it as
    // context, without one both are null and the system roots decide.
    EXPECT_EQ(corelib::sslCreateConnection(&connection, nullptr, flags, host, nullptr, 0,
                                           verifier != nullptr ? corelib::sslDefaultVerify : nullptr, verifier),
              0);
    outcome.handshake = corelib::sslHandshakeOverSocket(connection, socket, 10000);
    if (outcome.handshake == 0)
    {
        const std::string request = "GET / HTTP/1.0\r\n\r\n";
        EXPECT_EQ(corelib::sslSendOverSocket(connection, socket, request.data(), request.size(), 10000), 0);
        char chunk[4096];
        int got = 0;
        // The request is HTTP/1.0, so the server closes after its page and the loop ends on 0. A
        // negative result from a failure or time-out ends it too.
        while ((got = corelib::sslReceiveOverSocket(connection, socket, chunk, sizeof(chunk), 10000)) > 0)
            outcome.page.append(chunk, static_cast<std::size_t>(got));
    }
    // Read after a failed handshake as well, since that is when the host and key usage verdicts
    // explain the refusal. They must be read before the connection is freed.
    outcome.reused = corelib::sslSessionReused(connection);
    outcome.stapling = corelib::sslStaplingStatus(connection);
    outcome.hostMismatch = corelib::sslHostMismatch(connection);
    outcome.keyUsage = corelib::sslKeyUsageVerdict(connection);
    corelib::sslFreeConnection(connection);
    corelib::sockClose(socket);
    return outcome;
}

// Retries until the server listens.
Outcome exchangeWhenUp(std::uint16_t port, std::uint32_t flags, const char16_t* host,
                       corelib::TlsChainVerifier* verifier)
{
    Outcome outcome;
    // Each attempt overwrites outcome, so the last one is returned. Only -1 is retried: a
    // handshake refused with another code proves that the server is up and ends the wait.
    EXPECT_TRUE(vqtest::eventually([&] { return (outcome = exchange(port, flags, host, verifier)).handshake != -1; }));
    return outcome;
}

constexpr std::uint32_t kModern = corelib::kSslAllowTls12 | corelib::kSslAllowTls13;

TEST(RuntimeSslConnection, HandshakesAndExchangesWithOpensslServerOfEitherVersion)
{
    vqtest::TempDir dir("vq-ssl");
    vqtest::LocalTlsFiles files(dir.path());
    corelib::TlsChainVerifier testRoots(files.ca());
    for (const std::string version : {"-tls1_2", "-tls1_3"})
    {
        SCOPED_TRACE(version);
        TlsPageServer server(version, files.certificate(), files.key());
        const Outcome outcome = exchangeWhenUp(server.port(), kModern, u"localhost", &testRoots);
        EXPECT_EQ(outcome.handshake, 0);
        EXPECT_NE(outcome.page.find("HTTP/1.0 200 ok"), std::string::npos) << outcome.page;
        // The status page names the protocol that the server negotiated, so this checks the
        // version from the other end of the connection.
        EXPECT_NE(outcome.page.find(version == "-tls1_2" ? "TLSv1.2" : "TLSv1.3"), std::string::npos);
        EXPECT_EQ(outcome.hostMismatch, 0);
        // A client limited to the other version finds no common ground.
        const std::uint32_t other = version == "-tls1_2" ? corelib::kSslAllowTls13 : corelib::kSslAllowTls12;
        EXPECT_NE(exchange(server.port(), other, u"localhost", &testRoots).handshake, 0);
    }
}

TEST(RuntimeSslConnection, RefusesWrongHostUntrustedRootsAndUnfitKeyUsage)
{
    vqtest::TempDir dir("vq-ssl");
    vqtest::LocalTlsFiles files(dir.path());
    const std::string d = dir.path().string();
    // A leaf for localhost whose key may only encipher keys: unfit for an ECDHE exchange.
    runCommand("cd '" + d +
               "' && printf 'subjectAltName=DNS:localhost\\nkeyUsage=critical,keyEncipherment\\n' > ku.ext && "
               "openssl req -new -newkey rsa:2048 -nodes -keyout ku.key -out ku.csr -subj '/CN=localhost' "
               "2>/dev/null && openssl x509 -req -in ku.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 30 "
               "-extfile ku.ext -out ku.pem 2>/dev/null");
    corelib::TlsChainVerifier testRoots(files.ca());

    TlsPageServer server("-tls1_2", files.certificate(), files.key());
    // The chain leads to the trusted test root and only the name is wrong, so the failure comes
    // from the host check. The page stays empty because no request is sent after a failed
    // handshake.
    const Outcome wrongHost = exchangeWhenUp(server.port(), kModern, u"elsewhere.test", &testRoots);
    EXPECT_EQ(wrongHost.handshake, corelib::kSslVerifyFailed);
    EXPECT_EQ(wrongHost.hostMismatch, 1);
    EXPECT_TRUE(wrongHost.page.empty());
    // Without a verifier the system roots judge, and they do not know the test root.
    EXPECT_EQ(exchange(server.port(), kModern, u"localhost", nullptr).handshake, corelib::kSslVerifyFailed);
    // An address is matched against the leaf's addresses too.
    EXPECT_EQ(exchange(server.port(), kModern, u"127.0.0.1", &testRoots).handshake, 0);

    // This leaf is signed by the same root and names localhost, so chain and host both pass and
    // only its key usage can fail it.
    TlsPageServer unfit("-tls1_2", d + "/ku.pem", d + "/ku.key");
    const Outcome keyUsage = exchangeWhenUp(unfit.port(), kModern, u"localhost", &testRoots);
    EXPECT_EQ(keyUsage.handshake, corelib::kSslVerifyFailed);
    EXPECT_EQ(keyUsage.keyUsage, 1);
}

TEST(RuntimeSslConnection, JudgesStapledResponsesMadeByOpensslOcsp)
{
    vqtest::TempDir dir("vq-ssl");
    vqtest::LocalTlsFiles files(dir.path());
    const std::string d = dir.path().string();
    // Makes an OCSP response for the server certificate and returns its path. It writes a one-line
    // openssl index with the state, V for valid or R for revoked, and the certificate's own
    // serial, by which the responder finds the entry. Then it builds a request and has the CA key
    // sign the answer. For example, respond("good", 'V') leaves good.index, good.req and good.der.
    const auto respond = [&](const std::string& name, char state) {
        runCommand("cd '" + d + "' && serial=$(openssl x509 -in server.pem -noout -serial | cut -d= -f2) && printf '" +
                   std::string(1, state) + "\\t301231235959Z\\t" + (state == 'R' ? "250101000000Z" : "") +
                   "\\t%s\\tunknown\\t/CN=localhost\\n' \"$serial\" > " + name +
                   ".index && openssl ocsp -issuer ca.pem -cert server.pem -reqout " + name +
                   ".req -no_nonce 2>/dev/null && openssl ocsp -index " + name +
                   ".index -rsigner ca.pem -rkey ca.key -CA ca.pem -reqin " + name + ".req -respout " + name +
                   ".der -ndays 1 2>/dev/null");
        return d + "/" + name + ".der";
    };
    corelib::TlsChainVerifier testRoots(files.ca());
    const std::uint32_t flags = kModern | corelib::kSslRequestStapling;
    struct Case
    {
        std::string version;
        std::string statusFile;
        int handshake;
        int stapling;
    };
    // The second entry names good.der without making it, so it depends on the first entry's
    // respond call. A revoked answer fails the handshake, but a server that staples nothing is
    // accepted and reported as kStaplingNone.
    const std::vector<Case> cases = {
        {"-tls1_2", respond("good", 'V'), 0, corelib::kStaplingGood},
        {"-tls1_3", d + "/good.der", 0, corelib::kStaplingGood},
        {"-tls1_2", respond("revoked", 'R'), corelib::kSslVerifyFailed, corelib::kStaplingNotGood},
        {"-tls1_2", "", 0, corelib::kStaplingNone},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.version + " " + c.statusFile);
        TlsPageServer server(c.version, files.certificate(), files.key(), c.statusFile);
        const Outcome outcome = exchangeWhenUp(server.port(), flags, u"localhost", &testRoots);
        EXPECT_EQ(outcome.handshake, c.handshake);
        EXPECT_EQ(outcome.stapling, c.stapling);
    }
}

TEST(RuntimeSslConnection, ResumesACachedSessionOnTheNextConnection)
{
    vqtest::TempDir dir("vq-ssl");
    vqtest::LocalTlsFiles files(dir.path());
    corelib::TlsChainVerifier testRoots(files.ca());
    // A session left by an earlier test for localhost could be resumed by the first connection and
    // spoil both the reuse check and the count of one.
    corelib::sessionCacheClear();
    // Under TLS 1.2 the session is complete when the handshake ends, while TLS 1.3 sends its
    // tickets afterwards.
    TlsPageServer server("-tls1_2", files.certificate(), files.key());
    const std::uint32_t flags = corelib::kSslAllowTls12 | corelib::kSslExternalSessionCache;
    const Outcome first = exchangeWhenUp(server.port(), flags, u"localhost", &testRoots);
    ASSERT_EQ(first.handshake, 0);
    EXPECT_FALSE(first.reused);
    EXPECT_EQ(corelib::sessionCacheCount("localhost"), 1u);
    // Goes to the same running server, which must still recognise the session it issued. It is
    // known to be up, so no retries are needed.
    const Outcome second = exchange(server.port(), flags, u"localhost", &testRoots);
    EXPECT_EQ(second.handshake, 0);
    EXPECT_TRUE(second.reused);
    // Leaves no session behind for later tests that connect to localhost.
    corelib::sessionCacheClear();
}

TEST(RuntimeSslConnection, RefusesServerRoleAndForeignSharedContext)
{
    corelib::SslConnection* connection = nullptr;
    EXPECT_EQ(corelib::sslCreateConnection(nullptr, nullptr, kModern, nullptr, nullptr, 0, nullptr, nullptr),
              corelib::kSslInvalidArgument);
    EXPECT_EQ(corelib::sslCreateConnection(&connection, nullptr, kModern | corelib::kSslServerRole, nullptr, nullptr, 0,
                                           nullptr, nullptr),
              corelib::kSslNotSupported);
    EXPECT_EQ(connection, nullptr);
    corelib::SslSharedContext* shared = nullptr;
    ASSERT_EQ(corelib::sslCreateSharedContext(&shared, kModern), 0);
    // The shared context was made for both versions, so a connection that asks for TLS 1.2 alone
    // does not fit it and is refused.
    EXPECT_EQ(corelib::sslCreateConnection(&connection, shared, corelib::kSslAllowTls12, nullptr, nullptr, 0, nullptr,
                                           nullptr),
              corelib::kSslContextMismatch);
    ASSERT_EQ(corelib::sslCreateConnection(&connection, shared, kModern, u"localhost", nullptr, 0, nullptr, nullptr),
              0);
    corelib::sslFreeSharedContext(shared);  // the connection keeps the context alive
    // No socket is involved: starting the handshake only queues the client hello in the
    // connection's outgoing data, where a caller would fetch it.
    EXPECT_EQ(corelib::sslStartHandshake(connection), 0);
    EXPECT_GT(corelib::sslOutgoingPending(connection), 0u);  // the client hello
    EXPECT_EQ(corelib::sslHostMismatch(connection), 0xFF);
    corelib::sslFreeConnection(connection);
}

TEST(RuntimeSslConnection, CipherIdsOfOlderVersionsOnlyTurnTls13Off)
{
    corelib::SslConnection* connection = nullptr;
    // ECDHE-RSA-AES128-GCM-SHA256, and an id no library knows.
    const std::uint16_t ids[] = {0xC02F, 0xFEFE};
    // The unknown id is skipped instead of failing the call, so one usable id out of two is
    // enough.
    ASSERT_EQ(corelib::sslCreateConnection(&connection, nullptr, kModern, nullptr, ids, 2, nullptr, nullptr), 0);
    // kModern allows TLS 1.3, but the list names no TLS 1.3 cipher, so that version is switched
    // off.
    EXPECT_NE(SSL_get_options(corelib::sslHandle(connection)) & SSL_OP_NO_TLSv1_3, 0u);
    // The stack belongs to the connection and must not be freed here. Its single entry shows that
    // no default ciphers were added to the requested one.
    STACK_OF(SSL_CIPHER)* ciphers = SSL_get_ciphers(corelib::sslHandle(connection));
    ASSERT_EQ(sk_SSL_CIPHER_num(ciphers), 1);
    EXPECT_STREQ(SSL_CIPHER_get_name(sk_SSL_CIPHER_value(ciphers, 0)), "ECDHE-RSA-AES128-GCM-SHA256");
    corelib::sslFreeConnection(connection);
}

}  // namespace
