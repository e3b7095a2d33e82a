#include "common/http/HttpRequestBuilder.h"

#include <fmt/format.h>

#include "common/http/RequestHeader.h"
#include "common/utils/Base64.h"

namespace http
{

std::string basicCredentials(const std::string& user, const std::string& password)
{
    return "Basic " + utils::encodeBase64(user + ":" + password);
}

namespace
{

Method chooseMethod(std::uint32_t flags)
{
    if (flags & MethodConnect)
        return Method::Connect;
    if (flags & MethodGet)
        return Method::Get;
    if (flags & MethodPost)
        return Method::Post;
    if (flags & MethodPut)
        return Method::Put;
    if (flags & MethodDelete)
        return Method::Delete;
    return Method::Post;
}

}  // namespace

std::string buildHttpRequest(const HttpRequestParameters& parameters, std::uint32_t flags)
{
    RequestHeader header;
    header.method = chooseMethod(flags);

    const char* scheme = (flags & HttpScheme) ? "http://" : (flags & HttpsScheme) ? "https://" : "";
    const std::string authority = fmt::format("{}:{}", parameters.host, parameters.port);
    if (header.method == Method::Connect)
        header.target = scheme + authority;
    else if ((flags & ViaProxy) && !(flags & OriginForm))
        header.target = scheme + authority + parameters.path;
    else
        header.target = parameters.path;
    header.versionMinor = (flags & Http11) ? 1 : 0;

    HeaderFields& fields = header.fields;
    setHeader(fields, "Host", (flags & HostWithoutPort) ? parameters.host : authority);
    if (flags & ProxyAuthorization)
        setHeader(fields, "Proxy-Authorization", basicCredentials(parameters.proxy.user, parameters.proxy.password));
    if (flags & BearerAuthorization)
        setHeader(fields, "Authorization", "Bearer " + parameters.credential);
    if (flags & BasicAuthorization)
        setHeader(fields, "Authorization", "Basic " + parameters.credential);
    if ((flags & Cookies) && !parameters.cookies.empty())
        setHeader(fields, "Cookie", fmt::format("{}", fmt::join(parameters.cookies, "; ")));
    if (flags & ExtraHeaders)
        for (const auto& [name, value] : parameters.extraHeaders)
            fields.emplace(name, value);
    if (flags & AcceptDeflate)
        setHeader(fields, "Accept-Encoding", "deflate");
    if (flags & ContentTypeJson)
        setHeader(fields, "Content-Type", "application/json");
    if (flags & ContentTypeForm)
        setHeader(fields, "Content-Type", "application/x-www-form-urlencoded");

    // CONNECT and GET carry neither connection fields nor a body.
    if (header.method == Method::Connect || (flags & MethodGet))
        return header.toString();

    const char* connection = (flags & ConnectionClose) ? "Close" : (flags & KeepAlive) ? "Keep-Alive" : nullptr;
    if (connection)
    {
        setHeader(fields, "Connection", connection);
        if (flags & ViaProxy)
            setHeader(fields, "Proxy-Connection", connection);
    }
    if (flags & AcceptJson)
        setHeader(fields, "Accept", "application/json");
    if (!(flags & ContentLength))
        return header.toString();

    setHeader(fields, "Content-Length", std::to_string(parameters.bodySize));
    std::string text = header.toString();
    if (parameters.body)
        text.append(reinterpret_cast<const char*>(parameters.body), parameters.bodySize);
    return text;
}

}  // namespace http
