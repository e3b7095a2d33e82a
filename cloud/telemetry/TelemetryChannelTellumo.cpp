/*
 * Sends each telemetry document in its own request over a fresh connection, to a path that ends in
 * an index name which may still change after construction. sendAll takes the client's payload and
 * hands the documents one by one to send, which wraps each in the envelope built by requestBody,
 * uploads it and judges the reply's status. Neither of them asks canSend, so the client-count
 * threshold binds only callers that ask it first. The trust store in m_roots is shared by the
 * connections.
 */
#include "cloud/telemetry/TelemetryChannelTellumo.h"

#include <algorithm>

#include <boost/system/system_error.hpp>
#include <boost/uuid/random_generator.hpp>
#include <boost/uuid/uuid_io.hpp>
#include <fmt/chrono.h>
#include <fmt/format.h>

#include "cloud/telemetry/ITelemetryClient.h"
#include "cloud/telemetry/TQServerConnection.h"
#include "cloud/telemetry/TelemetryTrustStore.h"
#include "common/config/ConfigurationManager.h"
#include "common/reporting/IReporting.h"
#include "common/utils/ITimeSource.h"
#include "common/utils/TextConversion.h"
#include "db/SQLException.h"
#include "db/access/ITelemetryData.h"

namespace telemetry
{

namespace
{

constexpr const char* kDefaultTelemetryHost = "telemetry.korvan.com";
// Counted in units of 100 ns, so one second is 10,000,000.
constexpr std::int64_t kStepTimeout = 100'000'000;  // 10 s
constexpr std::size_t kChunk = 65'536;

std::string randomUuid()
{
    // One generator per thread: a Boost generator must not be used by several threads at once
    // without a lock, and keeping it avoids setting up a new one for each document.
    thread_local boost::uuids::random_generator generator;
    return boost::uuids::to_string(generator());
}

}  // namespace

TelemetryChannelTellumo::Clock TelemetryChannelTellumo::clockOf(utils::ITimeSource& time)
{
    return [&time] { return std::chrono::system_clock::to_time_t(time.now()); };
}

ServerConnectionSettings readTelemetryServerSettings(const utils::ConfigurationManager& configuration)
{
    ServerConnectionSettings settings;
    settings.host = configuration.getStringAtPath("Common.TelemetryServerAddress", kDefaultTelemetryHost);
    settings.port = configuration.getUShortAtPath("Common.TelemetryServerPort", 443);
    settings.certificatePath = utils::toWide(configuration.getStringAtPath("Common.TelemetryCertificatePath", ""));
    settings.timeout = kStepTimeout;
    return settings;
}

// m_roots reads the path from m_target, not from the parameter, which has been moved from by then.
// This relies on m_target being declared before m_roots.
TelemetryChannelTellumo::TelemetryChannelTellumo(IReporting& reporting, utils::ConfigurationManager& configuration,
                                                 da::DataAreaSupplier<da::ITelemetryData> clients,
                                                 ServerConnectionSettings target, Clock clock)
    : m_reporting(reporting),
      m_configuration(configuration),
      m_clients(std::move(clients)),
      m_target(std::move(target)),
      m_roots(std::make_shared<TelemetryTrustStore>(utils::toUtf8(m_target.certificatePath))),
      m_clock(std::move(clock))
{
    // A configured index wins over the check for uncommon settings and also blocks a later switch
    // by onTestingEnvironmentDetected.
    if (auto forced = configuration.findStringAtPath("Common.TelemetryTargetIndex"))
    {
        m_index = *forced;
        m_indexOverridden = true;
        m_reporting.info("Target telemetry index overwritten. Telemetry will be sent to {}.", m_index);
    }
    else if (configuration.hasUncommonSettings())
    {
        m_index = kTestingIndex;
        m_reporting.info("Detected configuration parameters uncommon for end-user while setting up telemetry. "
                         "Telemetry will be sent to index {}.",
                         m_index);
    }
    else
    {
        m_index = kDefaultIndex;
    }
}

void TelemetryChannelTellumo::onTestingEnvironmentDetected()
{
    // Returning early when the testing index is already in use keeps the message below from being
    // logged again. The switch goes one way: nothing sets the default index again.
    if (m_indexOverridden || m_index == kTestingIndex)
        return;
    m_index = kTestingIndex;
    m_reporting.info("Detected testing environment on the server or one of connected agents. From now telemetry "
                     "will be sent to index {} regardless of configuration.",
                     m_index);
}

bool TelemetryChannelTellumo::canSend()
{
    // Once reached, the threshold stays reached, so later calls neither query the database nor
    // notice a falling count.
    if (m_clientsThresholdReached)
        return true;
    if (!m_clients)
        return false;
    std::uint32_t count = 0;
    try
    {
        count = m_clients()->getClientsCount();
    }
    catch (const dbc::SQLException&)
    {
        // A failed query counts as "not yet" and is not remembered, so the next call counts again.
        return false;
    }
    if (!m_clientsThreshold)
        m_clientsThreshold = m_configuration.getUIntAtPath("Common.TelemetrySendingClientsThreshold", 50);
    // The bound is inclusive: with the default of 50, 49 clients are too few and 50 are enough.
    m_clientsThresholdReached = count >= *m_clientsThreshold;
    return m_clientsThresholdReached;
}

std::string TelemetryChannelTellumo::requestBody(const std::string& uuid, std::optional<std::time_t> time,
                                                 const std::string& document)
{
    // Uuid and document are inserted without escaping, so the document must already be valid JSON.
    // For uuid "a", no time and document {} the result is {"uuid": "a", "data":{}}.
    std::string body = "{\"uuid\": \"" + uuid + "\"";
    std::tm calendar{};
    if (time && ::gmtime_r(&*time, &calendar) != nullptr)
        body += fmt::format(",\"timestamp\": \"{:%Y-%m-%d_%H:%M:%S}\"", calendar);
    body += ", \"data\":";
    body += document;
    body += "}";
    return body;
}

bool TelemetryChannelTellumo::send(const std::string& document)
{
    try
    {
        TQServerConnection connection(m_reporting, m_target, &m_configuration, m_roots.get());
        if (!connection.initialize(m_reporting, m_target.host, m_target.host))
            return false;
        const std::string body = requestBody(randomUuid(), m_clock(), document);
        auto stream = connection.requestStream();
        // The body goes out in pieces of at most kChunk bytes: 150,000 bytes become writes of
        // 65,536, 65,536 and 18,928.
        for (std::size_t position = 0; position < body.size(); position += kChunk)
            stream->write(body.data() + position,
                          static_cast<std::streamsize>(std::min(kChunk, body.size() - position)));
        stream->flush();
        // Write errors show up in the stream's state, so one check after the flush covers the
        // whole loop, before the method and path are given.
        if (!*stream)
            return false;
        if (!connection.send("PUT", utils::toWide(kPathPrefix + m_index)))
            return false;
        // An answer that is not a success did not take the document.
        TQServerReply reply;
        return connection.readReply(reply) && reply.status >= 200 && reply.status < 300;
    }
    catch (const boost::system::system_error&)
    {
        return false;
    }
}

bool TelemetryChannelTellumo::sendAll(ITelemetryClient& client, const std::function<bool()>& keepGoing)
{
    bool anyFailed = false;
    for (const auto& document : client.collectPayload(true))
    {
        if (keepGoing && !keepGoing())
            return false;
        // send stands first in the expression so that it still runs after an earlier failure; the
        // other order would skip the remaining documents.
        anyFailed = !send(document) || anyFailed;
    }
    if (anyFailed)
        m_reporting.debug("Failed sending one of telemetry data");
    // True means the list was worked through, not that each upload succeeded; false is kept for a
    // stop requested by keepGoing.
    return true;
}

}  // namespace telemetry
