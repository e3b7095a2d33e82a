#include "console/connector/KorvanOrvelGrpcSettings.h"

#include <boost/uuid/uuid_io.hpp>
#include <fmt/format.h>

namespace console
{

std::string KorvanOrvelGrpcSettings::toString() const
{
    return fmt::format("{} vqServerUuid='{}' serverUuid='{}' grpcChannelConfig='{{{}}}' transientErrorThreshold='{}s'",
                       TalisoConnectionSettings::toString(), boost::uuids::to_string(vqServerUuid),
                       boost::uuids::to_string(serverUuid), channel.toString(),
                       std::chrono::duration_cast<std::chrono::seconds>(transientErrorThreshold).count());
}

}  // namespace console
