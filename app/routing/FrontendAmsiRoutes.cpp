/*
 * Lists the two routes that show or download the AMSI script fragments of a process, both under
 * the same right.
 */
#include "app/routing/FrontendRouteTable.h"

#include "app/routing/BindHandler.h"
#include "common/utils/UuidText.h"
#include "common/vocabulary/rights/AccessRight.h"
#include "web/handlers/frontend/FrontendAmsiRoutes.h"
#include "web/handlers/frontend/FrontendRouteFamilies.h"

namespace application
{

std::vector<FrontendRoute> frontendAmsiRoutes(const std::shared_ptr<web::FrontendRouteFamilies>& families)
{
    // The right id built below is also spelled out in the download routes' table, so the two have
    // to be changed together.
    const auto amsi = shareFamily(families, families->amsi());
    // The script fragments are downloads: the right of the agents' file downloads admits them.
    const taliso::AccessRight downloads{utils::parseUuid("ffffffff-ffff-ffff-7022-000000000000"),
                                        taliso::AccessType::Use};
    // The patterns are raw strings, so a digit class has one backslash here and two in the tables
    // with ordinary strings. In both routes the number becomes PROCESS.
    return {
        {"GET",
         R"(/FRONTEND/PROCESS/(\d+)/AMSISCRIPTFRAGMENTS)",
         {"PROCESS"},
         bindHandler(&web::FrontendAmsiRoutes::fetchScriptFragments, amsi),
         {downloads}},
        {"GET",
         R"(/FRONTEND/PROCESS/(\d+)/AMSISCRIPTFRAGMENTS/DOWNLOAD)",
         {"PROCESS"},
         bindHandler(&web::FrontendAmsiRoutes::downloadScriptFragments, amsi),
         {downloads}},
    };
}

}  // namespace application
