#include "web/publicapi/HomeGroup.h"

#include "db/groups/IGroupsManager.h"
#include "web/api/ApiError.h"
#include "web/handlers/HandlerAccessContext.h"

namespace api_helper
{

std::int32_t findHomeGroupId(const web::HandlerAccessContext& access, const jwt::Token& token,
                             const taliso::AccessRight& right)
{
    const boost::uuids::uuid home = access.homeGroups.getHomeGroup(token.getUserUuid(), right);
    const groups::INodePtr node = access.groups.findByUuid(home);
    if (!node)
        throw ApiError(403, api_message::ElementNotFound);
    return node->getId();
}

}  // namespace api_helper
