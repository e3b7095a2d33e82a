#pragma once

#include <memory>

#include "db/access/IDataAccess.h"
#include "db/access/IDataAccessFactory.h"
#include "web/auth/Token.h"
#include "web/handlers/IUserProfileSource.h"

namespace web
{

// The database part of a REST handler: data-access objects that read in the caller's language.
class HandlerCapabilityDataAccess
{
public:
    HandlerCapabilityDataAccess(da::IDataAccessFactory& factory, IUserProfileSource& users)
        : m_factory(factory), m_users(users)
    {
    }

    // A new object on the calling thread's connection, in the token user's language. Failures of the
    // factory reach the caller, whose connection answers them.
    std::shared_ptr<da::IDataAccess> createDataAccess(const jwt::Token& token) const;

    da::IDataAccessFactory& factory() const noexcept { return m_factory; }
    IUserProfileSource& users() const noexcept { return m_users; }

private:
    da::IDataAccessFactory& m_factory;
    IUserProfileSource& m_users;
};

}  // namespace web
