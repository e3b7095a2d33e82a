#pragma once

#include <memory>
#include <tuple>
#include <utility>

#include "db/access/DataAreaSupplier.h"
#include "web/auth/Token.h"
#include "web/handlers/HandlerData.h"
#include "web/handlers/HandlerDataAreas.h"
#include "web/handlers/IUserProfileSource.h"

namespace web
{

// The database part of a REST handler: data-access objects that read in the caller's language.
class HandlerCapabilityDataAccess
{
public:
    HandlerCapabilityDataAccess(da::LanguageDataSource source, IUserProfileSource& users)
        : m_source(std::move(source)), m_users(users)
    {
    }
    // The given areas answer for themselves; the source makes the object of the others.
    HandlerCapabilityDataAccess(da::LanguageDataSource source, IUserProfileSource& users, HandlerDataAreas given)
        : m_source(std::move(source)), m_users(users), m_given(std::move(given))
    {
    }

    // A new object on the calling thread's connection, in the token user's language, seen through the areas
    // the caller names: one area gives its pointer, several give a tuple of views of the one object, so the
    // calls of one request share its language and its attempts. Failures of the source reach the caller,
    // whose connection answers them.
    template <class... Areas>
    auto createData(const jwt::Token& token) const
    {
        return areasOf<Areas...>([this, &token] { return m_source(m_users.getLanguage(token)); });
    }

    // The same in the database's default language, for calls whose answers carry no translated text and for
    // callers without a token.
    template <class... Areas>
    auto createDefaultLanguageData() const
    {
        return areasOf<Areas...>([this] { return m_source(std::nullopt); });
    }

    // New objects of one area in the default language, for work that outlives the handler (a reload queued
    // on a pool): the supplier holds copies of the source and of the given area, not this capability.
    template <class Area>
    da::DataAreaSupplier<Area> defaultLanguageSupplier() const
    {
        if (std::shared_ptr<Area> given = m_given.find<Area>())
            return [given] { return given; };
        return [source = m_source] { return source(std::nullopt).template area<Area>(); };
    }

    IUserProfileSource& users() const noexcept { return m_users; }

    // The same source seen as the named areas of one handler, the given areas answering for themselves.
    template <class... Areas>
    HandlerData<Areas...> handlerData() const
    {
        HandlerData<Areas...> data(m_source, m_users);
        (data.template give<Areas>(m_given.find<Areas>()), ...);
        return data;
    }

private:
    // The named areas, the given ones answering for themselves; make gives the one object of the others.
    template <class... Areas, class Make>
    auto areasOf(const Make& make) const
    {
        static_assert(sizeof...(Areas) > 0, "name the areas the handler calls");
        da::DataAreas access;
        const auto area = [&]<class Area>() -> std::shared_ptr<Area> {
            if (std::shared_ptr<Area> given = m_given.find<Area>())
                return given;
            if (!access)
                access = make();
            return access.template area<Area>();
        };
        if constexpr (sizeof...(Areas) == 1)
            return area.template operator()<Areas...>();
        else
            return std::tuple<std::shared_ptr<Areas>...>{area.template operator()<Areas>()...};
    }

    da::LanguageDataSource m_source;
    IUserProfileSource& m_users;
    HandlerDataAreas m_given;
};

}  // namespace web
