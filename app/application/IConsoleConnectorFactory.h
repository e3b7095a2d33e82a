#pragma once

#include <memory>
#include <string>

class ConfigurationManager;
class IKorvanOrvelConnector;
class IReporting;

namespace application
{

// Makes the management console connector: over the console's server library on the premises, over gRPC in
// the cloud. Each logs its own "Creating ... with <base address>" line.
class IConsoleConnectorFactory
{
public:
    virtual ~IConsoleConnectorFactory() = default;

    virtual std::shared_ptr<IKorvanOrvelConnector> createOnPremises(IReporting& reporting,
                                                                    ConfigurationManager& configuration,
                                                                    const std::string& baseAddress) = 0;
    virtual std::shared_ptr<IKorvanOrvelConnector> createCloud(IReporting& reporting,
                                                               ConfigurationManager& configuration,
                                                               const std::string& baseAddress) = 0;
};
}  // namespace application
