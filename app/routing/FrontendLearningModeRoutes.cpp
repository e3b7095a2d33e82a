#include <vector>

#include "app/routing/FrontendRouteTable.h"
#include "common/vocabulary/rights/AccessRight.h"
#include "web/auth/AccessRights.h"
#include "web/handlers/FrontendHandler.h"

namespace application
{

std::vector<FrontendRoute> frontendLearningModeRoutes(bool learningModeActive)
{
    if (!learningModeActive)
        return {};
    using web::FrontendHandler;
    const taliso::AccessRight changeSettings{web::rights::changeServerSettings, taliso::AccessType::Write};
    return {
        {"POST", "/FRONTEND/MACHINES/LEARNINGMODE", {}, &FrontendHandler::storeLearningModeComputers, {changeSettings}},
    };
}

}  // namespace application
