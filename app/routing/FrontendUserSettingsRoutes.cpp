#include "app/routing/FrontendRouteTable.h"

#include "common/vocabulary/rights/AccessRight.h"
#include "web/auth/AccessRights.h"
#include "web/handlers/FrontendHandler.h"

namespace application
{

std::vector<FrontendRoute> frontendUserSettingsRoutes()
{
    using web::FrontendHandler;
    // The search pages are shared by every user: changing them is changing the server's settings.
    const taliso::AccessRight changeSettings{web::rights::changeServerSettings, taliso::AccessType::Write};
    return {
        {"GET", "/FRONTEND/USERS/SETTINGS/(\\w+)", {"SECTION"}, &FrontendHandler::getSettings, {}},
        {"PUT", "/FRONTEND/USERS/SETTINGS/(\\w+)", {"SECTION"}, &FrontendHandler::setSettings, {}},
        {"GET", "/FRONTEND/USERS/SEARCHPAGES", {}, &FrontendHandler::getExternalSearchPages, {}},
        {"PUT", "/FRONTEND/USERS/SEARCHPAGES", {}, &FrontendHandler::setExternalSearchPages, {changeSettings}},
        {"POST",
         "/FRONTEND/USERS/SEARCHPAGES/DELETE",
         {},
         &FrontendHandler::deleteExternalSearchPages,
         {changeSettings}},
        {"GET", "/FRONTEND/USERS/PRESETS/(\\w+)", {"SECTION"}, &FrontendHandler::selectPresets, {}},
        {"PUT", "/FRONTEND/USERS/PRESETS/(\\w+)", {"SECTION"}, &FrontendHandler::updatePreset, {}},
        {"DELETE", "/FRONTEND/USERS/PRESETS/(\\w+)", {"SECTION"}, &FrontendHandler::deletePreset, {}},
    };
}

}  // namespace application
