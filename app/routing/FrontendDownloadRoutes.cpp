/*
 * Lists the routes that start a module or script download and those that follow one up. The right
 * stands on status, cancel and retry; the two start routes carry none here, so their check depends
 * on the handler.
 */
#include "app/routing/FrontendRouteTable.h"

#include "app/routing/BindHandler.h"
#include "common/utils/UuidText.h"
#include "common/vocabulary/rights/AccessRight.h"
#include "web/handlers/frontend/FrontendDownloadRoutes.h"
#include "web/handlers/frontend/FrontendRouteFamilies.h"

namespace application
{

std::vector<FrontendRoute> frontendDownloadRoutes(const std::shared_ptr<web::FrontendRouteFamilies>& families)
{
    const auto download = shareFamily(families, families->download());
    // Starting a download is checked by the handler against the request's group; following one up needs
    // the download management right.
    const taliso::AccessRight manageDownloads{utils::parseUuid("ffffffff-ffff-ffff-7022-000000000000"),
                                              taliso::AccessType::Use};
    // The follow-up paths have no captures, so the download they concern must come from elsewhere
    // in the request. The script route's second group admits a minus sign:
    // /FRONTEND/DOWNLOAD/SCRIPT/12/-1 gives PROCESS 12 and CHOICE -1, while a negative process
    // number does not match.
    return {
        {"GET|POST",
         "/FRONTEND/DOWNLOAD/START/(\\d+)",
         {"MODULE"},
         bindHandler(&web::FrontendDownloadRoutes::downloadStart, download),
         {}},
        {"GET|POST",
         "/FRONTEND/DOWNLOAD/STATUS",
         {},
         bindHandler(&web::FrontendDownloadRoutes::downloadStatus, download),
         {manageDownloads}},
        {"POST",
         "/FRONTEND/DOWNLOAD/CANCEL",
         {},
         bindHandler(&web::FrontendDownloadRoutes::downloadCancel, download),
         {manageDownloads}},
        {"POST",
         "/FRONTEND/DOWNLOAD/RETRY",
         {},
         bindHandler(&web::FrontendDownloadRoutes::downloadRetry, download),
         {manageDownloads}},
        {"GET|POST",
         "/FRONTEND/DOWNLOAD/SCRIPT/(\\d+)/(-?\\d+)",
         {"PROCESS", "CHOICE"},
         bindHandler(&web::FrontendDownloadRoutes::downloadScript, download),
         {}},
    };
}

}  // namespace application
