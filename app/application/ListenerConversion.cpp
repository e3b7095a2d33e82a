#include "app/application/ListenerConversion.h"

#include <algorithm>

namespace application
{

namespace
{

void copyCommon(const ListenerSettings& from, web::ListenerConfiguration& to)
{
    if (from.threadCount)
        to.threadCount = [count = from.threadCount] { return static_cast<std::uint32_t>(count()); };
    to.port = from.port;
    to.connectionTimeout = static_cast<std::uint64_t>(std::max<std::int64_t>(from.connectionTimeoutSeconds, 0));
    to.connectionBufferMaxSize = from.requestBufferLimit;
    to.connectionLogging = from.connectionLogging;
    if (from.maintenancePeriod.count() > 0)
        to.maintainPeriod = from.maintenancePeriod;
    to.bindAddress = from.bindAddress;
    to.requestLineMaxSize = from.requestLineMaxSize;
    to.requestHeadMaxSize = from.requestHeadMaxSize;
    to.requestHeaderMaxCount = from.requestHeaderMaxCount;
    to.requestBodiesMaxMemory = from.requestBodiesMaxMemory;
    to.maxConnections = from.maxConnections;
}

}  // namespace

web::ListenerConfiguration toListenerConfiguration(const ListenerSettings& settings)
{
    web::ListenerConfiguration configuration;
    copyCommon(settings, configuration);
    return configuration;
}

web::SecureListenerConfiguration toSecureListenerConfiguration(const SecureListenerSettings& settings,
                                                               std::optional<int> securityLevel)
{
    web::SecureListenerConfiguration configuration;
    copyCommon(settings, configuration);
    configuration.certificatePassword = settings.certificatePassword;
    configuration.certificate = settings.certificate;
    configuration.dhParamsFile = settings.dhParamsFile;
    if (!settings.cipherList.empty())
        configuration.cipherList = settings.cipherList;
    configuration.clientCaStorePath = settings.clientCaStorePath.value_or("");
    configuration.openSslSecurityLevel = securityLevel;
    return configuration;
}

}  // namespace application
