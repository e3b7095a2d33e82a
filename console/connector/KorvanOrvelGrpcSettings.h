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

    std::string toString() const;
};

}  // namespace console
