#include "corelib/runtime/OcspStapling.h"
#include "corelib/pki/HashOracle.h"
#include "corelib/runtime/Sockets.h"
#include "corelib/runtime/TlsChainVerifier.h"

#include <gtest/gtest.h>

#include <openssl/ssl.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <string>
#include <vector>

#include "support/Eventually.h"
#include "support/FreePort.h"
#include "support/LocalTlsFiles.h"
#include "support/TempDir.h"

extern char** environ;

namespace
{

using corelib_test::runCommand;

// openssl s_server (TLS 1.2) that staples the given OCSP response file, or nothing.
class StaplingServer
{
public:
    StaplingServer(const vqtest::LocalTlsFiles& files, const std::string& statusFile) : m_port(vqtest::freeLocalPort())
    {
        std::vector<std::string> args = {"/usr/bin/openssl",
                                         "s_server",
                                         "-quiet",
                                         "-tls1_2",
                                         "-accept",
                                         "127.0.0.1:" + std::to_string(m_port),
                                         "-cert",
                                         files.certificate(),
                                         "-key",
                                         files.key()};
        if (!statusFile.empty())
        {
            args.push_back("-status_file");
            args.push_back(statusFile);
        }
        std::vector<char*> argv;
        for (const auto& arg : args)
            argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        if (::posix_spawn(&m_pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
            m_pid = -1;
    }
    ~StaplingServer()
    {
        if (m_pid > 0)
        {
            ::kill(m_pid, SIGTERM);
            int status = 0;
            ::waitpid(m_pid, &status, 0);
        }
    }
    std::uint16_t port() const { return m_port; }

private:
    pid_t m_pid = -1;
    std::uint16_t m_port;
};

// Connects asking for a staple, and runs the check with the verifier once the handshake is done; -1 when no
// handshake could be made.
int staplingStatus(std::uint16_t port, const corelib::TlsChainVerifier* verifier, bool* hostAccepted = nullptr)
{
    SSL_CTX* context = SSL_CTX_new(TLS_client_method());
    SSL_CTX_set_verify(context, SSL_VERIFY_NONE, nullptr);  // the check under test decides
    corelib::SocketAddress* target =
        corelib::sockResolve(u"127.0.0.1", port, corelib::kResolveStream | corelib::kResolveNumeric);
    const int socket = corelib::sockOpen(target);
    const bool connected = corelib::sockConnect(socket, target) == 0;
    corelib::sockAddressListFree(target);
    int status = -1;
    if (connected)
    {
        SSL* connection = SSL_new(context);
        SSL_set_tlsext_status_type(connection, TLSEXT_STATUSTYPE_ocsp);
        SSL_set_fd(connection, socket);
        if (SSL_connect(connection) == 1)
        {
            STACK_OF(X509)* chain = SSL_get_peer_cert_chain(connection);
            status = corelib::sslCheckStapling(connection, verifier, chain);
            if (hostAccepted != nullptr && verifier != nullptr)
                *hostAccepted = verifier->verify(chain, "localhost") && !verifier->verify(chain, "elsewhere.test");
            SSL_shutdown(connection);
        }
        SSL_free(connection);
    }
    corelib::sockClose(socket);
    SSL_CTX_free(context);
    return status;
}

int statusFromServer(const vqtest::LocalTlsFiles& files, const std::string& statusFile,
                     const corelib::TlsChainVerifier* verifier, bool* hostAccepted = nullptr)
{
    StaplingServer server(files, statusFile);
    int status = -1;
    EXPECT_TRUE(
        vqtest::eventually([&] { return (status = staplingStatus(server.port(), verifier, hostAccepted)) != -1; }));
    return status;
}

// An OCSP response for the server certificate made by `openssl ocsp`, signed by the given responder.
std::string makeResponse(const std::filesystem::path& dir, const std::string& name, char state,
                         const std::string& signer, const std::string& signerKey)
{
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
    const std::string good = makeResponse(dir.path(), "good", 'V', "ca.pem", "ca.key");
    const std::string revoked = makeResponse(dir.path(), "revoked", 'R', "ca.pem", "ca.key");
    const std::string delegated = makeResponse(dir.path(), "delegated", 'V', "responder.pem", "responder.key");
    const std::string withoutUsage = makeResponse(dir.path(), "plain", 'V', "plain.pem", "plain.key");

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
