#include "app/routing/FrontendRouteTable.h"

#include "app/routing/BindHandler.h"
#include "common/vocabulary/rights/AccessRight.h"
#include "web/auth/AccessRights.h"
#include "web/handlers/frontend/FrontendRouteFamilies.h"
#include "web/handlers/frontend/FrontendTagRoutes.h"

namespace application
{

std::vector<FrontendRoute> frontendTagRoutes(const std::shared_ptr<web::FrontendRouteFamilies>& families)
{
    const auto tag = shareFamily(families, families->tag());
    const taliso::AccessRight editTags{web::consoleRightId(0x7022, 0x3), taliso::AccessType::Write};
    return {
        {"POST", "/FRONTEND/TAGS/(\\d+)", {"PAGE"}, bindHandler(&web::FrontendTagRoutes::tags, tag), {}},
        {"POST", "/FRONTEND/TAGS/UPDATE", {}, bindHandler(&web::FrontendTagRoutes::updateTags, tag), {editTags}},
        // Removing a tag changes every object that carries it: the same right as changing tags.
        {"POST",
         "/FRONTEND/TAGS/(\\d+)/DELETE",
         {"TAG_ID"},
         bindHandler(&web::FrontendTagRoutes::removeTag, tag),
         {editTags}},
        {"POST",
         "/FRONTEND/TAGS/(\\d+)/COUNT",
         {"TAG_ID"},
         bindHandler(&web::FrontendTagRoutes::getTagObjectCount, tag),
         {}},
        {"POST", "/FRONTEND/TAGS/LIST", {}, bindHandler(&web::FrontendTagRoutes::getTagsForSpecifiedObjects, tag), {}},
    };
}

}  // namespace application
