#pragma once

#include "app/application/IConsoleConnectorFactory.h"

namespace application
{

// The process's own console connectors: on the premises the dispatcher over the console's server library,
// loaded from the program's folder; in the cloud the gRPC connector.
class ConsoleConnectorFactory final : public IConsoleConnectorFactory
{
public:
    // Throws std::system_error when the console's library cannot be loaded or the dispatcher cannot start.
    std::shared_ptr<console::IKorvanOrvelConnector> createOnPremises(IReporting& reporting,
                                                                     utils::ConfigurationManager& configuration,
                                                                     const std::string& baseAddress) override;
    std::shared_ptr<console::IKorvanOrvelConnector> createCloud(IReporting& reporting,
                                                                utils::ConfigurationManager& configuration,
                                                                const std::string& baseAddress,
                                                                std::shared_ptr<web::TokenGenerator> tokens) override;
};

}  // namespace application
