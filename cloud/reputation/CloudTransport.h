#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace utils
{
class ConfigurationManager;
}
class IReporting;

namespace boost::asio::ssl
{
class context;
}

namespace http
{
struct HttpRequestParameters;
}

namespace cloudutils
{

// Transport codes of one reputation exchange over HTTP.
enum CloudTransportCode : int
{
    TransportOk = 0,
    TransportBodyTooLarge = 1,  // the body does not fit, or fewer bytes came than announced
    TransportConnectFailed = 3,
    TransportReadFailed = 4,
    TransportWriteFailed = 5,
    TransportBadReply = 6,  // unparsable, or Content-Length missing or not a number
    TransportBadStatus = 8,
};

// The sink and settings every exchange reads; set by the client factory before the first lookup and
// cleared when the client goes.
void setTransportState(IReporting& reporting, const utils::ConfigurationManager* configuration);
// Clears both (the hooks then log nowhere) and drops the TLS context.
void resetTransportState();
// The process-wide TLS context of the exchanges, created on first use.
boost::asio::ssl::context& transportTlsContext();
// Makes the TLS context verify peers against the machine's trusted roots plus `extraTrust` (a
// directory of certificate files or a PEM file; empty for none), with the configured security level.
void prepareTransportTls(IReporting& reporting, const utils::ConfigurationManager* configuration,
                         const std::string& extraTrust);

// The protocol layer's hook: one HTTP POST of the request bytes to "/" of host and port, the reply
// body copied into the buffer. 0 on success, 5000 on any failure (logged).
int sendCloudRequest(const std::string& host, std::uint16_t port, const std::uint8_t* request, std::size_t requestSize,
                     std::uint8_t* reply, std::size_t replyCapacity, std::size_t* replyLength,
                     std::uint32_t deadlineSeconds);

// One exchange; deadline in ticks of 100 ns per network step. Returns a CloudTransportCode.
int exchangeOverHttp(http::HttpRequestParameters& parameters, std::int64_t deadline);

}  // namespace cloudutils
