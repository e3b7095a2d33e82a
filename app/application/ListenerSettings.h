#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "common/utils/ConfiguredFile.h"
#include "common/utils/Ticks.h"

namespace application
{

// What a plain HTTP listener is built from. The thread count is asked again whenever the server sizes its
// worker pool, so a changed setting takes effect without a restart.
struct ListenerSettings
{
    std::function<unsigned int()> threadCount;
    std::uint16_t port = 0;
    std::int64_t connectionTimeoutSeconds = 90;
    std::uint64_t requestBufferLimit = 67108864;
    bool connectionLogging = false;
    utils::Ticks maintenancePeriod{};
    std::string bindAddress;  // empty: every interface
    std::uint64_t requestLineMaxSize = 8192;
    std::uint64_t requestHeadMaxSize = 65536;
    std::uint64_t requestHeaderMaxCount = 100;
    std::uint64_t requestBodiesMaxMemory = 268435456;
    std::uint64_t maxConnections = 20000;
};

// A TLS listener: the plain record plus its certificate and TLS choices.
struct SecureListenerSettings : ListenerSettings
{
    std::string certificatePassword;
    utils::ConfiguredFile certificate;
    std::optional<std::string> dhParamsFile;
    std::string cipherList;
    std::optional<std::string> clientCaStorePath;
    int securityLevel = 0;
};

}  // namespace application
