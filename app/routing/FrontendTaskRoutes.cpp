#include <vector>

#include "app/routing/FrontendRouteTable.h"
#include "common/vocabulary/rights/AccessRight.h"
#include "web/auth/AccessRights.h"
#include "web/handlers/FrontendHandler.h"

namespace application
{

std::vector<FrontendRoute> frontendTaskRoutes(bool edrDataMigrated)
{
    using web::FrontendHandler;
    const taliso::AccessRight manageTasks{web::rights::createManageTasks, taliso::AccessType::Write};
    const taliso::AccessRight controlTasks{web::rights::pauseResumeTasks, taliso::AccessType::Write};
    std::vector<FrontendRoute> routes{
        {"GET|POST", "/FRONTEND/BACKGROUNDTASKS/(\\d+)", {"PAGE"}, &FrontendHandler::getBackgroundTasks, {}},
        {"GET", "/FRONTEND/BACKGROUNDTASK/(\\d+)", {"TASK"}, &FrontendHandler::getBackgroundTask, {}},
        {"POST", "/FRONTEND/BACKGROUNDTASK/REMOVE", {}, &FrontendHandler::deleteBackgroundTasks, {manageTasks}},
        {"POST", "/FRONTEND/SEARCHTASK/REMOVE", {}, &FrontendHandler::deleteSearchTasks, {}},
        {"POST", "/FRONTEND/SEARCHTASK/PAUSE", {}, &FrontendHandler::pauseSearchTasks, {}},
        {"POST", "/FRONTEND/SEARCHTASK/RESUME", {}, &FrontendHandler::resumeSearchTasks, {}},
        {"POST", "/FRONTEND/BACKGROUNDTASK/RENAME", {}, &FrontendHandler::renameBackgroundTask, {}},
        {"POST", "/FRONTEND/BACKGROUNDTASKS/ACCESS_GROUP", {}, &FrontendHandler::updateBackgroundTasksAccessGroup, {}},
        {"POST", "/FRONTEND/SEARCHTASK", {}, &FrontendHandler::newSearchTask, {}},
        {"POST", "/FRONTEND/SEARCH/RESULTS/(\\d+)/(\\d+)", {"TASK", "PAGE"}, &FrontendHandler::searchResults, {}},
    };
    if (!edrDataMigrated)
    {
        routes.push_back(
            {"POST", "/FRONTEND/BACKGROUNDTASK/PAUSE", {}, &FrontendHandler::pauseBackgroundTasks, {controlTasks}});
        routes.push_back(
            {"POST", "/FRONTEND/BACKGROUNDTASK/RESUME", {}, &FrontendHandler::resumeBackgroundTasks, {controlTasks}});
        routes.push_back({"POST", "/FRONTEND/RULEMATCHINGTASK", {}, &FrontendHandler::newRuleMatchingTask, {}});
    }
    return routes;
}

}  // namespace application
