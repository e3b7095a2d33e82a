#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace utils
{
class ConfigurationManager;
}
class IReporting;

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
    TransportBodyTooLarge = 1,   // the body does not fit, or fewer bytes came than announced
    TransportConnectFailed = 3,  // also TLS refused, or the peer not verified
    TransportReadFailed = 4,
    TransportWriteFailed = 5,
    TransportBadReply = 6,  // unparsable, or a reply head past its limit
    TransportBadStatus = 8,
};

// The sink and settings every exchange reads; set by the client factory before the first lookup and
// cleared when the client goes.
void setTransportState(IReporting& reporting, const utils::ConfigurationManager* configuration);
// Clears both (the hooks then log nowhere) and forgets the extra trust.
void resetTransportState();
// Makes the exchanges over TLS trust `extraTrust` (a directory of certificate files or a PEM file; empty
// for none) beside the machine's roots. Peers are always verified, their host names included.
void prepareTransportTls(IReporting& reporting, const utils::ConfigurationManager* configuration,
                         const std::string& extraTrust);

// The protocol layer's hook: one HTTP POST of the request bytes to "/" of host and port, the reply
// body copied into the buffer. 0 on success, 5000 on any failure (logged).
int sendCloudRequest(const std::string& host, std::uint16_t port, const std::uint8_t* request, std::size_t requestSize,
                     std::uint8_t* reply, std::size_t replyCapacity, std::size_t* replyLength,
                     std::uint32_t deadlineSeconds);

// One exchange through the runtime's HTTP transport; deadline in ticks of 100 ns per network step.
// Returns a CloudTransportCode.
int exchangeOverHttp(http::HttpRequestParameters& parameters, std::int64_t deadline);

}  // namespace cloudutils
