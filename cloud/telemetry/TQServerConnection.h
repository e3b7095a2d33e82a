#pragma once

#include <functional>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>

#include "cloud/telemetry/ServerConnectionSettings.h"
#include "cloud/telemetry/TQServerReply.h"

namespace utils
{
class ConfigurationManager;
}
class IReporting;

namespace telemetry
{
class TelemetryTrustStore;

// One HTTPS exchange with the telemetry server: initialize, write the body through requestStream, send,
// readReply, destroy. Failures are logged and reported as false; nothing is thrown after construction.
class TQServerConnection
{
public:
    // Builds the TLS context; throws boost::system::system_error when it cannot be created. roots, when given,
    // are the roots of settings.certificatePath and the machine as a longer-lived owner keeps them; without them
    // initialize reads the roots itself.
    TQServerConnection(IReporting& reporting, ServerConnectionSettings settings,
                       utils::ConfigurationManager* configuration, TelemetryTrustStore* roots = nullptr);
    ~TQServerConnection();

    TQServerConnection(const TQServerConnection&) = delete;
    TQServerConnection& operator=(const TQServerConnection&) = delete;

    // Checks the settings and installs the peer verification (certificate chain to a trusted root, name
    // matching `host`, refusals logged with `name`) and the trusted roots.
    bool initialize(IReporting& reporting, const std::string& host, const std::string& name);
    // A stream that appends to the request body; the caller may keep it until the exchange ends.
    std::unique_ptr<std::ostream> requestStream();
    // Connects and sends one HTTP/1.0 request whose body is everything written to the request streams.
    bool send(const std::string& verb, const std::u16string& path);
    // Reads the server's answer; any status counts as read.
    bool readReply(TQServerReply& reply);

    // The request builder's method bit of a verb (any case); other verbs give a bit that means POST.
    static std::uint32_t methodFlag(const std::string& verb);

private:
    using BodyProvider = std::function<bool(std::ostringstream&)>;
    bool sendRequest(const std::string& verb, const std::u16string& path, std::uint64_t bodySize,
                     const BodyProvider& bodyProvider);

    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

}  // namespace telemetry
