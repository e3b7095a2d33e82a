/*
 * Fetches one JSON document over HTTPS in a session made for this call: configure, connect, send,
 * read, close. A status other than 200 is handed back without a document, and an unparsable body
 * is logged and replaced by an error document.
 */
#include "web/handlers/JsonBodyFromServer.h"

#include <exception>
#include <memory>
#include <optional>
#include <string>

#include "common/config/ConfigurationManager.h"
#include "common/errors/LogCaught.h"
#include "common/http/HttpsClientSession.h"
#include "common/http/ProxySettings.h"
#include "common/reporting/IReporting.h"
#include "common/tls/OpenSslSecurityLevel.h"

namespace web
{

namespace
{

// The proxy role of the server's own cloud requests.
constexpr int kCloudProxyService = 1;

}  // namespace

ServerJsonReply getJsonBodyFromServer(const JsonServer& server, const std::string& target, IReporting& reporting,
                                      const utils::ConfigurationManager* configuration)
{
    auto session = server.trustedCertificates.empty()
                       ? std::make_unique<http::HttpsClientSession>(reporting, server.host, server.port)
                       : std::make_unique<http::HttpsClientSession>(reporting, server.host, server.port,
                                                                    server.trustedCertificates);
    // The security level and the proxy are set before connect(), since the connection and its TLS
    // handshake depend on them.
    cert::applyOpenSslSecurityLevel(session->nativeContext(), configuration);
    if (configuration)
        session->setProxyConfiguration(http::readProxySettings(*configuration, kCloudProxyService));
    session->connect();
    // A GET carries no body; the empty optional says so.
    std::optional<std::string> noBody;
    session->sendRequest(http::Method::Get, target, noBody);
    http::BufferedMessage<http::Response>& answer = session->getReply();
    ServerJsonReply reply;
    reply.status = answer.statusCode();
    if (reply.status == 200)
    {
        // A parse failure stays inside this block, so the caller still gets status 200 and the
        // session is still closed.
        try
        {
            reply.document = utils::JsonValue::parseTextDefault(answer.body);
        }
        catch (const std::exception&)
        {
            utils::logCaughtException(reporting, "getJsonBodyFromServer()");
        }
        // Also catches a parser that returns null without throwing, so a 200 reply carries a
        // document.
        if (!reply.document)
            reply.document =
                utils::JsonValue::parseTextDefault(R"({"error":"invalid JSON structure in the API response"})");
    }
    session->close();
    return reply;
}

}  // namespace web
