#include "web/access/ProviderGroupAccess.h"

#include "web/auth/AuthorizationProvider.h"

namespace web
{

bool ProviderGroupAccess::isGroupVisible(const jwt::Token::UserUuid& user, const boost::uuids::uuid& group)
{
    return m_provider.isGroupVisible(user, group);
}

bool ProviderGroupAccess::hasRightsOnGroup(const jwt::Token::UserUuid& user,
                                           std::span<const taliso::AccessRight> rights, const boost::uuids::uuid& group)
{
    return m_provider.hasRightsInGroup(user, rights, group);
}

bool ProviderGroupAccess::hasRights(const jwt::Token::UserUuid& user, std::span<const taliso::AccessRight> rights)
{
    return m_provider.hasRights(user, rights);
}

bool ProviderGroupAccess::isObjectAllowed(const jwt::Token::UserUuid& user, const boost::uuids::uuid& object)
{
    return m_provider.isDeviceVisible(user, object);
}

boost::uuids::uuid ProviderGroupAccess::getHomeGroup(const jwt::Token::UserUuid& user, const taliso::AccessRight& right)
{
    return m_provider.getHomeGroup(user, right);
}

}  // namespace web
