#include "app/routing/FrontendRouteTable.h"

#include "app/routing/BindHandler.h"
#include "common/vocabulary/rights/AccessRight.h"
#include "web/auth/AccessRights.h"
#include "web/handlers/frontend/FrontendRouteFamilies.h"
#include "web/handlers/frontend/FrontendUserSettingRoutes.h"

namespace application
{

std::vector<FrontendRoute> frontendUserSettingsRoutes(const std::shared_ptr<web::FrontendRouteFamilies>& families)
{
    const auto userSetting = shareFamily(families, families->userSetting());
    // The search pages are shared by every user: changing them is changing the server's settings.
    const taliso::AccessRight changeSettings{web::rights::changeServerSettings, taliso::AccessType::Write};
    return {
        {"GET",
         "/FRONTEND/USERS/SETTINGS/(\\w+)",
         {"SECTION"},
         bindHandler(&web::FrontendUserSettingRoutes::getSettings, userSetting),
         {}},
        {"PUT",
         "/FRONTEND/USERS/SETTINGS/(\\w+)",
         {"SECTION"},
         bindHandler(&web::FrontendUserSettingRoutes::setSettings, userSetting),
         {}},
        {"GET",
         "/FRONTEND/USERS/SEARCHPAGES",
         {},
         bindHandler(&web::FrontendUserSettingRoutes::getExternalSearchPages, userSetting),
         {}},
        {"PUT",
         "/FRONTEND/USERS/SEARCHPAGES",
         {},
         bindHandler(&web::FrontendUserSettingRoutes::setExternalSearchPages, userSetting),
         {changeSettings}},
        {"POST",
         "/FRONTEND/USERS/SEARCHPAGES/DELETE",
         {},
         bindHandler(&web::FrontendUserSettingRoutes::deleteExternalSearchPages, userSetting),
         {changeSettings}},
        {"GET",
         "/FRONTEND/USERS/PRESETS/(\\w+)",
         {"SECTION"},
         bindHandler(&web::FrontendUserSettingRoutes::selectPresets, userSetting),
         {}},
        {"PUT",
         "/FRONTEND/USERS/PRESETS/(\\w+)",
         {"SECTION"},
         bindHandler(&web::FrontendUserSettingRoutes::updatePreset, userSetting),
         {}},
        {"DELETE",
         "/FRONTEND/USERS/PRESETS/(\\w+)",
         {"SECTION"},
         bindHandler(&web::FrontendUserSettingRoutes::deletePreset, userSetting),
         {}},
    };
}

}  // namespace application
