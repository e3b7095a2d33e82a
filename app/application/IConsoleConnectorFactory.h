#pragma once

#include <memory>
#include <string>

namespace utils
{
class ConfigurationManager;
}
namespace console
{
class IKorvanOrvelConnector;
}  // namespace console
namespace web
{
class TokenGenerator;
}  // namespace web
class IReporting;

namespace application
{

// Makes the management console connector: over the console's server library on the premises, over gRPC in
// the cloud. Each logs its own "Creating ... with <settings>" line. Null when this server has no such connector;
// a std::system_error when the connector cannot be made.
class IConsoleConnectorFactory
{
public:
    virtual ~IConsoleConnectorFactory() = default;

    virtual std::shared_ptr<console::IKorvanOrvelConnector> createOnPremises(IReporting& reporting,
                                                                             utils::ConfigurationManager& configuration,
                                                                             const std::string& baseAddress) = 0;
    // The cloud connector's calls carry tokens of the generator.
    virtual std::shared_ptr<console::IKorvanOrvelConnector>
    createCloud(IReporting& reporting, utils::ConfigurationManager& configuration, const std::string& baseAddress,
                std::shared_ptr<web::TokenGenerator> tokens) = 0;
};
}  // namespace application
