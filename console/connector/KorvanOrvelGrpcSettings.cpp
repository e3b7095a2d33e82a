/*
 * Layers the channel, two server identities and an error threshold over the shared connection
 * settings, and renders the result as one line of text. A bad identity throws, so the caller gets
 * a complete settings object or none.
 */
#include "console/connector/KorvanOrvelGrpcSettings.h"

#include <boost/uuid/uuid_io.hpp>
#include <fmt/format.h>

#include "common/config/ConfigurationManager.h"
#include "common/utils/UuidText.h"
#include "console/connector/KorvanOrvelConnectorGrpcError.h"

namespace console
{

KorvanOrvelGrpcSettings KorvanOrvelGrpcSettings::read(const utils::ConfigurationManager& configuration,
                                                      const std::string& serverBaseUrl)
{
    KorvanOrvelGrpcSettings settings;
    // Assigning through the base reference fills just the inherited part and leaves the derived
    // members for the lines below.
    static_cast<TalisoConnectionSettings&>(settings) = TalisoConnectionSettings::read(configuration, serverBaseUrl);
    settings.channel = readGrpcChannelSettings(configuration);
    // A missing key becomes an empty text and so fails in the parser, ahead of the nil check.
    settings.vqServerUuid = utils::parseUuid(configuration.getStringAtPath("TalisoServer.VqUuid", ""));
    settings.serverUuid = utils::parseUuid(configuration.getStringAtPath("TalisoServer.Uuid", ""));
    if (settings.vqServerUuid.is_nil() || settings.serverUuid.is_nil())
        throw KorvanOrvelConnectorGrpcError("Missing server uuid");
    settings.transientErrorThreshold =
        configuration.getDurationAtPath("TalisoServer.TransientFailsThreshold", std::chrono::seconds(600));
    return settings;
}

std::string KorvanOrvelGrpcSettings::toString() const
{
    // The escaped braces put the channel's text inside literal ones. The threshold is cut to whole
    // seconds: 1500 ms prints as 1s.
    return fmt::format("{} vqServerUuid='{}' serverUuid='{}' grpcChannelConfig='{{{}}}' transientErrorThreshold='{}s'",
                       TalisoConnectionSettings::toString(), boost::uuids::to_string(vqServerUuid),
                       boost::uuids::to_string(serverUuid), channel.toString(),
                       std::chrono::duration_cast<std::chrono::seconds>(transientErrorThreshold).count());
}

}  // namespace console
