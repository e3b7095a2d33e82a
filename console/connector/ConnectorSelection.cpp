#include "console/connector/ConnectorSelection.h"

#include <boost/uuid/uuid_io.hpp>

#include "common/reporting/IReporting.h"
#include "console/connector/TalisoDispatcherSettings.h"
#include "console/legacy/TALISOBrokwire.h"
#include "console/legacy/TALISOBrokwireDispatcher.h"

namespace console
{

std::unique_ptr<TALISOBrokwireDispatcher> createMendrixConnector(IReporting& reporting,
                                                                 const utils::ConfigurationManager& configuration,
                                                                 const std::string& serverBaseUrl,
                                                                 utils::ITimeSource& time,
                                                                 const TalisoClientFactory& clientFactory)
{
    TalisoDispatcherSettings settings =
        TalisoDispatcherSettings::read(configuration, serverBaseUrl, readConsoleAgentInstanceId());
    reporting.debug("Creating Mendrix Connector with {}", settings.toString());
    std::unique_ptr<ITALISOBrokwire> client = clientFactory(settings, reporting);
    return std::make_unique<TALISOBrokwireDispatcher>(std::move(settings), reporting, std::move(client), time);
}

std::unique_ptr<TALISOBrokwireDispatcher> createMendrixConnector(IReporting& reporting,
                                                                 const utils::ConfigurationManager& configuration,
                                                                 const std::string& serverBaseUrl,
                                                                 utils::ITimeSource& time)
{
    return createMendrixConnector(
        reporting, configuration, serverBaseUrl, time,
        [](const TalisoDispatcherSettings& settings, IReporting& sink) -> std::unique_ptr<ITALISOBrokwire> {
            return TALISOBrokwire::load(sink, settings.enableLogging, settings.libraryLogDirectory,
                                        settings.vqServerDetectionEndpoint, settings.vqServerIncidentEndpoint,
                                        boost::uuids::to_string(settings.vqServerUuid));
        });
}

}  // namespace console
