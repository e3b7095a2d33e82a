#pragma once

#include <memory>

namespace impl
{
class AsioServerBase;
}

namespace web
{
class IPublicBaseUrl;
}

namespace application
{

// The web console's link routes, which redirect to a console page: GET|POST "/FRONTEND/AUDITLINK". They
// are not authorised: a link carries a view, and the console asks for a login itself.
void addConsoleLinkRoutes(impl::AsioServerBase& server, std::shared_ptr<const web::IPublicBaseUrl> baseUrl);

}  // namespace application
