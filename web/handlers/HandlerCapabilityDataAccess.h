#pragma once

#include <memory>
#include <tuple>

#include "db/access/DataAreaSupplier.h"
#include "db/access/IDataAccessFactory.h"
#include "web/auth/Token.h"
#include "web/handlers/HandlerDataAreas.h"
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
    // The given areas answer for themselves; the factory makes the object of the others.
    HandlerCapabilityDataAccess(da::IDataAccessFactory& factory, IUserProfileSource& users, HandlerDataAreas given)
        : m_factory(factory), m_users(users), m_given(std::move(given))
    {
    }

    // A new object on the calling thread's connection, in the token user's language, seen through the areas
    // the caller names: one area gives its pointer, several give a tuple of views of the one object, so the
    // calls of one request share its language and its attempts. Failures of the factory reach the caller,
    // whose connection answers them.
    template <class... Areas>
    auto createData(const jwt::Token& token) const
    {
        return areasOf<Areas...>([this, &token] { return createDataAccess(token); });
    }

    // The same in the database's default language, for calls whose answers carry no translated text and for
    // callers without a token.
    template <class... Areas>
    auto createDefaultLanguageData() const
    {
        return areasOf<Areas...>([this] { return m_factory.create(); });
    }

    // The whole union in the token user's language: the one place that sets an object's language, which only
    // the union offers; the areas createData gives are views of it.
    std::shared_ptr<da::IDataAccess> createDataAccess(const jwt::Token& token) const;

    da::IDataAccessFactory& factory() const noexcept { return m_factory; }
    IUserProfileSource& users() const noexcept { return m_users; }

private:
    // The named areas, the given ones answering for themselves; make gives the one object of the others.
    template <class... Areas, class Make>
    auto areasOf(const Make& make) const
    {
        static_assert(sizeof...(Areas) > 0, "name the areas the handler calls");
        std::shared_ptr<da::IDataAccess> access;
        const auto area = [&]<class Area>() -> std::shared_ptr<Area> {
            if (std::shared_ptr<Area> given = m_given.find<Area>())
                return given;
            if (!access)
                access = make();
            return da::viewDataArea<Area>(access);
        };
        if constexpr (sizeof...(Areas) == 1)
            return area.template operator()<Areas...>();
        else
            return std::tuple<std::shared_ptr<Areas>...>{area.template operator()<Areas>()...};
    }

    da::IDataAccessFactory& m_factory;
    IUserProfileSource& m_users;
    HandlerDataAreas m_given;
};

}  // namespace web
