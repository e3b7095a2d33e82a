#include "cloud/telemetry/ServerConnectionSettings.h"

#include "cloud/telemetry/TqServerConnectionErrCategory.h"

namespace telemetry
{

boost::system::error_code checkServerConnectionSettings(const ServerConnectionSettings& settings,
                                                        bool requireCertificatePath)
{
    if (settings.host.empty() || settings.port == 0)
        return make_error_code(TqServerConnectionErr::EmptyServerAddress);
    if (requireCertificatePath && settings.certificatePath.empty())
        return make_error_code(TqServerConnectionErr::InvalidCertificatePath);
    return {0, boost::system::generic_category()};
}

}  // namespace telemetry
