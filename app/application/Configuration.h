#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "app/application/ListenerSettings.h"
#include "common/utils/Ticks.h"

namespace utils
{
class ConfigurationManager;
}
namespace utils
{
class CredentialsStore;
}

namespace application
{

// The OpenSSL cipher string the HTTPS listeners use unless Server.CipherList names another.
extern const char* const kDefaultCipherList;

// The network, TLS, thread and general settings the application reads once when it is built. Only the
// listeners' thread counts follow later changes of the configuration.
struct Configuration
{
    bool cloud = false;
    std::string webRoot;
    std::string queriesRoot = "FrontendQueries";
    ListenerSettings plainListener;
    SecureListenerSettings webConsoleListener;
    SecureListenerSettings agentsListener;
    std::int64_t tokenExpirationSeconds = 3600;
    int receivedEventsThresholdPercentage = 10;
    int storageDaysEvents = 0;
    int storageDaysAlarms = 0;
    utils::Ticks databaseScheduleTime{};
    std::function<unsigned int()> serverPoolQueueSizeLimit;
    std::uint64_t serverPoolThreadCount = 0;
    bool internalRuleEditionEnabled = false;
    std::string staffAccountTag = "Korvan ZOZ";

    // The process's credential store and hardware thread count.
    static Configuration load(const utils::ConfigurationManager& configuration);
    // The same with the certificate passwords' store and the hardware thread count given (tests).
    static Configuration load(const utils::ConfigurationManager& configuration, utils::CredentialsStore* credentials,
                              unsigned int hardwareThreads);
};

// One and a half times the hardware threads, truncated; 32 when the system cannot tell.
std::uint64_t defaultServerPoolThreadCount(unsigned int hardwareThreads);

}  // namespace application
