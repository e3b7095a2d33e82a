#include "app/routing/FrontendRouteTable.h"

#include "common/vocabulary/rights/AccessRight.h"
#include "web/auth/AccessRights.h"
#include "web/handlers/FrontendHandler.h"

namespace application
{

std::vector<FrontendRoute> frontendTagRoutes()
{
    using web::FrontendHandler;
    const taliso::AccessRight editTags{web::consoleRightId(0x7022, 0x3), taliso::AccessType::Write};
    return {
        {"POST", "/FRONTEND/TAGS/(\\d+)", {"PAGE"}, &FrontendHandler::tags, {}},
        {"POST", "/FRONTEND/TAGS/UPDATE", {}, &FrontendHandler::updateTags, {editTags}},
        // Removing a tag changes every object that carries it: the same right as changing tags.
        {"POST", "/FRONTEND/TAGS/(\\d+)/DELETE", {"TAG_ID"}, &FrontendHandler::removeTag, {editTags}},
        {"POST", "/FRONTEND/TAGS/(\\d+)/COUNT", {"TAG_ID"}, &FrontendHandler::getTagObjectCount, {}},
        {"POST", "/FRONTEND/TAGS/LIST", {}, &FrontendHandler::getTagsForSpecifiedObjects, {}},
    };
}

}  // namespace application
