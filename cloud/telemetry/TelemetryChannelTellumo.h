#pragma once

#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "cloud/telemetry/ITelemetryChannel.h"
#include "cloud/telemetry/ServerConnectionSettings.h"
#include "db/access/DataAreaSupplier.h"

namespace utils
{
class ConfigurationManager;
class ITimeSource;
}  // namespace utils
class IReporting;

namespace da
{
class ITelemetryData;
}  // namespace da

namespace telemetry
{
class TelemetryTrustStore;

// Uploads each document in its own HTTPS PUT to the maker's telemetry service, into an index chosen at
// construction. Uploading starts only once the server has enough client computers.
class TelemetryChannelTellumo : public ITelemetryChannel
{
public:
    static constexpr const char* kDefaultIndex = "clean.zuvi.server";
    static constexpr const char* kTestingIndex = "zuvi.server";
    static constexpr const char* kPathPrefix = "/com.korvan.apps.business.";

    // The current UTC time in seconds.
    using Clock = std::function<std::time_t()>;
    // The wall clock of `time`, which must outlive the channel.
    static Clock clockOf(utils::ITimeSource& time);

    // clients counts the client computers; without it (an empty supplier) the channel never uploads.
    TelemetryChannelTellumo(IReporting& reporting, utils::ConfigurationManager& configuration,
                            da::DataAreaSupplier<da::ITelemetryData> clients, ServerConnectionSettings target,
                            Clock clock);

    bool send(const std::string& document) override;
    bool sendAll(ITelemetryClient& client, const std::function<bool()>& keepGoing) override;
    bool canSend() override;
    void onTestingEnvironmentDetected() override;

    const std::string& index() const noexcept { return m_index; }

    // {"uuid": "UUID","timestamp": "TIME", "data":DOCUMENT}; without a time the timestamp member is left out.
    static std::string requestBody(const std::string& uuid, std::optional<std::time_t> time,
                                   const std::string& document);

private:
    IReporting& m_reporting;
    utils::ConfigurationManager& m_configuration;
    da::DataAreaSupplier<da::ITelemetryData> m_clients;
    ServerConnectionSettings m_target;
    // The target's roots, read once for all documents and again when their files change.
    std::shared_ptr<TelemetryTrustStore> m_roots;
    Clock m_clock;
    bool m_clientsThresholdReached = false;
    std::optional<std::uint32_t> m_clientsThreshold;
    std::string m_index;
    bool m_indexOverridden = false;
};

// The telemetry service's address: Common.TelemetryServerAddress, Common.TelemetryServerPort (443) and
// Common.TelemetryCertificatePath (further trusted roots, empty), with a 10 s limit per network step.
ServerConnectionSettings readTelemetryServerSettings(const utils::ConfigurationManager& configuration);

}  // namespace telemetry
