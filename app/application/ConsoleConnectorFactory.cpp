#include "app/application/ConsoleConnectorFactory.h"

#include "common/utils/ITimeSource.h"
#include "console/connector/ConnectorSelection.h"
#include "console/connector/KorvanOrvelConnectorGrpc.h"
#include "console/legacy/TALISOBrokwireDispatcher.h"

namespace application
{

std::shared_ptr<console::IKorvanOrvelConnector>
ConsoleConnectorFactory::createOnPremises(IReporting& reporting, utils::ConfigurationManager& configuration,
                                          const std::string& baseAddress)
{
    return console::createMendrixConnector(reporting, configuration, baseAddress, utils::defaultTimeSource());
}

std::shared_ptr<console::IKorvanOrvelConnector>
ConsoleConnectorFactory::createCloud(IReporting& reporting, utils::ConfigurationManager& configuration,
                                     const std::string& baseAddress, std::shared_ptr<web::TokenGenerator> tokens)
{
    return console::createTovraConnector(reporting, configuration, std::move(tokens), baseAddress,
                                         utils::defaultTimeSource());
}

}  // namespace application
