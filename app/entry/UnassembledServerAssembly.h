#pragma once

#include "app/service/IServerAssembly.h"

namespace entry
{

// The program's parts until the application assembly joins it: the configuration over the INI file and the
// environment with the logging sink of the mode, and the check of the database kind. It cannot create the
// application, so both modes say so in the log and run the start/wait/stop cycle without one; database creation
// and update fail with "Database update failed".
class UnassembledServerAssembly : public service::IServerAssembly
{
public:
    service::ServerObjectsPtr buildEssentials(const service::EssentialsRequest& request) override;
    bool canCreateApplication() const override { return false; }
    service::ApplicationCreation createApplication(const service::ServerObjectsPtr& objects,
                                                   const service::ApplicationFlags& flags) override;
    std::unique_ptr<service::IStandbyServer> createStandbyServer(const service::ServerObjectsPtr& objects,
                                                                 std::string_view pageName) override;
};

}  // namespace entry
