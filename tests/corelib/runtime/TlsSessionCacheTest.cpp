#include "corelib/runtime/TlsSessionCache.h"
#include "corelib/runtime/Sockets.h"
#include "tests/corelib/runtime/LocalConnection.h"

#include <gtest/gtest.h>

#include <openssl/ssl.h>

#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "support/Eventually.h"
#include "support/FreePort.h"
#include "support/LocalTlsFiles.h"
#include "support/OpensslTlsServer.h"
#include "support/TempDir.h"

namespace
{

struct SslContext
{
    SSL_CTX* context = SSL_CTX_new(TLS_client_method());
    ~SslContext() { SSL_CTX_free(context); }
};

// One client connection: the cache offers a session first, and the handshake's new session goes to it.
// Whether the handshake resumed a session, or -1 when it failed.
int connectOnce(SSL_CTX* context, std::uint16_t port, const char* host, bool offer = true)
{
    const int socket = corelib_test::connectLocal(port);
    if (socket < 0)
        return -1;
    SSL* connection = SSL_new(context);
    if (host != nullptr)
        SSL_set_tlsext_host_name(connection, host);
    if (offer)
        corelib::sessionCacheOffer(connection);
    SSL_set_fd(connection, socket);
    int result = -1;
    if (SSL_connect(connection) == 1)
    {
        result = SSL_session_reused(connection);
        SSL_shutdown(connection);
    }
    SSL_free(connection);
    corelib::sockClose(socket);
    return result;
}

TEST(RuntimeTlsSessionCache, ResumesEachCachedSessionOnceAgainstOpensslServer)
{
    vqtest::TempDir dir("vq-tls-cache");
    vqtest::LocalTlsFiles files(dir.path());
    // TLS 1.2, which keeps sessions for resumption.
    vqtest::OpensslTlsServer server(files.certificate(), files.key(), {"-tls1_2"}, {"-naccept", "100"});
    SslContext client;
    SSL_CTX_set_verify(client.context, SSL_VERIFY_NONE, nullptr);  // only sessions are under test here
    SSL_CTX_set_max_proto_version(client.context, TLS1_2_VERSION);
    SSL_CTX_set_session_cache_mode(client.context, SSL_SESS_CACHE_CLIENT | SSL_SESS_CACHE_NO_INTERNAL_STORE);
    SSL_CTX_sess_set_new_cb(client.context, corelib::sessionCacheOnNewSession);
    corelib::sessionCacheClear();
    corelib::sessionCacheLimitAge(86400);

    int first = -1;
    ASSERT_TRUE(
        vqtest::eventually([&] { return (first = connectOnce(client.context, server.port(), "localhost")) >= 0; }));
    EXPECT_EQ(first, 0);
    EXPECT_EQ(corelib::sessionCacheCount("localhost"), 1u);
    EXPECT_EQ(connectOnce(client.context, server.port(), "localhost"), 1);  // resumed
    EXPECT_EQ(corelib::sessionCacheCount("localhost"), 0u);                 // offered once
    EXPECT_EQ(connectOnce(client.context, server.port(), "localhost"), 0);
    EXPECT_EQ(connectOnce(client.context, server.port(), "localhost"), 1);

    // Three full handshakes (nothing offered) keep the two newest sessions.
    corelib::sessionCacheClear();
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(connectOnce(client.context, server.port(), "localhost", false), 0);
    EXPECT_EQ(corelib::sessionCacheCount("localhost"), 2u);

    // A connection without a host name neither stores nor receives sessions.
    EXPECT_EQ(connectOnce(client.context, server.port(), nullptr), 0);
    EXPECT_EQ(corelib::sessionCacheCount(""), 0u);

    // Expiry: the smaller of the session's time-out and the longest reuse age.
    const auto now = static_cast<std::int64_t>(std::time(nullptr));
    EXPECT_EQ(corelib::sessionCachePurge(now), 0u);
    EXPECT_EQ(corelib::sessionCachePurge(now + 86400 + 10), 1u);
    EXPECT_EQ(corelib::sessionCacheCount("localhost"), 0u);
    corelib::sessionCacheClear();
}

TEST(RuntimeTlsSessionCache, SessionLifetimes)
{
    SslContext context;
    SSL* connection = SSL_new(context.context);
    SSL_set_tlsext_host_name(connection, "host.test");
    corelib::sessionCacheClear();
    const auto now = static_cast<std::int64_t>(std::time(nullptr));
    const auto store = [&](long timeout) {
        SSL_SESSION* session = SSL_SESSION_new();
        const unsigned char id[4] = {1, 2, 3, 4};
        SSL_SESSION_set1_id(session, id, sizeof id);
        SSL_SESSION_set_protocol_version(session, TLS1_2_VERSION);
        SSL_SESSION_set_cipher(session,
                               SSL_CIPHER_find(connection, reinterpret_cast<const unsigned char*>("\xC0\x2F")));
        SSL_SESSION_set_time(session, now);
        SSL_SESSION_set_timeout(session, timeout);
        corelib::sessionCacheOnNewSession(connection, session);
        SSL_SESSION_free(session);
    };
    corelib::sessionCacheLimitAge(86400);
    store(7200);
    ASSERT_EQ(corelib::sessionCacheCount("host.test"), 1u);
    EXPECT_EQ(corelib::sessionCachePurge(now + 7100), 0u);
    EXPECT_EQ(corelib::sessionCachePurge(now + 7300), 1u);  // its own time-out ends it
    store(172800);
    EXPECT_EQ(corelib::sessionCachePurge(now + 86300), 0u);
    EXPECT_EQ(corelib::sessionCachePurge(now + 86500), 1u);  // the reuse age ends it
    store(0);                                                // not resumable without a time-out
    EXPECT_EQ(corelib::sessionCacheCount("host.test"), 0u);
    SSL_free(connection);
    corelib::sessionCacheClear();
}

}  // namespace
