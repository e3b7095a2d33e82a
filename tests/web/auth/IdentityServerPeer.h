#pragma once

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "common/json/JsonObject.h"
#include "common/json/JsonValue.h"
#include "support/FileText.h"
#include "support/LocalTlsFiles.h"
#include "support/ScriptPeer.h"
#include "support/TempDir.h"
#include "web/auth/IdentityServerClientConfiguration.h"

namespace vqtest
{

// The python identity server (identity_server_peer.py) on 127.0.0.1, serving HTTPS as "localhost" with a
// certificate of its own test CA. The test steers it through its control file and reads the requests it
// received from its log.
class IdentityServerPeer
{
public:
    static constexpr const char* kClientId = "vq-console";
    // Characters that end a form field unless they are encoded.
    static constexpr const char* kClientSecret = "s3cr&t=+ %x";
    static constexpr const char* kUser = "alice@example.test";
    static constexpr const char* kPassword = "p&ss=w+rd \"1\"";
    static constexpr const char* kUserUuid = "0d5c5a0e-4a4b-4c1e-9e55-3f1d2a7b9c01";
    static constexpr const char* kRedirect = "https://vq.example.test:8443";

    IdentityServerPeer() : m_tls(m_dir.path())
    {
        m_peer = std::make_unique<ScriptPeer>(std::vector<std::string>{
            "/usr/bin/python3", std::string(VQ_SOURCE_DIR) + "/tests/web/auth/identity_server_peer.py", "--tls",
            m_tls.certificate(), m_tls.key(), "--dir", m_dir.path().string(), "--client-id", kClientId,
            "--client-secret", kClientSecret});
    }

    std::uint16_t port() const { return m_peer->port(); }
    std::string ca() const { return m_tls.ca(); }
    std::string issuer() const { return "https://localhost:" + std::to_string(port()); }

    // The client's settings for this peer: certificates checked against the peer's CA, one attempt.
    web::IdentityServerClientConfiguration configuration() const
    {
        web::IdentityServerClientConfiguration c;
        c.host = "localhost";
        c.port = port();
        c.clientId = kClientId;
        c.clientSecret = kClientSecret;
        c.audience = kClientId;
        c.caStorePath = ca();
        c.scope = "openid profile offline_access";
        c.redirectUri = kRedirect;
        c.logoutRedirectUri = kRedirect;
        c.retryCounter = 1;
        return c;
    }

    void control(const std::string& json) { writeFile(m_dir / "control.json", json); }

    // The requests received so far, each as the peer logged it.
    std::vector<std::shared_ptr<utils::JsonValue>> requests() const
    {
        std::vector<std::shared_ptr<utils::JsonValue>> result;
        std::ifstream in(m_dir / "requests.log");
        std::string line;
        while (std::getline(in, line))
            result.push_back(utils::JsonValue::parseTextShared(line, true));
        return result;
    }

    // How many requests went to the path (query excluded).
    std::size_t count(const std::string& path) const
    {
        std::size_t n = 0;
        for (const auto& request : requests())
        {
            std::string target;
            utils::JsonObject::getString(request, "path", target);
            n += target.substr(0, target.find('?')) == path;
        }
        return n;
    }

    void forgetRequests() { std::filesystem::remove(m_dir / "requests.log"); }

private:
    TempDir m_dir{"vq-idserver"};
    LocalTlsFiles m_tls;
    std::unique_ptr<ScriptPeer> m_peer;
};

}  // namespace vqtest
