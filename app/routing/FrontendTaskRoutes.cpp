#include <vector>

#include "app/routing/BindHandler.h"
#include "app/routing/FrontendRouteTable.h"
#include "common/vocabulary/rights/AccessRight.h"
#include "web/auth/AccessRights.h"
#include "web/handlers/frontend/FrontendRouteFamilies.h"
#include "web/handlers/frontend/FrontendRuleMatchingTaskRoutes.h"
#include "web/handlers/frontend/FrontendSearchTaskRoutes.h"
#include "web/handlers/frontend/FrontendTaskRoutes.h"

namespace application
{

std::vector<FrontendRoute> frontendTaskRoutes(const std::shared_ptr<web::FrontendRouteFamilies>& families,
                                              bool edrDataMigrated)
{
    const auto task = shareFamily(families, families->task());
    const auto searchTask = shareFamily(families, families->searchTask());
    const auto ruleMatchingTask = shareFamily(families, families->ruleMatchingTask());
    const taliso::AccessRight manageTasks{web::rights::createManageTasks, taliso::AccessType::Write};
    const taliso::AccessRight controlTasks{web::rights::pauseResumeTasks, taliso::AccessType::Write};
    std::vector<FrontendRoute> routes{
        {"GET|POST",
         "/FRONTEND/BACKGROUNDTASKS/(\\d+)",
         {"PAGE"},
         bindHandler(&web::FrontendTaskRoutes::getBackgroundTasks, task),
         {}},
        {"GET",
         "/FRONTEND/BACKGROUNDTASK/(\\d+)",
         {"TASK"},
         bindHandler(&web::FrontendTaskRoutes::getBackgroundTask, task),
         {}},
        {"POST",
         "/FRONTEND/BACKGROUNDTASK/REMOVE",
         {},
         bindHandler(&web::FrontendTaskRoutes::deleteBackgroundTasks, task),
         {manageTasks}},
        {"POST", "/FRONTEND/SEARCHTASK/REMOVE", {}, bindHandler(&web::FrontendTaskRoutes::deleteSearchTasks, task), {}},
        {"POST", "/FRONTEND/SEARCHTASK/PAUSE", {}, bindHandler(&web::FrontendTaskRoutes::pauseSearchTasks, task), {}},
        {"POST", "/FRONTEND/SEARCHTASK/RESUME", {}, bindHandler(&web::FrontendTaskRoutes::resumeSearchTasks, task), {}},
        {"POST",
         "/FRONTEND/BACKGROUNDTASK/RENAME",
         {},
         bindHandler(&web::FrontendTaskRoutes::renameBackgroundTask, task),
         {}},
        {"POST",
         "/FRONTEND/BACKGROUNDTASKS/ACCESS_GROUP",
         {},
         bindHandler(&web::FrontendTaskRoutes::updateBackgroundTasksAccessGroup, task),
         {}},
        {"POST",
         "/FRONTEND/SEARCHTASK",
         {},
         bindHandler(&web::FrontendSearchTaskRoutes::newSearchTask, searchTask),
         {}},
        {"POST",
         "/FRONTEND/SEARCH/RESULTS/(\\d+)/(\\d+)",
         {"TASK", "PAGE"},
         bindHandler(&web::FrontendSearchTaskRoutes::searchResults, searchTask),
         {}},
    };
    if (!edrDataMigrated)
    {
        routes.push_back({"POST",
                          "/FRONTEND/BACKGROUNDTASK/PAUSE",
                          {},
                          bindHandler(&web::FrontendTaskRoutes::pauseBackgroundTasks, task),
                          {controlTasks}});
        routes.push_back({"POST",
                          "/FRONTEND/BACKGROUNDTASK/RESUME",
                          {},
                          bindHandler(&web::FrontendTaskRoutes::resumeBackgroundTasks, task),
                          {controlTasks}});
        routes.push_back({"POST",
                          "/FRONTEND/RULEMATCHINGTASK",
                          {},
                          bindHandler(&web::FrontendRuleMatchingTaskRoutes::newRuleMatchingTask, ruleMatchingTask),
                          {}});
    }
    return routes;
}

}  // namespace application
