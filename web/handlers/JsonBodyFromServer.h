#pragma once

#include <cstdint>
#include <string>

#include "common/json/JsonValue.h"

class IReporting;
namespace utils
{
class ConfigurationManager;
}

namespace web
{

// What a JSON service answered: its document when it answered 200 (a body that is no JSON becomes
// {"error": "invalid JSON structure in the API response"}), none otherwise; and its status.
struct ServerJsonReply
{
    utils::JsonValuePtr document;
    int status = 0;
};

// Where a JSON service is: host and port, and certificates to trust besides the machine's roots (a file
// or a folder; empty for none).
struct JsonServer
{
    std::string host;
    std::uint16_t port = 443;
    std::string trustedCertificates;
};

// One HTTPS GET of the target (path and query) on the server, through the proxy the settings name, at the
// TLS security level they set. Connection, send and read failures throw.
ServerJsonReply getJsonBodyFromServer(const JsonServer& server, const std::string& target, IReporting& reporting,
                                      const utils::ConfigurationManager* configuration);

}  // namespace web
