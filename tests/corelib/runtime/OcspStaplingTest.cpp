/*
 * Makes real OCSP responses with the openssl command, lets a local TLS server staple them, and
 * checks the verdict a client reaches after the handshake. makeResponse writes a response file,
 * statusFromServer starts a server with it, and staplingStatus connects and runs the check with a
 * given verifier. The server certificate, the test root and the responders share one temporary
 * folder, which the shell commands enter first because they use relative names. The verdict
 * depends on three things varied in turn: the certificate's state, the response's signer and the
 * verifier's roots.
 */
#include "corelib/runtime/OcspStapling.h"
#include "corelib/pki/HashOracle.h"
#include "corelib/runtime/Sockets.h"
#include "corelib/runtime/TlsChainVerifier.h"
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

// Connects asking for a staple, and runs the check with the verifier once the handshake is done; -1 when no
// handshake could be made.
int staplingStatus(std::uint16_t port, const corelib::TlsChainVerifier* verifier, bool* hostAccepted = nullptr)
{
    // Certificate checking is switched off in the handshake because otherwise an untrusted root
    // could end the connection before there is a staple to judge.
    SSL_CTX* context = SSL_CTX_new(TLS_client_method());
    SSL_CTX_set_verify(context, SSL_VERIFY_NONE, nullptr);  // the check under test decides
    const int socket = connectLocal(port);
    int status = -1;
    if (socket >= 0)
    {
        SSL* connection = SSL_new(context);
        // Has to precede SSL_connect, since the request for a staple travels in the client's first
        // message.
        SSL_set_tlsext_status_type(connection, TLSEXT_STATUSTYPE_ocsp);
        SSL_set_fd(connection, socket);
        if (SSL_connect(connection) == 1)
        {
            // The chain is borrowed from the connection and must not be freed or used after
            // SSL_free.
            STACK_OF(X509)* chain = SSL_get_peer_cert_chain(connection);
            status = corelib::sslCheckStapling(connection, verifier, chain);
            // Set only after a completed handshake with a verifier; otherwise the caller's value
            // stays. True needs both halves: localhost accepted and the other name refused.
            if (hostAccepted != nullptr && verifier != nullptr)
                *hostAccepted = verifier->verify(chain, "localhost") && !verifier->verify(chain, "elsewhere.test");
            SSL_shutdown(connection);
        }
        // SSL_set_fd does not hand over the socket, so freeing the connection leaves it open and
        // it is closed separately.
        SSL_free(connection);
        corelib::sockClose(socket);
    }
    SSL_CTX_free(context);
    return status;
}

// Each call runs its own server. An empty file name means no staple is sent.
int statusFromServer(const vqtest::LocalTlsFiles& files, const std::string& statusFile,
                     const corelib::TlsChainVerifier* verifier, bool* hostAccepted = nullptr)
{
    // TLS 1.2, stapling the response file given, or nothing.
    vqtest::OpensslTlsServer server(files.certificate(), files.key(), {"-tls1_2"},
                                    vqtest::OpensslTlsServer::stapling(statusFile));
    int status = -1;
    // The server may not be listening yet, so a failed connection is retried. This relies on -1
    // meaning no handshake and never being a verdict.
    EXPECT_TRUE(
        vqtest::eventually([&] { return (status = staplingStatus(server.port(), verifier, hostAccepted)) != -1; }));
    return status;
}

// An OCSP response for the server certificate made by `openssl ocsp`, signed by the given responder.
std::string makeResponse(const std::filesystem::path& dir, const std::string& name, char state,
                         const std::string& signer, const std::string& signerKey)
{
    // The index line is the small certificate database `openssl ocsp` answers from: state, expiry,
    // revocation time, serial, file and subject, separated by tabs. V leaves the revocation field
    // empty, R fills it. The serial is cut from the "serial=..." output so that the entry matches
    // the server certificate. No nonce is used because a stapled response is made before any
    // client asks, and `name` keeps the files of several responses apart.
    const std::string d = dir.string();
    runCommand("cd '" + d + "' && serial=$(openssl x509 -in server.pem -noout -serial | cut -d= -f2) && printf '" +
               std::string(1, state) + "\\t301231235959Z\\t" + (state == 'R' ? "250101000000Z" : "") +
               "\\t%s\\tunknown\\t/CN=localhost\\n' \"$serial\" > " + name +
               ".index && openssl ocsp -issuer ca.pem "
               "-cert server.pem -reqout " +
               name + ".req -no_nonce 2>/dev/null && openssl ocsp -index " + name + ".index -rsigner " + signer +
               " -rkey " + signerKey + " -CA ca.pem -reqin " + name + ".req -respout " + name +
               ".der -ndays 1 2>/dev/null");
    return (dir / (name + ".der")).string();
}

TEST(RuntimeOcspStapling, VerdictsOnResponsesMadeByOpensslOcsp)
{
    vqtest::TempDir dir("vq-ocsp");
    vqtest::LocalTlsFiles files(dir.path());
    const std::string d = dir.path().string();
    // Two delegated responders signed by the test root: one with the OCSP-signing usage, one without.
    runCommand("cd '" + d +
               "' && printf 'extendedKeyUsage=OCSPSigning\\n' > ocsp.ext && openssl req -new -newkey "
               "rsa:2048 -nodes -keyout responder.key -out responder.csr -subj '/CN=Responder' 2>/dev/null && openssl "
               "x509 -req -in responder.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 30 -extfile ocsp.ext -out "
               "responder.pem 2>/dev/null && openssl req -new -newkey rsa:2048 -nodes -keyout plain.key -out plain.csr "
               "-subj '/CN=Plain' 2>/dev/null && openssl x509 -req -in plain.csr -CA ca.pem -CAkey ca.key "
               "-CAcreateserial -days 30 -out plain.pem 2>/dev/null");
    // The root signs these two itself, so no signing usage is required of it; the next two are
    // signed by certificates it issued.
    const std::string good = makeResponse(dir.path(), "good", 'V', "ca.pem", "ca.key");
    const std::string revoked = makeResponse(dir.path(), "revoked", 'R', "ca.pem", "ca.key");
    const std::string delegated = makeResponse(dir.path(), "delegated", 'V', "responder.pem", "responder.key");
    const std::string withoutUsage = makeResponse(dir.path(), "plain", 'V', "plain.pem", "plain.key");

    // The test root is known to the first verifier only; the second falls back on its default
    // roots.
    const corelib::TlsChainVerifier testRoots(files.ca());
    const corelib::TlsChainVerifier systemRoots;
    bool hostAccepted = false;
    EXPECT_EQ(statusFromServer(files, good, &testRoots, &hostAccepted), corelib::kStaplingGood);
    EXPECT_TRUE(hostAccepted);  // the host name is checked, and a mismatch refused
    EXPECT_EQ(statusFromServer(files, "", &testRoots), corelib::kStaplingNone);
    EXPECT_EQ(statusFromServer(files, revoked, &testRoots), corelib::kStaplingNotGood);
    EXPECT_EQ(statusFromServer(files, delegated, &testRoots), corelib::kStaplingGood);
    EXPECT_EQ(statusFromServer(files, withoutUsage, &testRoots), corelib::kStaplingNoSigningUsage);
    // A responder whose chain the verifier does not trust, and no verifier at all.
    EXPECT_EQ(statusFromServer(files, good, &systemRoots), corelib::kStaplingResponderRejected);
    EXPECT_EQ(statusFromServer(files, good, nullptr), corelib::kStaplingNoVerifier);
}

}  // namespace
