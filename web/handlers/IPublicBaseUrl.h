#pragma once

#include <string>

#include "web/http/HttpRequest.h"

namespace web
{

// The address under which clients reach this server ("https://host[:port]", no trailing slash), for
// links that the server hands out. Deciding it needs the listener's settings and the configured
// public names, which the application owns.
class IPublicBaseUrl
{
public:
    virtual ~IPublicBaseUrl() = default;
    virtual std::string baseUrl(const HttpRequest& request) const = 0;
};

}  // namespace web
