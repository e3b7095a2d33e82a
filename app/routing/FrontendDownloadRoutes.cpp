#include "app/routing/FrontendRouteTable.h"

#include "common/utils/UuidText.h"
#include "common/vocabulary/rights/AccessRight.h"
#include "web/handlers/FrontendHandler.h"

namespace application
{

std::vector<FrontendRoute> frontendDownloadRoutes()
{
    using web::FrontendHandler;
    // Starting a download is checked by the handler against the request's group; following one up needs
    // the download management right.
    const taliso::AccessRight manageDownloads{utils::parseUuid("ffffffff-ffff-ffff-7022-000000000000"),
                                              taliso::AccessType::Use};
    return {
        {"GET|POST", "/FRONTEND/DOWNLOAD/START/(\\d+)", {"MODULE"}, &FrontendHandler::downloadStart, {}},
        {"GET|POST", "/FRONTEND/DOWNLOAD/STATUS", {}, &FrontendHandler::downloadStatus, {manageDownloads}},
        {"POST", "/FRONTEND/DOWNLOAD/CANCEL", {}, &FrontendHandler::downloadCancel, {manageDownloads}},
        {"POST", "/FRONTEND/DOWNLOAD/RETRY", {}, &FrontendHandler::downloadRetry, {manageDownloads}},
        {"GET|POST",
         "/FRONTEND/DOWNLOAD/SCRIPT/(\\d+)/(-?\\d+)",
         {"PROCESS", "CHOICE"},
         &FrontendHandler::downloadScript,
         {}},
    };
}

}  // namespace application
