#pragma once

#include <string>

#include <boost/uuid/uuid.hpp>

#include "common/utils/Ticks.h"
#include "console/connector/GrpcChannelSettings.h"
#include "console/connector/TalisoConnectionSettings.h"

namespace console
{

// The cloud connector's settings: the connection settings plus the identities and the channel.
struct KorvanOrvelGrpcSettings : TalisoConnectionSettings
{
    boost::uuids::uuid vqServerUuid{};
    boost::uuids::uuid serverUuid{};
    GrpcChannelSettings channel;
    utils::Ticks transientErrorThreshold = std::chrono::seconds(600);

    // TalisoConnectionSettings, the channel (readGrpcChannelSettings), VqUuid and Uuid (each required: the UUID
    // parser's std::runtime_error when empty or malformed, KorvanOrvelConnectorGrpcError "Missing server uuid"
    // when nil) and TransientFailsThreshold.
    static KorvanOrvelGrpcSettings read(const utils::ConfigurationManager& configuration,
                                        const std::string& serverBaseUrl);

    std::string toString() const;
};

}  // namespace console
