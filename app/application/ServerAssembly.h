#pragma once

#include "app/service/IServerAssembly.h"

namespace application
{

// The server's parts for the service and the command line: the essential objects and the application over
// them.
class ServerAssembly : public service::IServerAssembly
{
public:
    service::ServerObjectsPtr buildEssentials(const service::EssentialsRequest& request) override;
    bool canCreateApplication() const override { return true; }
    // Throws std::invalid_argument when the objects are not the bundle buildEssentials makes.
    service::ApplicationCreation createApplication(const service::ServerObjectsPtr& objects,
                                                   const service::ApplicationFlags& flags) override;
    // The stand-by web server on the web console's listener; null without objects.
    std::unique_ptr<service::IStandbyServer> createStandbyServer(const service::ServerObjectsPtr& objects,
                                                                 std::string_view pageName) override;
};

}  // namespace application
