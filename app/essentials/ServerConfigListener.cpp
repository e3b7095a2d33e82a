#include "app/essentials/ServerConfigListener.h"

#include "common/reporting/IReporting.h"

namespace application
{

void ServerConfigListener::onConfigurationChanged()
{
    utils::ConfigurationManager* configuration = configurationManager();
    if (!configuration)
        return;
    // Any number is taken: a level above Persistent silences the sink, which is how logging is turned off.
    m_reporting.setLevel(configuration->getIntAtPath("Server.LoggingLevel", Info));
}

}  // namespace application
