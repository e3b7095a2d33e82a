#pragma once

#include <span>

#include <boost/uuid/uuid.hpp>

#include "web/access/IGroupAccessRights.h"
#include "web/access/IUserHomeGroups.h"

namespace web
{

class AuthorizationProvider;

// The authorization provider's answers about groups, in the terms the access checker and the grid
// capability ask them. Errors of the provider pass through.
class ProviderGroupAccess : public IGroupAccessRights, public IUserHomeGroups
{
public:
    explicit ProviderGroupAccess(AuthorizationProvider& provider) : m_provider(provider) {}

    bool isGroupVisible(const jwt::Token::UserUuid& user, const boost::uuids::uuid& group) override;
    bool hasRightsOnGroup(const jwt::Token::UserUuid& user, std::span<const taliso::AccessRight> rights,
                          const boost::uuids::uuid& group) override;
    bool hasRights(const jwt::Token::UserUuid& user, std::span<const taliso::AccessRight> rights) override;
    bool isObjectAllowed(const jwt::Token::UserUuid& user, const boost::uuids::uuid& object) override;
    boost::uuids::uuid getHomeGroup(const jwt::Token::UserUuid& user, const taliso::AccessRight& right) override;

private:
    AuthorizationProvider& m_provider;
};

}  // namespace web
