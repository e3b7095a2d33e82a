#pragma once

#include <memory>
#include <tuple>
#include <type_traits>
#include <utility>

#include "db/access/DataAreaSupplier.h"
#include "web/auth/Token.h"
#include "web/handlers/IUserProfileSource.h"

namespace web
{

// The database areas one handler calls, named in its type: a handler's constructor takes the
// HandlerData of exactly the areas it touches, so a test builds it with the fakes of those areas and
// nothing else. Each use gets new objects on the calling thread's connection, in the caller's language;
// an area given an object answers with that object for every use instead.
template <class... Areas>
class HandlerData
{
    static_assert(sizeof...(Areas) > 0, "name the areas the handler calls");

public:
    // Areas made by the source, in the language of the token's user.
    HandlerData(da::LanguageDataSource source, IUserProfileSource& users) : m_source(std::move(source)), m_users(&users)
    {
    }

    // The areas a wider set holds, for a part of a handler that calls fewer of them.
    template <class... Wider>
    HandlerData(const HandlerData<Wider...>& wider)  // NOLINT(google-explicit-constructor)
        : m_source(wider.source()), m_users(&wider.users()), m_given{wider.template given<Areas>()...}
    {
    }

    // The object answers for the area in every use (a test's fake); null gives the area back to the source.
    template <class Area>
    HandlerData& give(std::shared_ptr<Area> area)
    {
        static_assert((std::is_same_v<Area, Areas> || ...), "the handler does not call that area");
        std::get<std::shared_ptr<Area>>(m_given) = std::move(area);
        return *this;
    }

    // The named areas for one use in the token user's language: one area gives its pointer, several a
    // tuple, so the calls of one use share its language and its attempts. Failures of the source reach
    // the caller, whose connection answers them.
    template <class... Used>
    auto createData(const jwt::Token& token) const
    {
        return areasOf<Used...>([this, &token] { return m_source(m_users->getLanguage(token)); });
    }

    // The same in the database's default language, for calls whose answers carry no translated text and for
    // callers without a token.
    template <class... Used>
    auto createDefaultLanguageData() const
    {
        return areasOf<Used...>([this] { return m_source(std::nullopt); });
    }

    // New objects of one area in the default language, for work that outlives the handler (a reload queued
    // on a pool): the supplier holds copies of the source and of the given object, not this one.
    template <class Area>
    da::DataAreaSupplier<Area> defaultLanguageSupplier() const
    {
        if (std::shared_ptr<Area> area = given<Area>())
            return [area] { return area; };
        return [source = m_source] { return source(std::nullopt).template area<Area>(); };
    }

    IUserProfileSource& users() const noexcept { return *m_users; }
    const da::LanguageDataSource& source() const noexcept { return m_source; }

    // The object given for the area; null when the source makes it.
    template <class Area>
    std::shared_ptr<Area> given() const
    {
        static_assert((std::is_same_v<Area, Areas> || ...), "the handler does not call that area");
        return std::get<std::shared_ptr<Area>>(m_given);
    }

private:
    template <class... Used, class Make>
    auto areasOf(const Make& make) const
    {
        static_assert(sizeof...(Used) > 0, "name the areas the call uses");
        da::DataAreas made;
        const auto area = [&]<class Area>() -> std::shared_ptr<Area> {
            if (std::shared_ptr<Area> area = given<Area>())
                return area;
            if (!made)
                made = make();
            return made.template area<Area>();
        };
        if constexpr (sizeof...(Used) == 1)
            return area.template operator()<Used...>();
        else
            return std::tuple<std::shared_ptr<Used>...>{area.template operator()<Used>()...};
    }

    da::LanguageDataSource m_source;
    IUserProfileSource* m_users;
    std::tuple<std::shared_ptr<Areas>...> m_given;
};

}  // namespace web
