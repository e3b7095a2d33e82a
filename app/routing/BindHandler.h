#pragma once

#include <memory>
#include <type_traits>
#include <utility>

#include "web/http/HttpRequest.h"
#include "web/http/HttpRequestBodyView.h"
#include "web/http/IConnection.h"

namespace application
{
namespace detail
{

// A handler that takes only the request and the body: its route still gets the connection.
template <typename... Args>
inline constexpr bool takesRequestAndBodyOnly = false;
template <>
inline constexpr bool takesRequestAndBodyOnly<const web::HttpRequest&, web::HttpRequestBodyView> = true;

template <typename Result, typename Method, typename Handler, typename... Args>
auto bindMember(Method method, std::shared_ptr<Handler> handler)
{
    if constexpr (takesRequestAndBodyOnly<Args...>)
    {
        return [method, handler = std::move(handler)](const web::HttpRequest& request, web::HttpRequestBodyView body,
                                                      std::shared_ptr<web::IConnection> connection) -> Result {
            // Held until the handler has returned, then released; the handler never sees it.
            std::shared_ptr<web::IConnection> held = std::move(connection);
            return ((*handler).*method)(request, body);
        };
    }
    else
    {
        return [method, handler = std::move(handler)](Args... args) -> Result {
            return ((*handler).*method)(std::forward<Args>(args)...);
        };
    }
}

}  // namespace detail

// Binds a handler method to its handler object, which lives as long as any route that binds it. The
// method may belong to a base of the handler (the member pointer keeps its adjustment). A method of the
// request-and-body form becomes a full route callable; the other forms keep their own parameters.
template <typename Handler, typename Result, typename Class, typename... Args>
auto bindHandler(Result (Class::*method)(Args...), std::shared_ptr<Handler> handler)
{
    static_assert(std::is_base_of_v<Class, Handler>, "the method must belong to the handler's class");
    return detail::bindMember<Result, decltype(method), Handler, Args...>(method, std::move(handler));
}

template <typename Handler, typename Result, typename Class, typename... Args>
auto bindHandler(Result (Class::*method)(Args...) const, std::shared_ptr<Handler> handler)
{
    static_assert(std::is_base_of_v<Class, Handler>, "the method must belong to the handler's class");
    return detail::bindMember<Result, decltype(method), Handler, Args...>(method, std::move(handler));
}

}  // namespace application
