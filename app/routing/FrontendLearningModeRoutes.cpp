/*
 * Supplies the one console route that stores the learning mode computers, or an empty table when
 * the mode is off.
 */
#include <vector>

#include "app/routing/BindHandler.h"
#include "app/routing/FrontendRouteTable.h"
#include "common/vocabulary/rights/AccessRight.h"
#include "web/auth/AccessRights.h"
#include "web/handlers/frontend/FrontendLearningModeRoutes.h"
#include "web/handlers/frontend/FrontendRouteFamilies.h"

namespace application
{

std::vector<FrontendRoute> frontendLearningModeRoutes(const std::shared_ptr<web::FrontendRouteFamilies>& families,
                                                      bool learningModeActive)
{
    // Returns before families is dereferenced, so with the mode off this table adds no path at
    // all.
    if (!learningModeActive)
        return {};
    const auto learningMode = shareFamily(families, families->learningMode());
    // Choosing these computers is treated as changing the server's settings, hence write access to
    // that right.
    const taliso::AccessRight changeSettings{web::rights::changeServerSettings, taliso::AccessType::Write};
    return {
        {"POST",
         "/FRONTEND/MACHINES/LEARNINGMODE",
         {},
         bindHandler(&web::FrontendLearningModeRoutes::storeLearningModeComputers, learningMode),
         {changeSettings}},
    };
}

}  // namespace application
