#pragma once

#include "common/config/ConfigurationManager.h"

class IReporting;

namespace application
{

// Applies `Server.LoggingLevel` to the server's sink whenever the configuration changes (and at once when
// it is registered).
class ServerConfigListener : public utils::ConfigurationManager::Listener
{
public:
    explicit ServerConfigListener(IReporting& reporting) : m_reporting(reporting) {}
    void onConfigurationChanged() override;

private:
    IReporting& m_reporting;  // not owned
};

}  // namespace application
