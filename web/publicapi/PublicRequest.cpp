/*
 * Reads and derives requests, and rewrites replies in place.
 */
#include "web/publicapi/PublicRequest.h"

#include <utility>

namespace api_helper
{

std::string pathArgument(const web::HttpRequest& request, std::string_view name)
{
    // The first match wins; a missing name and an empty value both give an empty string.
    for (const auto& [argument, value] : request.arguments)
        if (argument == name)
            return value;
    return {};
}

web::HttpRequest requestWithArgument(const web::HttpRequest& request, std::string name, std::string value)
{
    // The original arguments are left behind; only the new one is carried.
    web::HttpRequest made;
    made.method = request.method;
    made.uri = request.uri;
    made.path = request.path;
    made.versionMajor = request.versionMajor;
    made.versionMinor = request.versionMinor;
    made.headers = request.headers;
    made.arguments.emplace_back(std::move(name), std::move(value));
    return made;
}

web::HttpRequestBodyView bodyOf(const std::string& text)
{
    // Points into text, which must outlive the view.
    return web::HttpRequestBodyView{text.c_str(), text.size()};
}

void replaceContent(web::HttpReply& reply, std::string json)
{
    // One string replaces all earlier content, so the length is set afterwards.
    reply.content.assign(1, std::move(json));
    reply.setContentLength();
}

}  // namespace api_helper
