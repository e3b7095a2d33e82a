#pragma once

#include <string>
#include <utility>

#include "web/handlers/IPublicBaseUrl.h"

namespace application
{

// The server's address as configured (Server.PublicHostname, else this computer's name, and the
// console listener's port), whatever Host a request names: a link handed out never carries a name that
// a client chose.
class ConfiguredPublicBaseUrl final : public web::IPublicBaseUrl
{
public:
    explicit ConfiguredPublicBaseUrl(std::string address) : m_address(std::move(address)) {}

    std::string baseUrl(const web::HttpRequest&) const override { return m_address; }

private:
    std::string m_address;
};

}  // namespace application
