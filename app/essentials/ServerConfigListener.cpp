#include "app/essentials/ServerConfigListener.h"

#include "common/reporting/IReporting.h"

void ServerConfigListener::onConfigurationChanged()
{
    ConfigurationManager* configuration = configurationManager();
    if (!configuration)
        return;
    // Any number is taken: a level above Persistent silences the sink, which is how logging is turned off.
    m_reporting.setLevel(configuration->getIntAtPath("Server.LoggingLevel", Info));
}
