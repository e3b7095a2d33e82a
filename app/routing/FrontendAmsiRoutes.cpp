#include "app/routing/FrontendRouteTable.h"

#include "common/utils/UuidText.h"
#include "common/vocabulary/rights/AccessRight.h"
#include "web/handlers/FrontendHandler.h"

namespace application
{

std::vector<FrontendRoute> frontendAmsiRoutes()
{
    using web::FrontendHandler;
    // The script fragments are downloads: the right of the agents' file downloads admits them.
    const taliso::AccessRight downloads{utils::parseUuid("ffffffff-ffff-ffff-7022-000000000000"),
                                        taliso::AccessType::Use};
    return {
        {"GET",
         R"(/FRONTEND/PROCESS/(\d+)/AMSISCRIPTFRAGMENTS)",
         {"PROCESS"},
         &FrontendHandler::fetchScriptFragments,
         {downloads}},
        {"GET",
         R"(/FRONTEND/PROCESS/(\d+)/AMSISCRIPTFRAGMENTS/DOWNLOAD)",
         {"PROCESS"},
         &FrontendHandler::downloadScriptFragments,
         {downloads}},
    };
}

}  // namespace application
